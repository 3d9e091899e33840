/*
 * Checks how mouse messages taken from a window's queue turn into pointer events. The tests post
 * messages, let the owning thread pump them and then take the events from the hook, comparing them
 * without their times, which are checked separately against tick counts. They also cover several
 * hooks on one window and a window that belongs to another thread.
 */
#include "gfx/win32/PointerHook.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/Wait.h"
#include "tests/win32/TestWindow.h"

namespace tavrel::test {
namespace {

using namespace kbt;

using Kind = PointerEvent::Kind;

// Packs a point as mouse messages do, y in the high word and x in the low one. The mask keeps the
// sign bits of a negative x out of y: (-3, 2) becomes 0x0002FFFD.
LPARAM At(int x, int y) { return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (x & 0xFFFF)); }

// The wheel's message carries its point on the screen.
LPARAM OnScreen(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  return At(point.x, point.y);
}

// The turn is a signed 16-bit value in the high word; the cast cuts it to that width first, so -60
// becomes 0xFFC40000.
WPARAM Wheel(int delta) { return static_cast<WPARAM>(static_cast<unsigned short>(delta)) << 16; }

// The side buttons' messages name the button in the high word.
WPARAM Side(WORD button) { return static_cast<WPARAM>(button) << 16; }

// Take starts from an empty vector, so it returns just what has been queued since the last call.
std::vector<PointerEvent> Take(PointerHook& hook) {
  std::vector<PointerEvent> events;
  hook.Take(events);
  return events;
}

// The events with their times cleared, for comparing the rest.
std::vector<PointerEvent> WithoutTimes(std::vector<PointerEvent> events) {
  for (PointerEvent& e : events) e.time = 0;
  return events;
}

TEST(PointerHook, QueuesWhatTheThreadTakesFromItsQueueInOrder) {
  TestWindow window;
  // Belongs to the same thread as the first window, so its message passes through the same queue
  // and the hook has to leave it out.
  TestWindow other;
  PointerHook hook(window.hwnd());
  ASSERT_TRUE(hook.IsActive());
  TestWindow::Pump();
  // Discards events from the windows' creation, so that the comparison starts with an empty hook.
  Take(hook);

  const HWND w = window.hwnd();
  const DWORD before = GetTickCount();
  PostMessageA(w, WM_MOUSEMOVE, 0, At(5, 6));
  PostMessageA(w, WM_MOUSEMOVE, 0, At(7, 8));  // consecutive moves: the latest point
  PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 11));
  PostMessageA(w, WM_LBUTTONUP, 0, At(10, 11));                      // a click shorter than any frame
  PostMessageA(other.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(1, 1));  // another window's
  PostMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, At(-3, 2));
  PostMessageA(w, WM_RBUTTONUP, 0, At(-3, 2));
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(120), OnScreen(w, 20, 30));
  // The two turns of -60 add up to one notch, reported at the second message's point, (21, 31).
  // The -240 after them gives two presses and releases, both at (22, 32).
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(-60), OnScreen(w, 20, 30));  // half a notch: nothing yet
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(-60), OnScreen(w, 21, 31));
  PostMessageA(w, WM_MOUSEWHEEL, Wheel(-240), OnScreen(w, 22, 32));  // two notches at once
  PostMessageA(w, WM_XBUTTONDOWN, Side(XBUTTON1), At(12, 13));       // back
  PostMessageA(w, WM_XBUTTONUP, Side(XBUTTON1), At(12, 13));
  PostMessageA(w, WM_XBUTTONDOWN, Side(XBUTTON2), At(14, 15));  // forward
  PostMessageA(w, WM_XBUTTONUP, Side(XBUTTON2), At(14, 15));

  // A look that leaves the messages in the queue queues nothing.
  MSG peeked;
  // PM_NOREMOVE leaves the message for the Pump below, which must then deliver it exactly once.
  ASSERT_TRUE(PeekMessageA(&peeked, w, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(Take(hook).empty());
  TestWindow::Pump();

  // Left is button 1 and right 3, the wheel is 4 up and 5 down, and the side buttons are 8 and 9.
  // A wheel notch has no message for its end, so its release directly follows its press.
  const std::vector<PointerEvent> expected = {
      {Kind::Motion, 0, 7, 8},    {Kind::Press, 1, 10, 11}, {Kind::Release, 1, 10, 11}, {Kind::Press, 3, -3, 2},
      {Kind::Release, 3, -3, 2},  {Kind::Press, 4, 20, 30}, {Kind::Release, 4, 20, 30}, {Kind::Press, 5, 21, 31},
      {Kind::Release, 5, 21, 31}, {Kind::Press, 5, 22, 32}, {Kind::Release, 5, 22, 32}, {Kind::Press, 5, 22, 32},
      {Kind::Release, 5, 22, 32}, {Kind::Press, 8, 12, 13}, {Kind::Release, 8, 12, 13}, {Kind::Press, 9, 14, 15},
      {Kind::Release, 9, 14, 15},
  };
  const std::vector<PointerEvent> taken = Take(hook);
  const DWORD after = GetTickCount();
  EXPECT_EQ(WithoutTimes(taken), expected);
  // Each carries its message's time, on the tick count's clock.
  for (const PointerEvent& e : taken) {
    EXPECT_FALSE(EarlierThan(e.time, before));
    EXPECT_FALSE(EarlierThan(after, e.time));
  }
  EXPECT_TRUE(Take(hook).empty()) << "taken once";
}

TEST(PointerHook, HooksOfOneThreadEachGetEveryEventOnceAndOutliveEachOther) {
  TestWindow window;
  const HWND w = window.hwnd();
  // Held by pointer so that it can go before the second hook, which was made later.
  auto first = std::make_unique<PointerHook>(w);
  PointerHook second(w);
  TestWindow::Pump();
  Take(*first);
  Take(second);

  PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, At(1, 2));
  TestWindow::Pump();
  const std::vector<PointerEvent> press = {{Kind::Press, 1, 1, 2}};
  // Taking from the first hook must not empty the second: each has its own queue.
  EXPECT_EQ(WithoutTimes(Take(*first)), press);
  EXPECT_EQ(WithoutTimes(Take(second)), press);

  first.reset();
  PostMessageA(w, WM_LBUTTONUP, 0, At(1, 2));
  TestWindow::Pump();
  // The remaining hook still gets events after the other one is gone.
  EXPECT_EQ(WithoutTimes(Take(second)), (std::vector<PointerEvent>{{Kind::Release, 1, 1, 2}}));
}

