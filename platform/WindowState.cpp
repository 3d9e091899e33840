// The platform state, handle values and the threads' message queues.
#include <atomic>

#include "platform/WindowInternal.h"

namespace tavrel::platform {
namespace {

constexpr std::uintptr_t kDesktopHandle = 0x10010;

// Owns the calling thread's queue. When the thread ends, its waiting senders
// get 0 and its windows go with it: nobody is left to run their procedures.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;

  ~QueueHolder() {
    if (!queue) return;
    NoCancel noCancel;
    PlatformState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    queue->dead = true;
    std::vector<HWND> orphans;
    for (const auto& [hwnd, window] : state.windows)
      if (window->owner == queue) orphans.push_back(hwnd);
    for (HWND hwnd : orphans) RemoveWindowLocked(hwnd);
    for (const auto& sent : queue->sent) CompleteLocked(*sent, 0);
    queue->sent.clear();
    for (const PostedMessage& posted : queue->posted)
      if (!posted.destroyRequest && posted.msg.message == WM_DROPFILES)
        FreeDropLocked(reinterpret_cast<HDROP>(posted.msg.wParam));
    queue->posted.clear();
  }
};

thread_local QueueHolder t_queue;

}  // namespace

PlatformState& State() {
  static PlatformState* state = new PlatformState;
  return *state;
}

std::uintptr_t NewHandleValue() {
  // Multiples of 4 from above the desktop's value, as Windows' handles look.
  static std::atomic<std::uintptr_t> next{kDesktopHandle + 0x10};
  return next.fetch_add(4);
}

HWND DesktopHandle() { return reinterpret_cast<HWND>(kDesktopHandle); }

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.queue) t_queue.queue = std::make_shared<ThreadQueue>();
  return t_queue.queue;
}

WindowObject* FindWindowLocked(HWND hwnd) {
  const auto it = State().windows.find(hwnd);
  return it == State().windows.end() ? nullptr : it->second.get();
}

DWORD TickCount() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
  return static_cast<DWORD>(now.count());
}

}  // namespace tavrel::platform
