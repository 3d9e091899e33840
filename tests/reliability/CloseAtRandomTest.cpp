// The real explorer, closed at random moments: right as its window appears,
// while it starts, right after a click (the frame thread may be setting the
// caption), while the user browses, and while it builds a folder of 100,000
// entries inside the click handler. Every run must end with status 0 within
// 2 seconds of the close request (plus the build in progress; more in the
// sanitizer builds), and leave no window, no X connection, no child process
// and no sanitizer report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/MyFrame.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/XdgOpenStandIn.h"
#include "tests/support/ExplorerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavrel::test::ExplorerProcess;
using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;

constexpr int kBigFolderSize = 100000;
// From the close request to the end of the process, beyond the handler in
// progress. The sanitizer builds run (and end: the leak check) several times
// slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kCloseBudget = 4000ms;
#elif defined(__SANITIZE_THREAD__)
constexpr auto kCloseBudget = 6000ms;
#else
constexpr auto kCloseBudget = 2000ms;
#endif
constexpr std::uint32_t kScreenColor = 0x966464;

long long Milliseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// A temporary folder on a memory file system when there is one, so that the
// 100,000 files cost no disk.
std::unique_ptr<TempDir> MakeFixtureDir() {
  struct statfs fs {};
  const bool shm =
      statfs("/dev/shm", &fs) == 0 && fs.f_type == 0x01021994 /* TMPFS_MAGIC */ && access("/dev/shm", W_OK) == 0;
  if (!shm) return std::make_unique<TempDir>();
  const char* old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TMPDIR", "/dev/shm", 1);
  auto dir = std::make_unique<TempDir>();
  if (saved)
    setenv("TMPDIR", saved->c_str(), 1);
  else
    unsetenv("TMPDIR");
  return dir;
}

// Drive C: holds one folder, "docs", of 60 files; drive D: one folder,
// "big", of 100,000 empty files. So the C:\ view is "..", "C:\docs" and the
// D:\ view "..", "D:\big".
struct Fixture {
  std::unique_ptr<TempDir> c = MakeFixtureDir();
  std::unique_ptr<TempDir> d = MakeFixtureDir();

