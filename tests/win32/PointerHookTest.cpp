#include "gfx/win32/PointerHook.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/Wait.h"
#include "tests/win32/TestWindow.h"

namespace kbt {
namespace {

using Kind = PointerEvent::Kind;
using tavrel::test::TestWindow;

LPARAM At(int x, int y) { return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (x & 0xFFFF)); }

// The wheel's message carries its point on the screen.
LPARAM OnScreen(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  return At(point.x, point.y);
}

WPARAM Wheel(int delta) { return static_cast<WPARAM>(static_cast<unsigned short>(delta)) << 16; }

std::vector<PointerEvent> Take(PointerHook& hook) {
  std::vector<PointerEvent> events;
  hook.Take(events);
  return events;
}

TEST(PointerHook, QueuesWhatTheThreadTakesFromItsQueueInOrder) {
  TestWindow window;
  TestWindow other;
  PointerHook hook(window.hwnd());
  ASSERT_TRUE(hook.IsActive());
  TestWindow::Pump();
  Take(hook);

  const HWND w = window.hwnd();
  PostMessageA(w, WM_MOUSEMOVE, 0, At(5, 6));
  PostMessageA(w, WM_MOUSEMOVE, 0, At(7, 8));  // consecutive moves: the latest point
  PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 11));
  PostMessageA(w, WM_LBUTTONUP, 0, At(10, 11));  // a click shorter than any frame
  PostMessageA(other.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(1, 1));  // another window's
  PostMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, At(-3, 2));
  PostMessageA(w, WM_RBUTTONUP, 0, At(-3, 2));
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(120), OnScreen(w, 20, 30));
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(-60), OnScreen(w, 20, 30));  // half a notch: nothing yet
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(-60), OnScreen(w, 21, 31));
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(-240), OnScreen(w, 22, 32));  // two notches at once

  // A look that leaves the messages in the queue queues nothing.
  MSG peeked;
  ASSERT_TRUE(PeekMessageA(&peeked, w, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(Take(hook).empty());
  TestWindow::Pump();

  const std::vector<PointerEvent> expected = {
      {Kind::Motion, 0, 7, 8},    {Kind::Press, 1, 10, 11},   {Kind::Release, 1, 10, 11},
      {Kind::Press, 3, -3, 2},    {Kind::Release, 3, -3, 2},  {Kind::Press, 4, 20, 30},
      {Kind::Release, 4, 20, 30}, {Kind::Press, 5, 21, 31},   {Kind::Release, 5, 21, 31},
      {Kind::Press, 5, 22, 32},   {Kind::Release, 5, 22, 32}, {Kind::Press, 5, 22, 32},
      {Kind::Release, 5, 22, 32},
  };
  EXPECT_EQ(Take(hook), expected);
  EXPECT_TRUE(Take(hook).empty()) << "taken once";
}

TEST(PointerHook, HooksOfOneThreadEachGetEveryEventOnceAndOutliveEachOther) {
  TestWindow window;
  const HWND w = window.hwnd();
  auto first = std::make_unique<PointerHook>(w);
  PointerHook second(w);
  TestWindow::Pump();
  Take(*first);
  Take(second);

  PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, At(1, 2));
  TestWindow::Pump();
  const std::vector<PointerEvent> press = {{Kind::Press, 1, 1, 2}};
  EXPECT_EQ(Take(*first), press);
  EXPECT_EQ(Take(second), press);

  first.reset();
  PostMessageA(w, WM_LBUTTONUP, 0, At(1, 2));
  TestWindow::Pump();
  EXPECT_EQ(Take(second), (std::vector<PointerEvent>{{Kind::Release, 1, 1, 2}}));
}

TEST(PointerHook, ReadsAWindowOfAnotherThread) {
  std::atomic<HWND> shared{nullptr};
  std::atomic<bool> done{false};
  std::thread owner([&] {
    TestWindow window;
    shared = window.hwnd();
    while (!done) {
      TestWindow::Pump();
      Sleep(1);
    }
  });
  ASSERT_TRUE(tavrel::test::WaitUntil([&] { return shared.load() != nullptr; }));
  PointerHook hook(shared.load());
  EXPECT_TRUE(hook.IsActive());
  PostMessageA(shared.load(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 4));
  std::vector<PointerEvent> events;
  EXPECT_TRUE(tavrel::test::WaitUntil([&] {
    hook.Take(events);
    return !events.empty();
  }));
  EXPECT_EQ(events, (std::vector<PointerEvent>{{Kind::Press, 1, 3, 4}}));
  done = true;
  owner.join();

  EXPECT_FALSE(PointerHook(nullptr).IsActive());
}

}  // namespace
}  // namespace kbt
