// The screen with a real window on the test's own X server: its start and
// set-up, frames shown in the window, pointer events made with XTest, and the
// ways it closes.
#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controls/Attributes.h"
#include "platform/x11.h"
#include "screen/Pellam2dSquare2.h"
#include "screen/PellamMouseInput.h"
#include "tests/screen/ScreenProbes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

namespace tavrel::test {
namespace {

using namespace kbt;

using namespace std::chrono_literals;

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

DWORD ExitCodeOf(const CPellamScreen2& screen) {
  DWORD code = 0;
  if (!GetExitCodeThread(screen.GetThreadManager().GetHandle(), &code)) return 0xDEADBEEF;
  return code;
}

// Starts `screen` on this thread; `user` runs on another thread once the
// frame loop has run a frame, with the window's X id, and ends by closing
// the window somehow. Returns how long Start took after `user` returned.
std::chrono::milliseconds RunScreen(CProbeScreen& screen, const std::function<void(Window)>& user) {
  std::atomic<std::chrono::steady_clock::rep> userDone{0};
  std::thread helper([&] {
    if (!WaitUntil([&] { return screen.frames.load() > 0 || screen.closedWindows.load() > 0; }))
      ADD_FAILURE() << "the frame loop did not start";
    if (screen.frames.load() > 0) user(TavrelX11WindowOf(screen.GetWindowHandle()));
    userDone = std::chrono::steady_clock::now().time_since_epoch().count();
  });
  screen.Start();
  const auto end = std::chrono::steady_clock::now();
  helper.join();
  const std::chrono::steady_clock::time_point done{std::chrono::steady_clock::duration(userDone.load())};
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - done);
}

class ScreenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb"; }
};

TEST_F(ScreenWindowTest, SetsItselfUpBeforeTheFrameThreadAndShowsItsFrames) {
  // A first thread, so that helpers started with it (a sanitizer's) are counted before.
  std::thread([] {}).join();
  const int threadsBefore = ThreadCount();
  CProbeScreen screen;
  screen.SetColor(0xFF336699);
  tov::CVisualControlBase early;  // in the tree before the window exists
  screen.RegistControl(&early);
  CPellam2dSquare2 square;
  struct Seen {
    bool managersRegistered = false;
    bool presenting = false;
    std::uintptr_t hwnd = 0, managerShared = 0, managerHwnd = 0, earlyHwnd = 0;
    std::uintptr_t lateScreen = 0, lateShared = 0, lateHwnd = 0;
  } seen;
  screen.onInit = [&] {
    seen.managersRegistered =
        screen.m_graphicsManager.GetRegistrar() == &screen && screen.m_fpsManager.GetRegistrar() == &screen;
    seen.presenting = screen.m_graphicsManager.IsPresentingToWindow();
    seen.hwnd = screen.GetAttribute(tov::ATTR_HWND);
    seen.managerShared = screen.m_graphicsManager.GetAttribute(tov::ATTR_HWND_SHARED);
    seen.managerHwnd = screen.m_fpsManager.GetAttribute(tov::ATTR_HWND);
    seen.earlyHwnd = early.GetAttribute(tov::ATTR_HWND);
    screen.RegistControl(&square);
    seen.lateScreen = square.GetAttribute(tov::ATTR_SCREEN);
    seen.lateShared = square.GetAttribute(tov::ATTR_HWND_SHARED);
    seen.lateHwnd = square.GetAttribute(tov::ATTR_HWND);
    square.SetRect(10, 20, 30, 25);
    square.SetColor(0xFFFF8000);
    return true;
  };
  XClient::Geometry geometry;
  bool framesShown = false;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    x.GetGeometry(xid, &geometry);
    tavrel::test::Image image;
    framesShown = WaitUntil([&] {
      return x.Capture(xid, &image) && image.At(0, 0) == 0x336699 && image.At(10, 20) == 0xFF8000 &&
             image.At(29, 24) == 0xFF8000 && image.At(30, 24) == 0x336699;
    });
    x.SendDeleteWindow(xid);
  });

  EXPECT_EQ(geometry.width, 640u);
  EXPECT_EQ(geometry.height, 480u);
  EXPECT_TRUE(framesShown);
  EXPECT_NE(screen.frameThread, std::this_thread::get_id());
  EXPECT_TRUE(seen.managersRegistered);
  EXPECT_TRUE(seen.presenting);
  EXPECT_NE(seen.hwnd, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(screen.GetWindowHandle()), seen.hwnd);
  EXPECT_EQ(seen.managerShared, seen.hwnd);
  EXPECT_EQ(seen.managerHwnd, 0u);  // registered after the window was made
  EXPECT_EQ(seen.earlyHwnd, seen.hwnd);
  EXPECT_EQ(seen.lateScreen, reinterpret_cast<std::uintptr_t>(&screen));
  EXPECT_EQ(seen.lateShared, seen.hwnd);
  EXPECT_EQ(seen.lateHwnd, 0u);

  EXPECT_EQ(screen.inits.load(), 1);
  EXPECT_EQ(screen.closedWindows.load(), 1);
  EXPECT_FALSE(screen.IsThreadAlive());
  EXPECT_EQ(ExitCodeOf(screen), 1u);  // ended by itself, not killed
  EXPECT_FALSE(screen.m_graphicsManager.IsPresentingToWindow());
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore; })) << ThreadCount() << " threads";
}