  bool Make() {
    if (c->path().empty() || d->path().empty()) return false;
    if (!c->MakeDir("docs")) return false;
    for (int i = 0; i < 60; ++i)
      if (!c->WriteFile("docs/page " + std::to_string(i) + ".txt")) return false;
    if (!d->MakeDir("big")) return false;
    char name[32];
    for (int i = 0; i < kBigFolderSize; ++i) {
      std::snprintf(name, sizeof name, "/big/entry%06d.dat", i);
      const int fd = open((d->path() + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      close(fd);
    }
    return true;
  }
  std::string Drives() const { return "C=" + c->path() + ";D=" + d->path(); }
};

// How long the explorer takes to build the big folder's view, and how long
// the screen takes to destroy its entries, measured in this process on a
// screen without a window.
struct BigFolderCost {
  Clock::duration show{}, destroy{};
  std::size_t entries = 0;
};

BigFolderCost MeasureBigFolder(const Fixture& fixture) {
  BigFolderCost cost;
  ScopedDrives drives(fixture.Drives());
  auto frame = std::make_unique<CMyFrame>();
  if (!frame->InitOffscreen(800, 600)) return cost;
  const Clock::time_point start = Clock::now();
  frame->ShowFolder("D:\\big");
  while (frame->IsBuilding()) frame->RunFrame();  // the entries come over several frames
  cost.show = Clock::now() - start;
  cost.entries = frame->GetFileList().GetCount();
  frame->RunFrame();
  const Clock::time_point destroyStart = Clock::now();
  frame.reset();
  cost.destroy = Clock::now() - destroyStart;
  return cost;
}

enum class Moment { kAtOnce, kWhileStarting, kRightAfterAClick, kWhileBrowsing, kDuringBigFolder };

const char* NameOf(Moment moment) {
  switch (moment) {
    case Moment::kAtOnce: return "as the window appears";
    case Moment::kWhileStarting: return "while starting";
    case Moment::kRightAfterAClick: return "right after a click";
    case Moment::kWhileBrowsing: return "while browsing";
    case Moment::kDuringBigFolder: return "during the 100,000-entry build";
  }
  return "?";
}

struct Plan {
  Moment moment;
  int delayMs;  // before the close request, from the moment's starting point
};

struct Outcome {
  Plan plan;
  bool requested = false;
  long long endMs = -1;  // from the close request to the process's end
};

// Runs the explorer, requests its close as `plan` says and checks how it
// ended. `bigShow` is how long the big folder's build may take.
class CloseRun {
 public:
  CloseRun(XClient& x, const Fixture& fixture, Clock::duration bigShow)
      : m_x(x), m_fixture(fixture), m_bigShow(bigShow) {}

  Outcome Run(int index, const Plan& plan) {
    Outcome outcome{plan};
    SCOPED_TRACE("run " + std::to_string(index) + ", " + NameOf(plan.moment) + ", delay " +
                 std::to_string(plan.delayMs) + " ms");
    std::vector<std::string> environment = {"TAVREL_DRIVES=" + m_fixture.Drives()};
    // Sanitizer reports go to standard error, which the test reads; a leak is
    // a report like any other.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=1:log_path=stderr");
    const char* tsan = std::getenv("TSAN_OPTIONS");
    environment.push_back(std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + ":log_path=stderr");

    const std::set<pid_t> childrenBefore = tavrel::test::ChildPids(getpid());
    ExplorerProcess explorer(TAVREL_EXPLORER_PATH, environment);
    EXPECT_TRUE(explorer.started());
    if (!explorer.started()) return outcome;

    const Window window = m_x.WaitForWindowByName(CMyFrame::kTitle, 30s);
    EXPECT_NE(window, 0u) << "no window; " << explorer.Outcome() << "\n" << explorer.StandardError();
    if (window != 0) {
      // When the program did not get to the starting point (recorded as a
      // failure), it is still asked to close, so that the run ends.
      if (Prepare(plan, window) && plan.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs));
      outcome.requested = m_x.SendDeleteWindow(window);
      EXPECT_TRUE(outcome.requested);
    }
    const Clock::time_point requested = Clock::now();

    // Generous, so that a hang shows as a failure with a figure and not as a
    // test time-out; the budget is checked below.
    const Clock::duration allowed = Allowed(plan);
    const bool ended =
        explorer.WaitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(allowed + 30s)).has_value();
    outcome.endMs = Milliseconds(Clock::now() - requested);
    EXPECT_TRUE(ended) << "still running " << outcome.endMs << " ms after the close request";
    EXPECT_EQ(explorer.Outcome(), "exit 0");
    if (outcome.requested) {
      EXPECT_LE(outcome.endMs, Milliseconds(allowed)) << "ended too late";
    }

    const std::string errors = explorer.StandardError();
    for (const char* report : {"Sanitizer", "runtime error"})
      EXPECT_EQ(errors.find(report), std::string::npos) << "standard error:\n" << errors.substr(0, 8000);

    // Nothing of the program's stays on the X server.
    if (window != 0) {
      EXPECT_TRUE(m_x.WaitForGone(window)) << "its window is still there";
    }
    EXPECT_TRUE(WaitUntil([&] { return TopLevelCount() == m_topLevels; }))
        << TopLevelCount() << " top-level windows, " << m_topLevels << " before";
    if (m_server > 0) {
      EXPECT_TRUE(WaitUntil([&] { return tavrel::test::SocketCount(m_server) == m_serverSockets; }))
          << "the X server has " << tavrel::test::SocketCount(m_server) << " sockets, " << m_serverSockets << " before";
    }
    // No process of the program's is left: this process reaps orphans, so a
    // descendant that outlived the program would be a child here now.
    EXPECT_EQ(tavrel::test::ChildPids(getpid()), childrenBefore) << "a process was left behind";
    return outcome;
  }

