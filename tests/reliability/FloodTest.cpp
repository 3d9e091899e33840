// The real explorer while four other clients flood its window for 30 s: two
// with client messages (to the window's creator), two with pointer motion
// (to whoever selected it: the frame thread's connection). Frames keep
// coming while the pointer moves, clicks still change the view, and a close
// request sent during the flood ends the program with status 0. The frame rate (from the program's
// own trace), the time from each click to the new caption and the time from
// the close to the end are printed; nothing here asserts a speed. Then the
// close during floods of what the program keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MyFrame.h"
#include "tests/support/ExplorerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/XClient.h"
#include "tests/support/XFlood.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavrel::test::ExplorerProcess;
using tavrel::test::TempDir;
using tavrel::test::XClient;
using tavrel::test::XFlood;

constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
constexpr auto kFloodFor = 30s;
constexpr auto kPastADoubleClick = 700ms;

long long Milliseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// The times of the frames the program's loop ran ("kbt tick <ns>", presented
// or not: a frame that changes nothing presents nothing), on the steady
// clock.
std::vector<Clock::time_point> FrameTimes(const std::string& tracePath) {
  std::vector<Clock::time_point> frames;
  std::ifstream trace(tracePath);
  std::string line;
  while (std::getline(trace, line)) {
    std::istringstream words(line);
    std::string tag, event;
    long long ns = 0;
    if (words >> tag >> event >> ns && event == "tick") frames.emplace_back(std::chrono::nanoseconds(ns));
  }
  return frames;
}

// The fewest frames in any whole second from `from` to `to`.
long WorstSecond(const std::vector<Clock::time_point>& frames, Clock::time_point from, Clock::time_point to) {
  long worst = -1;
  for (Clock::time_point start = from; start + 1s <= to; start += 100ms) {
    const auto count =
        std::count_if(frames.begin(), frames.end(), [&](Clock::time_point t) { return t >= start && t < start + 1s; });
    worst = worst < 0 ? static_cast<long>(count) : std::min(worst, static_cast<long>(count));
  }
  return worst;
}

XEvent MotionFor(Window window) {
  XEvent event{};
  event.xmotion.type = MotionNotify;
  event.xmotion.window = window;
  event.xmotion.x = 700;
  event.xmotion.y = 500;
  return event;
}

TEST(Flood, FourClientsStarveNeitherFramesNorClicksNorTheClose) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  TempDir c, traceDir;
  ASSERT_TRUE(c.MakeDir("sub"));
  const std::string tracePath = traceDir / "trace";
  // Inherited by the program, which writes its trace lines there.
  const int traceFd = open(tracePath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(traceFd, 0);
  ExplorerProcess explorer(TAVREL_EXPLORER_PATH,
                           {"TAVREL_DRIVES=C=" + c.path(), "KBT_TRACE_FD=" + std::to_string(traceFd)});
  close(traceFd);
  ASSERT_TRUE(explorer.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  const Window window = x.WaitForWindowByName(CMyFrame::kTitle, 30s);
  ASSERT_NE(window, 0u) << explorer.Outcome() << "\n" << explorer.StandardError();

  long long clickMs[2] = {-1, -1};
  long long closeMs = -1;
  Clock::time_point floodStart, lastCaption, movingFrom;
  {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = x.AtomOf("TAVREL_TEST_FLOOD");
    message.xclient.format = 32;
    const XEvent motion = MotionFor(window);
    XFlood messages1(window, message, NoEventMask, kUnlimited);
    XFlood messages2(window, message, NoEventMask, kUnlimited);
    XFlood motion1(window, motion, PointerMotionMask, kUnlimited);
    XFlood motion2(window, motion, PointerMotionMask, kUnlimited);
    floodStart = Clock::now();

    // Into C:\ and then C:\sub, each click well after the view before it showed.
    const struct {
      int row;
      const char* caption;
    } clicks[] = {{1, "C:\\"}, {2, "C:\\sub"}};
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(i == 0 ? 5s : 10s);
      ASSERT_TRUE(x.MovePointerIn(window, 60, 17 * clicks[i].row + 7) && x.Click(1));
      const Clock::time_point clicked = Clock::now();
      ASSERT_TRUE(x.WaitForName(window, clicks[i].caption, 30s)) << "the click did nothing during the flood";
      lastCaption = Clock::now();
      clickMs[i] = Milliseconds(lastCaption - clicked);
    }
    // The rest of the flood with the pointer going on and off the ".." row,
    // whose highlight lights and fades meanwhile: every frame shows a change,
    // so the loop ticks at its pace unless the flood starves it.
    movingFrom = Clock::now();
    for (int i = 0; Clock::now() < floodStart + kFloodFor; ++i) {
      ASSERT_TRUE(x.MovePointerIn(window, 60, i % 2 == 0 ? 24 : 300));
      std::this_thread::sleep_for(8ms);  // a mouse's report rate
    }
    ASSERT_GT(messages1.sent() + messages2.sent() + motion1.sent() + motion2.sent(), 0u);
    ASSERT_TRUE(x.SendDeleteWindow(window));
    const Clock::time_point requested = Clock::now();
    EXPECT_TRUE(explorer.WaitForExit(30s).has_value()) << "the close was lost in the flood";
    closeMs = Milliseconds(Clock::now() - requested);
  }
  EXPECT_EQ(explorer.Outcome(), "exit 0");

  const std::vector<Clock::time_point> frames = FrameTimes(tracePath);
  const auto after = std::count_if(frames.begin(), frames.end(), [&](Clock::time_point t) { return t > lastCaption; });
  EXPECT_GE(after, 2) << "no frames after the last click's view showed";
  std::printf(
      "flood of 4 clients for %lld s: %ld frames in the worst second with the pointer moving, click to caption "
      "%lld ms and %lld ms, close to the end %lld ms\n",
      static_cast<long long>(kFloodFor.count()), WorstSecond(frames, movingFrom, floodStart + kFloodFor), clickMs[0],
      clickMs[1], closeMs);
  std::fflush(stdout);
}