// Frames show only what changed; once the window lost what it showed (here
// cleared to its background by another client, which exposes it), the next
// frame shows it whole again although nothing in the tree changed.
TEST_F(ScreenWindowTest, AnExposedWindowIsShownWholeAgain) {
  CProbeScreen screen;
  screen.SetColor(0xFF336699);
  CPellam2dSquare2 square;
  screen.onInit = [&] {
    screen.RegistControl(&square);
    square.SetRect(10, 20, 30, 25);
    square.SetColor(0xFFFF8000);
    return true;
  };
  bool shown = false;
  bool shownAgain = false;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    tavrel::test::Image image;
    const auto squareShows = [&] { return x.Capture(xid, &image) && image.At(10, 20) == 0xFF8000; };
    shown = WaitUntil(squareShows);
    XClearArea(x.display(), xid, 0, 0, 0, 0, True);
    shownAgain = WaitUntil(squareShows);
    x.SendDeleteWindow(xid);
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(shownAgain);
}

TEST_F(ScreenWindowTest, FrameSizeFollowsTheSpec) {
  CProbeScreen screen;
  screen.onCreateWindow = [](WindowSpec& spec) {
    spec.width = 800;
    spec.height = 600;
  };
  int canvasWidth = 0, canvasHeight = 0;
  screen.onInit = [&] {
    canvasWidth = screen.GetFrameCanvas()->Width();
    canvasHeight = screen.GetFrameCanvas()->Height();
    return true;
  };
  RunScreen(screen, [&](Window xid) { XClient().SendDeleteWindow(xid); });
  EXPECT_EQ(screen.GetRect(), (tov::rect{0, 0, 800, 600}));
  EXPECT_EQ(canvasWidth, 800);
  EXPECT_EQ(canvasHeight, 600);
}

TEST_F(ScreenWindowTest, WindowThatCannotBeCreatedStartsNoThread) {
  CProbeScreen screen;
  screen.onCreateWindow = [](WindowSpec& spec) { spec.className = ""; };
  screen.Start();
  EXPECT_EQ(screen.createdWindows.load(), 0);
  EXPECT_EQ(screen.closedWindows.load(), 1);
  EXPECT_EQ(screen.inits.load(), 0);
  EXPECT_EQ(screen.GetThreadManager().GetHandle(), nullptr);
  EXPECT_EQ(screen.m_graphicsManager.GetRegistrar(), nullptr);
}

