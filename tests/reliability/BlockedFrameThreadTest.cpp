// The real explorer while the search of the folder it shows is held up, and
// its window goes: asked to close, destroyed by another client, or taken with
// the X server. The search is held in stat by a preloaded library
// (SlowStat.c) that makes each stat of the folder's entries (links, which the
// folder's search must follow) wait, standing in for a slow network file
// system: for good, or 200 us an entry, for 20 s. (Once the frame thread made
// that search itself; now a thread of its own does, which the end of the
// process must not wait for either.) And a FIFO where a picture should be,
// which nothing writes to. Every run must end with no sanitizer report, with
// status 0, or 1 and a line that says so when the X server went; how long
// after the window went it ended is printed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MyFrame.h"
#include "tests/support/ExplorerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavrel::test::ExplorerProcess;
using tavrel::test::TempDir;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;

constexpr std::uint32_t kScreenColor = 0x966464;
// Longer than any test runs: a stat that never returns.
constexpr long long kForeverUs = 3600LL * 1000 * 1000;
// Longer than a double-click (500 ms unless set otherwise).
constexpr auto kPastADoubleClick = 700ms;

long long Milliseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// The program's environment: the drive table, the slow-stat library and its
// settings, and sanitizer reports on standard error, where the test reads
// them. The sanitizer runtimes must not insist on being loaded first.
std::vector<std::string> Environment(const std::string& drives, const std::string& slowNamed, long long slowUs) {
  std::vector<std::string> environment = {"TAVREL_DRIVES=" + drives};
  if (!slowNamed.empty()) {
    environment.push_back(std::string("LD_PRELOAD=") + TAVREL_SLOW_STAT_PATH);
    environment.push_back("TAVREL_SLOW_STAT_NAMED=" + slowNamed);
    environment.push_back("TAVREL_SLOW_STAT_US=" + std::to_string(slowUs));
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                        ":detect_leaks=1:log_path=stderr:verify_asan_link_order=0");
  const char* tsan = std::getenv("TSAN_OPTIONS");
  environment.push_back(std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + ":log_path=stderr");
  return environment;
}