TEST(PointerHook, ReadsAWindowOfAnotherThread) {
  std::atomic<HWND> shared{nullptr};
  std::atomic<bool> done{false};
  // Posted messages go to the queue of the thread that created the window, so this thread has to
  // pump until the test is done.
  std::thread owner([&] {
    TestWindow window;
    shared = window.hwnd();
    while (!done) {
      TestWindow::Pump();
      Sleep(1);
    }
  });
  // The handle exists only once the other thread has made its window; the hook must not be built
  // before that.
  ASSERT_TRUE(tavrel::test::WaitUntil([&] { return shared.load() != nullptr; }));
  PointerHook hook(shared.load());
  EXPECT_TRUE(hook.IsActive());
  PostMessageA(shared.load(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 4));
  std::vector<PointerEvent> events;
  // The other thread pumps in its own time, so the take is repeated until the press has arrived.
  EXPECT_TRUE(tavrel::test::WaitUntil([&] {
    hook.Take(events);
    return !events.empty();
  }));
  EXPECT_EQ(WithoutTimes(events), (std::vector<PointerEvent>{{Kind::Press, 1, 3, 4}}));
  // Set before join, as the owner's loop ends only on this flag and join would otherwise wait
  // forever.
  done = true;
  owner.join();

  EXPECT_FALSE(PointerHook(nullptr).IsActive());
}

}  // namespace
}  // namespace tavrel::test