TEST_F(ScreenWindowTest, RealPointerEventsReachTheHandlersOnTheFrameThread) {
  CPointerScreen screen;
  bool hovered = false, clicked = false, wheeledUp = false, wheeledDown = false;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    x.MovePointerIn(xid, 50, 60);
    hovered = WaitUntil([&] { return screen.Saw("hover 50 60"); });
    x.Click(1);
    clicked = WaitUntil([&] { return screen.Saw("click 50 60 at 50 60"); });
    x.Wheel(1);
    wheeledUp = WaitUntil([&] { return screen.Saw("wheel 1"); });
    x.Wheel(-1);
    wheeledDown = WaitUntil([&] { return screen.Saw("wheel -1"); });
    x.SendDeleteWindow(xid);
  });
  EXPECT_TRUE(hovered);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(wheeledUp);
  EXPECT_TRUE(wheeledDown);
  for (const std::thread::id& id : screen.threads) EXPECT_EQ(id, screen.frameThread);
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

// While nothing moves the loop runs no frame; the pointer, a Wake from
// another thread and a close each wake it, and a hook that asks for the next
// frame keeps it ticking through frames that show nothing new.
TEST_F(ScreenWindowTest, RestsWhileNothingMovesUntilSomethingWakesIt) {
  CPointerScreen screen;
  std::atomic<int> asked{0};  // frames the hook still asks for
  screen.restful = true;
  screen.onFrame = [&] {
    if (asked.load() == 0) return;
    asked.fetch_sub(1);
    screen.KeepTicking();
  };
  bool hovered = false, rested = false, stayed = false, woken = false, ticked = false;
  int ticks = 0;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    // After the hover's frame nothing the server sent before it is left to take.
    x.MovePointerIn(xid, 50, 60);
    hovered = WaitUntil([&] { return screen.Saw("hover 50 60"); });
    rested = WaitUntil([&] { return screen.IsResting(); });
    const int atRest = screen.frames.load();
    std::this_thread::sleep_for(300ms);
    stayed = screen.IsResting() && screen.frames.load() == atRest;

    screen.Wake();
    woken = WaitUntil([&] { return screen.frames.load() > atRest && screen.IsResting(); });
    const int before = screen.frames.load();
    asked = 10;
    screen.Wake();
    ticked = WaitUntil([&] { return asked.load() == 0 && screen.IsResting(); });
    ticks = screen.frames.load() - before;
    x.SendDeleteWindow(xid);
  });
  EXPECT_TRUE(hovered);
  EXPECT_TRUE(rested);
  EXPECT_TRUE(stayed) << "frames ran while nothing moved";
  EXPECT_TRUE(woken);
  EXPECT_TRUE(ticked);
  // The woken frame and the ten asked for, then the one that asks for none.
  EXPECT_EQ(ticks, 11);
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

TEST_F(ScreenWindowTest, CloseWhileTheFrameThreadSetsTheCaptionEveryFrame) {
  CProbeScreen screen;
  screen.onFrame = [&] { screen.SetTitle(("frame " + std::to_string(screen.frames.load())).c_str()); };
  const auto closing = RunScreen(screen, [&](Window xid) {
    XClient x;
    WaitUntil([&] { return screen.frames.load() > 5; });
    x.SendDeleteWindow(xid);
  });
  EXPECT_EQ(screen.closedWindows.load(), 1);
  EXPECT_EQ(ExitCodeOf(screen), 1u);
  EXPECT_LT(closing, std::chrono::milliseconds(CPellamScreen2::kWorkerEndTimeoutMs));
}