std::uint32_t PixelAt(XClient& x, Window window, int px, int py) {
  XImage* image = XGetImage(x.display(), window, px, py, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFF;
  const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Frames of the screen are shown (its colour beside the list).
bool ShowsFrames(XClient& x, Window window) {
  return WaitUntil([&] { return PixelAt(x, window, 790, 300) == kScreenColor; }, 30s);
}

// Clicks the n-th entry of the list (1-based) once the view `caption` has
// been shown for longer than a double-click, as a person would.
bool ClickEntryOf(XClient& x, Window window, const std::string& caption, int n) {
  if (!x.WaitForName(window, caption, 30s)) return false;
  std::this_thread::sleep_for(kPastADoubleClick);
  return x.MovePointerIn(window, 60, 17 * n + 7) && x.Click(1);
}

// Waits for the program's end and checks how it ended; prints how long that
// took from `gone`.
void ExpectEndsNormally(ExplorerProcess& explorer, Clock::time_point gone, const std::string& what,
                        bool serverGone = false) {
  const bool ended = explorer.WaitForExit(60s).has_value();
  const long long ms = Milliseconds(Clock::now() - gone);
  EXPECT_TRUE(ended) << what << ": still running " << ms << " ms after the window went";
  EXPECT_EQ(explorer.Outcome(), serverGone ? "exit 1" : "exit 0") << what;
  if (serverGone) {
    EXPECT_NE(explorer.StandardError().find("lost the connection to the X server\n"), std::string::npos) << what;
  }
  std::printf("%-44s ended %5lld ms after the window went\n", what.c_str(), ms);
  std::fflush(stdout);
  const std::string errors = explorer.StandardError();
  for (const char* report : {"Sanitizer", "runtime error"})
    EXPECT_EQ(errors.find(report), std::string::npos) << what << ": standard error:\n" << errors.substr(0, 8000);
}

enum class Goes { kCloseRequest, kDestroyedByAnotherClient, kWithTheServer };

struct Case {
  const char* what;
  long long statUs;  // how long each stat of an entry takes
  Goes goes;
  int afterMs;  // from the start of the handler to the window's end
};

// Drive C: holds "big", a folder of links to one file, named "slow...". The
// click on it runs a handler that looks at each entry (stat) while it opens
// the view.
TEST(BlockedFrameThread, TheWindowGoesAndTheProcessEnds) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  constexpr int kEntries = 100000;
  TempDir c;
  ASSERT_TRUE(c.MakeDir("big") && c.WriteFile("target.dat"));
  for (int i = 0; i < kEntries; ++i)
    ASSERT_EQ(symlink("../target.dat", (c / ("big/slow" + std::to_string(i))).c_str()), 0);

  const Case runs[] = {
      {"stat blocks, close request", kForeverUs, Goes::kCloseRequest, 300},
      {"stat blocks, destroyed by another client", kForeverUs, Goes::kDestroyedByAnotherClient, 300},
      {"stat blocks, X server gone", kForeverUs, Goes::kWithTheServer, 300},
      // The handler would run for 20 s and more; the window goes after 1 s.
      {"200 us a stat, destroyed by another client", 200, Goes::kDestroyedByAnotherClient, 1000},
      {"200 us a stat, close request", 200, Goes::kCloseRequest, 1000},
  };
  const std::string testDisplay = std::getenv("DISPLAY");
  for (const Case& run : runs) {
    SCOPED_TRACE(run.what);
    // The server of the run's own, when the run takes it away.
    std::unique_ptr<tavrel::test::XvfbServer> server;
    if (run.goes == Goes::kWithTheServer) {
      server = std::make_unique<tavrel::test::XvfbServer>(1024, 768);
      ASSERT_TRUE(server->ok());
    }
    std::optional<Clock::time_point> gone;
    {
      ExplorerProcess explorer(TAVREL_EXPLORER_PATH, Environment("C=" + c.path(), "slow", run.statUs));
      ASSERT_TRUE(explorer.started());
      auto x = std::make_unique<XClient>();
      ASSERT_TRUE(x->ok());
      const Window window = x->WaitForWindowByName(CMyFrame::kTitle, 30s);
      EXPECT_NE(window, 0u) << explorer.Outcome() << "\n" << explorer.StandardError();
      if (window != 0) {
        EXPECT_TRUE(ShowsFrames(*x, window));
        EXPECT_TRUE(ClickEntryOf(*x, window, CMyFrame::kTitle, 1));
        // The caption changes at the start of the handler, which then looks
        // at the entries one by one.
        EXPECT_TRUE(ClickEntryOf(*x, window, "C:\\", 2));
        EXPECT_TRUE(x->WaitForName(window, "C:\\big", 30s));
        std::this_thread::sleep_for(std::chrono::milliseconds(run.afterMs));
        switch (run.goes) {
          case Goes::kCloseRequest: EXPECT_TRUE(x->SendDeleteWindow(window)); break;
          case Goes::kDestroyedByAnotherClient:
            XDestroyWindow(x->display(), window);
            XSync(x->display(), False);
            break;
          case Goes::kWithTheServer:
            x.reset();
            server.reset();
            break;
        }
        gone = Clock::now();
        if (x) {
          // The program ends within the time it has for that, which is
          // less than the wait here.
          EXPECT_TRUE(x->WaitForGone(window, 30s)) << "its window is still there";
        }
      }
      ExpectEndsNormally(explorer, gone.value_or(Clock::now()), run.what, run.goes == Goes::kWithTheServer);
    }
    server.reset();
    setenv("DISPLAY", testDisplay.c_str(), 1);
  }
}

// A FIFO named folder.bmp in the working folder, which nobody writes to: the
// folder icons stay empty, the frames keep coming and the window closes.
TEST(BlockedFrameThread, AFifoForAPictureHoldsNothingUp) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  TempDir working, c;
  ASSERT_TRUE(c.MakeDir("folder"));
  ASSERT_EQ(mkfifo((working / "folder.bmp").c_str(), 0600), 0);
  ExplorerProcess explorer(TAVREL_EXPLORER_PATH, Environment("C=" + c.path(), "", 0), working.path());
  ASSERT_TRUE(explorer.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  const Window window = x.WaitForWindowByName(CMyFrame::kTitle, 30s);
  ASSERT_NE(window, 0u) << explorer.Outcome() << "\n" << explorer.StandardError();
  EXPECT_TRUE(ShowsFrames(x, window));
  // Into C:\, whose entries are folders too: the view changes.
  EXPECT_TRUE(ClickEntryOf(x, window, CMyFrame::kTitle, 1));
  EXPECT_TRUE(x.WaitForName(window, "C:\\", 30s));
  EXPECT_TRUE(x.SendDeleteWindow(window));
  const Clock::time_point requested = Clock::now();
  EXPECT_TRUE(x.WaitForGone(window, 30s));
  ExpectEndsNormally(explorer, requested, "a FIFO for folder.bmp, close request");
}

}  // namespace
