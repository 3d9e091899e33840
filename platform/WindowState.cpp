// The platform state and the threads' message queues.
#include "platform/WindowInternal.h"

namespace tavrel::platform {
namespace {

// Owns the calling thread's queue. When the thread ends, its waiting senders
// get 0 and its windows go with it: nobody is left to run their procedures.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;

  ~QueueHolder() {
    if (!queue) return;
    StateLock lock;
    PlatformState& state = lock.state();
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

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.queue) t_queue.queue = std::make_shared<ThreadQueue>();
  return t_queue.queue;
}

WindowObject* FindWindowLocked(HWND hwnd) {
  const auto it = State().windows.find(hwnd);
  return it == State().windows.end() ? nullptr : it->second.get();
}

WindowObject* WindowForCallLocked(HWND hwnd) {
  WindowObject* window = FindWindowLocked(hwnd);
  if (window == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

}  // namespace tavrel::platform