TEST_F(ScreenWindowTest, CloseDuringALongHandlerWaitsForIt) {
  CPointerScreen screen;
  std::atomic<bool> handlerRunning{false}, handlerDone{false}, release{false};
  std::atomic<int> framesAtHandlerEnd{-1};
  screen.onClick = [&] {
    handlerRunning = true;
    while (!release.load()) std::this_thread::sleep_for(1ms);  // long work in a handler
    framesAtHandlerEnd = screen.frames.load();
    handlerDone = true;
  };
  bool stayedOpenDuringHandler = false;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    x.MovePointerIn(xid, 20, 20);
    x.Click(1);
    ASSERT_TRUE(WaitUntil([&] { return handlerRunning.load(); }));
    x.SendDeleteWindow(xid);
    std::this_thread::sleep_for(200ms);  // give a wrong close the time to happen
    stayedOpenDuringHandler = x.Exists(xid) && !handlerDone.load();
    // Well within the time the frame thread has before the process is ended.
    release = true;
    x.WaitForGone(xid);
  });
  EXPECT_TRUE(handlerDone.load());
  EXPECT_TRUE(stayedOpenDuringHandler);
  // The loop ended with the frame in progress: at most that frame's walk ran on.
  EXPECT_LE(screen.frames.load(), framesAtHandlerEnd.load() + 1);
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

// A click whose handler changes the view and then runs long (a big folder
// read): the clicks and wheel steps made meanwhile were aimed at the old
// view and do nothing; moves still count; a click made once the new view has
// been up for the double-click time acts.
TEST_F(ScreenWindowTest, ClicksMadeWhileAHandlerBuildsANewViewDoNotActOnIt) {
  CPointerScreen screen;
  std::atomic<int> clicks{0};
  std::atomic<bool> release{false};
  screen.onClick = [&] {
    if (clicks.fetch_add(1) > 0) return;
    screen.mouse.MarkViewChange();
    while (!release.load()) std::this_thread::sleep_for(1ms);
  };
  bool movesCounted = false, laterClickActed = false;
  int clicksWhileBuilt = -1;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    x.MovePointerIn(xid, 20, 20);
    x.Click(1);
    ASSERT_TRUE(WaitUntil([&] { return clicks.load() == 1; }));
    for (int i = 0; i < 3; ++i) {
      x.Click(1);
      x.Wheel(-1);
    }
    release = true;
    // Once the move made after them is handled, so are they.
    x.MovePointerIn(xid, 40, 40);
    movesCounted = WaitUntil([&] { return screen.Saw("hover 40 40"); });
    clicksWhileBuilt = clicks.load();
    // A person looks at the new view before clicking on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 100));
    x.Click(1);
    laterClickActed = WaitUntil([&] { return clicks.load() == 2; });
    x.SendDeleteWindow(xid);
  });
  EXPECT_TRUE(movesCounted);
  EXPECT_EQ(clicksWhileBuilt, 1);
  EXPECT_FALSE(screen.Saw("wheel -1"));
  EXPECT_TRUE(laterClickActed);
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