// Floods of what the program's connections keep (the window manager's
// protocol with another request, a drag's position, property changes), and
// a close request sent in the middle of each: the close is never lost to a
// bound on what waits, and the program ends with status 0.
TEST(Flood, ACloseDuringAFloodOfKeptEventsEndsTheProgram) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  TempDir c;
  XClient x;
  ASSERT_TRUE(x.ok());
  const Atom protocols = x.AtomOf("WM_PROTOCOLS");
  const Atom takeFocus = x.AtomOf("WM_TAKE_FOCUS");
  const Atom position = x.AtomOf("XdndPosition");
  const Atom property = x.AtomOf("TAVREL_TEST_PROPERTY");
  const auto message = [](Window window, Atom type, long first) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    return event;
  };
  enum class Kind { kProtocol, kDragPosition, kProperty };
  const struct {
    const char* what;
    Kind kind;
  } floods[] = {{"WM_PROTOCOLS flood", Kind::kProtocol},
                {"XdndPosition flood", Kind::kDragPosition},
                {"property flood", Kind::kProperty}};
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.what);
    ExplorerProcess explorer(TAVREL_EXPLORER_PATH, {"TAVREL_DRIVES=C=" + c.path()});
    ASSERT_TRUE(explorer.started());
    const Window window = x.WaitForWindowByName(CMyFrame::kTitle, 30s);
    ASSERT_NE(window, 0u) << explorer.Outcome() << "\n" << explorer.StandardError();
    std::vector<std::unique_ptr<XFlood>> flooders;
    for (int i = 0; i < 4; ++i) {
      switch (flood.kind) {
        case Kind::kProtocol:
          flooders.push_back(std::make_unique<XFlood>(window, message(window, protocols, static_cast<long>(takeFocus)),
                                                      NoEventMask, kUnlimited));
          break;
        case Kind::kDragPosition:
          flooders.push_back(std::make_unique<XFlood>(window, message(window, position, 0), NoEventMask, kUnlimited));
          break;
        case Kind::kProperty:
          flooders.push_back(std::make_unique<XFlood>(
              [window, property](Display* display) {
                const unsigned char byte = 1;
                XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, &byte, 1);
              },
              kUnlimited));
          break;
      }
    }
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(x.SendDeleteWindow(window));
    const Clock::time_point requested = Clock::now();
    EXPECT_TRUE(explorer.WaitForExit(30s).has_value()) << "the close was lost in the flood";
    const long long ms = Milliseconds(Clock::now() - requested);
    flooders.clear();
    EXPECT_EQ(explorer.Outcome(), "exit 0");
    std::printf("%-20s close to the end %lld ms\n", flood.what, ms);
    std::fflush(stdout);
  }
}

// Button presses and releases that other clients send (XSendEvent) over
// the first entry, as fast as four of them can: not one acts as a click,
// and the program's memory does not follow the flood.
TEST(Flood, SyntheticClicksDoNothingAndGrowNoMemory) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  TempDir c;
  ASSERT_TRUE(c.MakeDir("sub"));
  ExplorerProcess explorer(TAVREL_EXPLORER_PATH, {"TAVREL_DRIVES=C=" + c.path()});
  ASSERT_TRUE(explorer.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  const Window window = x.WaitForWindowByName(CMyFrame::kTitle, 30s);
  ASSERT_NE(window, 0u) << explorer.Outcome() << "\n" << explorer.StandardError();
  const auto resident = [&] {
    std::ifstream statm("/proc/" + std::to_string(explorer.pid()) + "/statm");
    std::size_t size = 0, pages = 0;
    statm >> size >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  };
  std::size_t before = 0;
  std::size_t peak = 0;
  {
    std::vector<std::unique_ptr<XFlood>> flooders;
    for (int i = 0; i < 4; ++i) {
      XEvent button{};
      button.xbutton.type = i % 2 == 0 ? ButtonPress : ButtonRelease;
      button.xbutton.window = window;
      button.xbutton.button = 1;
      button.xbutton.x = 60;
      button.xbutton.y = 17 + 7;
      flooders.push_back(std::make_unique<XFlood>(window, button, ButtonPressMask | ButtonReleaseMask, kUnlimited));
    }
    // Measured from 2 s into the flood: whatever the program makes on its
    // first frames, and the flood's first reads, are in by then.
    std::this_thread::sleep_for(2s);
    before = peak = resident();
    const Clock::time_point until = Clock::now() + 10s;
    while (Clock::now() < until) {
      std::this_thread::sleep_for(100ms);
      peak = std::max(peak, resident());
    }
  }
  EXPECT_EQ(x.NetWmName(window), CMyFrame::kTitle) << "a sent click acted as the user's";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Not in the sanitizer builds, whose allocators keep freed blocks.
  EXPECT_LT(peak - before, std::size_t{5} << 20) << "resident memory grew with the flood";
#endif
  std::printf("synthetic clicks for 10 s: resident %zu KiB 2 s into the flood, %zu KiB at the most\n", before / 1024,
              peak / 1024);
  std::fflush(stdout);
  ASSERT_TRUE(x.SendDeleteWindow(window));
  EXPECT_TRUE(explorer.WaitForExit(30s).has_value());
  EXPECT_EQ(explorer.Outcome(), "exit 0");
}

}  // namespace