  // The state of the X server before any run.
  void TakeBaseline() {
    m_topLevels = TopLevelCount();
    m_server = tavrel::test::ChildNamed("Xvfb");
    if (m_server > 0) m_serverSockets = tavrel::test::SocketCount(m_server);
  }
  bool CanCountConnections() const { return m_server > 0 && m_serverSockets > 0; }

  Clock::duration Allowed(const Plan& plan) const {
    return plan.moment == Moment::kDuringBigFolder ? m_bigShow + kCloseBudget : Clock::duration(kCloseBudget);
  }

 private:
  // Brings the program to the plan's starting point; false when it did not
  // get there (the failure is recorded).
  bool Prepare(const Plan& plan, Window window) {
    switch (plan.moment) {
      case Moment::kAtOnce:
      case Moment::kWhileStarting: return true;
      case Moment::kRightAfterAClick:
        if (!WaitForFrames(window)) return false;
        return ClickEntry(window, 1);  // C:\, its caption on the way
      case Moment::kWhileBrowsing:
        if (!WaitForFrames(window)) return false;
        if (!ClickEntry(window, 1) || !WaitForCaption(window, "C:\\")) return false;
        LookAtTheView();
        if (!ClickEntry(window, 2) || !WaitForCaption(window, "C:\\docs")) return false;
        // Hover and scroll on the way out.
        return m_x.MovePointerIn(window, 100, 200) && m_x.Wheel(-2) && m_x.MovePointerIn(window, 120, 90);
      case Moment::kDuringBigFolder:
        if (!WaitForFrames(window)) return false;
        if (!ClickEntry(window, 2) || !WaitForCaption(window, "D:\\")) return false;
        LookAtTheView();
        // The caption changes at the start of the handler, which then lists
        // the folder and builds the entries: the request lands meanwhile.
        return ClickEntry(window, 2) && WaitForCaption(window, "D:\\big");
    }
    return false;
  }

  // The n-th entry of the list (1-based), at the top of the list.
  bool ClickEntry(Window window, int n) {
    const bool clicked = m_x.MovePointerIn(window, 60, 17 * n + 7) && m_x.Click(1);
    EXPECT_TRUE(clicked);
    return clicked;
  }

  // A person looks at a new view before clicking on it: the program takes no
  // click within its double-click time (500 ms) after the view showed, which
  // is a little after its caption changed.
  static void LookAtTheView() { std::this_thread::sleep_for(800ms); }

  bool WaitForCaption(Window window, const std::string& caption) {
    const bool shown = m_x.WaitForName(window, caption, 30s);
    EXPECT_TRUE(shown) << "caption \"" << m_x.NetWmName(window) << "\", not \"" << caption << "\"";
    return shown;
  }

  // Waits until the window shows frames of the screen (its colour beside
  // the list); from then on the program takes pointer events.
  bool WaitForFrames(Window window) {
    const bool shown = WaitUntil([&] { return PixelAt(window, 790, 300) == kScreenColor; }, 30s);
    EXPECT_TRUE(shown) << "no frame shown";
    return shown;
  }

  std::uint32_t PixelAt(Window window, int x, int y) {
    XImage* image = XGetImage(m_x.display(), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  unsigned TopLevelCount() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_x.display(), m_x.root(), &root, &parent, &children, &count)) return ~0u;
    if (children) XFree(children);
    return count;
  }

  XClient& m_x;
  const Fixture& m_fixture;
  const Clock::duration m_bigShow;
  unsigned m_topLevels = 0;
  pid_t m_server = -1;
  int m_serverSockets = -1;
};