// Eight clicks wait while a frame runs long; the first one's handler runs
// until the window is asked to close. The other seven are not handled: the
// close is not kept waiting by them.
TEST_F(ScreenWindowTest, ACloseDuringAHandlerSkipsTheRestOfTheFramesClicks) {
  CPointerScreen screen;
  std::atomic<bool> hold{false}, holding{false};
  std::atomic<int> clicks{0};
  screen.onFrame = [&] {
    if (!hold.load()) return;
    holding = true;
    while (hold.load()) std::this_thread::sleep_for(1ms);
  };
  screen.onClick = [&] {
    if (clicks.fetch_add(1) > 0) return;
    while (!screen.IsStopRequested()) std::this_thread::sleep_for(1ms);
  };
  RunScreen(screen, [&](Window xid) {
    XClient x;
    x.MovePointerIn(xid, 20, 20);
    ASSERT_TRUE(WaitUntil([&] { return screen.Saw("hover 20 20"); }));
    hold = true;
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    for (int i = 0; i < 8; ++i) x.Click(1);
    hold = false;
    ASSERT_TRUE(WaitUntil([&] { return clicks.load() > 0; }));
    x.SendDeleteWindow(xid);
    x.WaitForGone(xid);
  });
  EXPECT_EQ(clicks.load(), 1);
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

TEST_F(ScreenWindowTest, WindowDestroyedByAnotherClientEndsTheLoop) {
  CProbeScreen screen;
  RunScreen(screen, [&](Window xid) {
    XClient x;
    XDestroyWindow(x.display(), xid);
    XSync(x.display(), False);
  });
  EXPECT_EQ(screen.closedWindows.load(), 1);
  EXPECT_FALSE(screen.IsThreadAlive());
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

constexpr const char* kLostServerChild = "KBT_LOST_SERVER_CHILD";

TEST(ScreenLostServerChild, FrameLoopEndsWhenTheServerGoes) {
  if (std::getenv(kLostServerChild) == nullptr) GTEST_SKIP() << "runs as the child of ScreenLostServer";
  auto server = std::make_unique<tavrel::test::XvfbServer>(640, 480);
  ASSERT_TRUE(server->ok());
  CProbeScreen screen;
  // The server goes while the loop rests, which its going must end too.
  std::thread killer([&] {
    WaitUntil([&] { return screen.IsResting() || screen.closedWindows.load() > 0; });
    server.reset();
  });
  screen.Start();
  killer.join();
  EXPECT_EQ(screen.closedWindows.load(), 1);
  EXPECT_FALSE(screen.IsThreadAlive());
  EXPECT_EQ(ExitCodeOf(screen), 1u);
}

TEST(ScreenLostServer, ProcessEndsNormally) {
  const tavrel::test::ChildResult child =
      tavrel::test::RunThisProgram({"--gtest_filter=ScreenLostServerChild.FrameLoopEndsWhenTheServerGoes"},
                                   {std::string(kLostServerChild) + "=1"}, {});
  ASSERT_TRUE(child.started);
  EXPECT_TRUE(child.exited && child.exitCode == 0) << child.standardError;
}

constexpr const char* kStuckChild = "KBT_STUCK_FRAME_THREAD_CHILD";

// Run as a child of the test below: the frame thread blocks for good in a
// frame, then the window is asked to close ("close") or destroyed by another
// client ("destroy"). The process must end from within Start.
TEST(ScreenStuckFrameThreadChild, ProcessEndsWithoutStartReturning) {
  const char* how = std::getenv(kStuckChild);
  if (how == nullptr) GTEST_SKIP() << "runs as the child of ScreenStuckFrameThread";
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  // Heap memory the blocked thread holds: a leak check at exit would report it.
  auto* held = new std::vector<int>(1000, 7);
  CProbeScreen screen;
  std::atomic<bool> blocked{false};
  screen.onFrame = [&] {
    if (screen.frames.load() < 3) return;
    blocked = true;
    for (;;) pause();
  };
  RunScreen(screen, [&](Window xid) {
    ASSERT_TRUE(WaitUntil([&] { return blocked.load(); }));
    XClient x;
    if (std::string(how) == "close") {
      x.SendDeleteWindow(xid);
    } else {
      XDestroyWindow(x.display(), xid);
      XSync(x.display(), False);
    }
  });
  std::fprintf(stderr, "Start returned %d\n", held->front());
  std::_Exit(3);
}

TEST(ScreenStuckFrameThread, ProcessEndsWithStatusZeroAndNoReport) {
  for (const std::string how : {"close", "destroy"}) {
    const tavrel::test::ChildResult child = tavrel::test::RunThisProgram(
        {"--gtest_filter=ScreenStuckFrameThreadChild.*"}, {std::string(kStuckChild) + "=" + how}, {}, 30s);
    ASSERT_TRUE(child.started);
    EXPECT_TRUE(child.exited && child.exitCode == 0) << how << ": " << child.standardError;
    EXPECT_EQ(child.standardError.find("Start returned"), std::string::npos) << how;
    EXPECT_EQ(child.standardError.find("Sanitizer"), std::string::npos) << how << ": " << child.standardError;
  }
}

}  // namespace
}  // namespace tavrel::test
