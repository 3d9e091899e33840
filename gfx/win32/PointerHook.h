#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "gfx/Presenter.h"

namespace kbt {

// Collects one window's pointer messages as its thread takes them from its
// queue, for another thread to read: a WH_GETMESSAGE hook on the window's
// thread sees every message that thread's loop removes, so a click shorter
// than a frame still arrives as a press and a release, and nothing polls.
//
// Button messages become Press and Release with buttons 1 (left), 2
// (middle), 3 (right), 8 (XBUTTON1, back) and 9 (XBUTTON2, forward); a move
// becomes Motion (consecutive moves keep only the latest point); the wheel
// becomes a press and a release of button 4 (towards the start) or 5 per
// notch of 120, with the point in client coordinates. Each event's time is
// its message's (GetMessageTime's clock, GetTickCount's). The window
// procedure still gets every message.
//
// Threads: made on any thread for a window of any thread of the process; the
// hook runs on the window's thread; Take and the destructor may run on any
// thread. One process-wide lock guards the queues.
class PointerHook {
 public:
  // Past this many queued events, new ones are dropped until Take.
  static constexpr std::size_t kMaxQueued = 1 << 16;

  // Starts collecting for `window`. IsActive() is false when the hook
  // cannot be set (no such window, or the system refused).
  explicit PointerHook(HWND window);
  // Stops collecting; the hook is removed once no PointerHook of the
  // window's thread is left.
  ~PointerHook();
  PointerHook(const PointerHook&) = delete;
  PointerHook& operator=(const PointerHook&) = delete;

  bool IsActive() const { return m_thread != 0; }
  // Appends the events since the last call, oldest first. Never blocks for
  // longer than the hook's own brief work.
  void Take(std::vector<PointerEvent>& events);
  // Whether the window was painted since the last call. The hook paints it
  // itself (the system erases it to the class background) instead of its
  // window procedure, so that the answer comes after that erase.
  bool TakePainted();
  // Queues `event` (a Shown mark) behind the events collected so far.
  void Mark(const PointerEvent& event);
  // Woken whenever an event is queued or the window was painted; none by
  // default. `wake` outlives the hook. Any thread.
  void SetWake(FrameWake* wake) { m_wake.store(wake); }

 private:
  static LRESULT CALLBACK OnGetMessage(int code, WPARAM removal, LPARAM message);
  // Queues what `message` means, if anything; the lock is held. True when
  // something was queued.
  bool Queue(const MSG& message);
  void Wake() const {
    if (FrameWake* wake = m_wake.load()) wake->Wake();
  }

  HWND m_window;
  DWORD m_thread = 0;  // the window's thread, 0 when not active
  std::vector<PointerEvent> m_queue;
  int m_wheelRest = 0;  // wheel movement short of a notch
  bool m_painted = false;
  std::atomic<FrameWake*> m_wake{nullptr};
};

}  // namespace kbt