// The plan of every run: a handful build the big folder, the others are
// spread over the remaining moments with random delays.
std::vector<Plan> MakePlans(std::mt19937& random, int runs, int bigRuns, Clock::duration bigShow) {
  std::vector<Plan> plans;
  const int bigDelayMax = std::max(1, static_cast<int>(Milliseconds(bigShow)));
  for (int i = 0; i < runs; ++i) {
    if (i < bigRuns) {
      plans.push_back({Moment::kDuringBigFolder, std::uniform_int_distribution<int>(0, bigDelayMax * 3 / 4)(random)});
      continue;
    }
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
      case 0: plans.push_back({Moment::kAtOnce, 0}); break;
      case 1: plans.push_back({Moment::kWhileStarting, std::uniform_int_distribution<int>(0, 400)(random)}); break;
      case 2: plans.push_back({Moment::kRightAfterAClick, std::uniform_int_distribution<int>(0, 30)(random)}); break;
      default: plans.push_back({Moment::kWhileBrowsing, std::uniform_int_distribution<int>(0, 150)(random)}); break;
    }
  }
  std::shuffle(plans.begin(), plans.end(), random);
  return plans;
}

TEST(CloseAtRandom, EveryRunEndsPromptlyAndLeavesNothingBehind) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  ASSERT_TRUE(tavrel::test::BecomeSubreaper());
  // No run opens a file; should a stray click do so, nothing real starts.
  tavrel::test::XdgOpenStandIn standIn;
  const int runs = EnvironmentNumber("TAVREL_CLOSE_RUNS", 50);
  const int bigRuns = std::min(runs, EnvironmentNumber("TAVREL_CLOSE_BIG_RUNS", 5));
  const unsigned seed =
      static_cast<unsigned>(EnvironmentNumber("TAVREL_CLOSE_SEED", static_cast<int>(std::random_device{}() >> 1)));
  std::printf("seed %u (TAVREL_CLOSE_SEED=%u repeats these runs)\n", seed, seed);
  RecordProperty("seed", std::to_string(seed));

  Fixture fixture;
  const Clock::time_point made = Clock::now();
  ASSERT_TRUE(fixture.Make());
  std::printf("fixture of %d files made in %lld ms\n", kBigFolderSize, Milliseconds(Clock::now() - made));

  const BigFolderCost cost = MeasureBigFolder(fixture);
  ASSERT_EQ(cost.entries, static_cast<std::size_t>(kBigFolderSize + 1));
  std::printf("ShowFolder of %d entries: %lld ms; destroying them: %lld ms\n", kBigFolderSize, Milliseconds(cost.show),
              Milliseconds(cost.destroy));
  RecordProperty("big_show_ms", std::to_string(Milliseconds(cost.show)));

  XClient x;
  ASSERT_TRUE(x.ok());
  CloseRun run(x, fixture, cost.show);
  run.TakeBaseline();
  if (!run.CanCountConnections()) std::printf("the X server's connections cannot be counted here\n");

  std::mt19937 random(seed);
  const std::vector<Plan> plans = MakePlans(random, runs, bigRuns, cost.show);
  std::vector<Outcome> outcomes;
  for (int i = 0; i < runs; ++i) {
    const Outcome outcome = run.Run(i + 1, plans[i]);
    std::printf("run %2d: %-32s delay %4d ms: ended %5lld ms after the request (allowed %lld)\n", i + 1,
                NameOf(outcome.plan.moment), outcome.plan.delayMs, outcome.endMs,
                static_cast<long long>(Milliseconds(run.Allowed(outcome.plan))));
    std::fflush(stdout);
    outcomes.push_back(outcome);
  }

  for (const Moment moment : {Moment::kAtOnce, Moment::kWhileStarting, Moment::kRightAfterAClick,
                              Moment::kWhileBrowsing, Moment::kDuringBigFolder}) {
    std::vector<long long> times;
    for (const Outcome& o : outcomes)
      if (o.plan.moment == moment && o.requested) times.push_back(o.endMs);
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    std::printf("%-32s %2zu runs: ended after %lld ms at most, %lld ms in the middle\n", NameOf(moment), times.size(),
                times.back(), times[times.size() / 2]);
  }
}

}  // namespace
