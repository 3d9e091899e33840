// Message queues: posted and sent messages, the quit message, and the main
// X connection's events turned into messages.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/EventReader.h"
#include "platform/WindowInternal.h"

namespace tavrel::platform {
namespace {

// The hwnd filter value that selects only messages posted to the thread.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// The most messages a thread's queue holds, as on Windows; more are refused.
// (The request to destroy a window whose X window went is always queued.)
constexpr std::size_t kMaxPostedMessages = 10000;

// The most batches of X events one PeekMessageA reads before it looks at the
// posted messages and answers, so that a flood from another client cannot
// keep it from answering.
constexpr int kBatchesPerPeek = 64;

// One thread at a time reads the main connection's events, so that they are
// handled in the order they came.
std::mutex g_pumpLock;

bool InRange(UINT message, UINT low, UINT high) {
  return (low == 0 && high == 0) || (message >= low && message <= high);
}

bool Matches(const MSG& msg, HWND filter, UINT low, UINT high) {
  if (filter == kThreadOnly) {
    if (msg.hwnd != nullptr) return false;
  } else if (filter != nullptr && msg.hwnd != filter) {
    return false;
  }
  return InRange(msg.message, low, high);
}

void DiscardLocked(const PostedMessage& posted) {
  if (!posted.destroyRequest && posted.msg.message == WM_DROPFILES)
    FreeDropLocked(reinterpret_cast<HDROP>(posted.msg.wParam));
}

// Runs one message sent to this thread with the lock released.
void ServeOne(StateLock& lock, ThreadQueue& queue) {
  const std::shared_ptr<SentMessage> sent = queue.sent.front();
  queue.sent.pop_front();
  lock.unlock();
  const LRESULT result = CallProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
  lock.lock();
  CompleteLocked(*sent, result);
}

void PostDestroyRequestLocked(WindowObject& window) {
  PostedMessage posted;
  posted.msg.hwnd = window.handle;
  posted.destroyRequest = true;
  window.owner->posted.push_back(posted);
  NotifyLocked(*window.owner);
}

// The longest one wait on the connection lasts before the thread looks
// again: events that another thread's round trip read off the socket wait
// in XCB's queue without making it readable, and a drop's deadline may pass.
constexpr int kLongestPollMs = 100;

bool HasMessageLocked(const ThreadQueue& queue) {
  return !queue.sent.empty() || !queue.posted.empty() || queue.quitPosted;
}

bool g_lossHandled = false;  // guarded by the state lock

void HandleEventLocked(Display* display, XEvent& event) {
  PlatformState& state = State();
  const XAtoms& atoms = Atoms();
  auto windowOf = [&state](::Window xid) -> WindowObject* {
    const auto it = state.byXid.find(xid);
    return it == state.byXid.end() ? nullptr : FindWindowLocked(it->second);
  };
  switch (event.type) {
    case ClientMessage: {
      WindowObject* window = windowOf(event.xclient.window);
      if (window == nullptr) break;
      if (event.xclient.message_type == atoms.wmProtocols && event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == atoms.wmDeleteWindow) {
        PostLocked(*window, WM_CLOSE, 0, 0);
      } else {
        HandleXdndMessageLocked(*window, event.xclient);
      }
      break;
    }
    case SelectionNotify:
      if (WindowObject* window = windowOf(event.xselection.requestor))
        HandleSelectionNotifyLocked(*window, event.xselection);
      break;
    case PropertyNotify:
      if (WindowObject* window = windowOf(event.xproperty.window)) HandlePropertyNotifyLocked(*window, event.xproperty);
      break;
    case SelectionRequest: {
      // The platform owns no selection; refuse, so that the requestor does not wait.
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.display = display;
      reply.xselection.requestor = event.xselectionrequest.requestor;
      reply.xselection.selection = event.xselectionrequest.selection;
      reply.xselection.target = event.xselectionrequest.target;
      reply.xselection.property = None;
      reply.xselection.time = event.xselectionrequest.time;
      XSendEvent(display, reply.xselection.requestor, False, NoEventMask, &reply);
      break;
    }
    case DestroyNotify: {
      // Someone else destroyed our X window: the window goes, on its own thread.
      // Only the server's own notice counts; any client can send a copy.
      if (event.xany.send_event) break;
      const auto it = state.byXid.find(event.xdestroywindow.window);
      if (it == state.byXid.end() || event.xdestroywindow.event != event.xdestroywindow.window) break;
      WindowObject* window = FindWindowLocked(it->second);
      state.byXid.erase(it);
      if (window == nullptr) break;
      window->xid = 0;
      if (!window->destroying) PostDestroyRequestLocked(*window);
      break;
    }
    default: break;
  }
}

}  // namespace

bool PostLocked(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostedMessage posted;
  posted.msg.hwnd = window.handle;
  posted.msg.message = message;
  posted.msg.wParam = wParam;
  posted.msg.lParam = lParam;
  posted.msg.time = TickCount();
  if (window.owner->dead || window.owner->posted.size() >= kMaxPostedMessages) {
    DiscardLocked(posted);
    return false;
  }
  window.owner->posted.push_back(posted);
  NotifyLocked(*window.owner);
  return true;
}

ThreadQueue::~ThreadQueue() {
  if (wakeFd >= 0) close(wakeFd);
}

void NotifyLocked(ThreadQueue& queue) {
  queue.wake.notify_all();
  if (queue.waiting && queue.wakeFd >= 0) {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread.
    (void)!write(queue.wakeFd, &one, sizeof one);
  }
}

void CompleteLocked(SentMessage& sent, LRESULT result) {
  sent.result = result;
  sent.done = true;
  if (sent.sender) sent.sender->wake.notify_all();
}

void ForgetMessagesLocked(WindowObject& window) {
  ThreadQueue& queue = *window.owner;
  for (auto it = queue.sent.begin(); it != queue.sent.end();) {
    if ((*it)->hwnd == window.handle) {
      CompleteLocked(**it, 0);
      it = queue.sent.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = queue.posted.begin(); it != queue.posted.end();) {
    if (it->msg.hwnd == window.handle) {
      DiscardLocked(*it);
      it = queue.posted.erase(it);
    } else {
      ++it;
    }
  }
}

bool PumpXEvents(std::unique_lock<std::mutex>& lock) {
  Display* display = MainDisplayIfOpen();
  if (display == nullptr) return false;
  lock.unlock();
  std::unique_lock<std::mutex> pump(g_pumpLock);
  static XEvent* const events = new XEvent[kEventBatch];  // guarded by g_pumpLock; never freed
  int count = 0;
  bool more = false;
  // A bounded step however fast other clients send (EventReader.h).
  if (!MainDisplayLost()) count = ReadEvents(display, events, kEventBatch, &more);
  lock.lock();
  for (int i = 0; i < count; ++i) HandleEventLocked(display, events[i]);
  if (!MainDisplayLost()) CheckDropDeadlinesLocked();
  if (MainDisplayLost() && !g_lossHandled) {
    // The server is gone, and every window with it.
    g_lossHandled = true;
    for (auto& [hwnd, window] : State().windows)
      if (!window->destroying) PostDestroyRequestLocked(*window);
  }
  return more;
}

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    StateLock lock;
    if (WindowObject* window = FindWindowLocked(hwnd)) proc = window->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace tavrel::platform

using namespace tavrel::platform;

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StateLock lock;
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (hwnd != nullptr && hwnd != kThreadOnly && WindowForCallLocked(hwnd) == nullptr) return FALSE;
  queue->inLoop = true;
  const bool remove = (removeMsg & PM_REMOVE) != 0;
  bool pump = true;
  int batches = 0;
  for (;;) {
    // Sent messages are served before anything else is looked at, also
    // between two batches of X events.
    if (!queue->sent.empty()) {
      ServeOne(lock, *queue);
      continue;
    }
    if (pump) {
      pump = PumpXEvents(lock.held()) && ++batches < kBatchesPerPeek;
      continue;
    }
    bool restart = false;
    for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it) {
      if (it->destroyRequest) {
        const HWND target = it->msg.hwnd;
        queue->posted.erase(it);
        lock.unlock();
        DestroyWindowObject(target);
        lock.lock();
        restart = true;
        break;
      }
      if (!Matches(it->msg, hwnd, filterMin, filterMax)) continue;
      *msg = it->msg;
      if (remove) queue->posted.erase(it);
      return TRUE;
    }
    if (restart) continue;
    if (queue->quitPosted && (hwnd == nullptr || hwnd == kThreadOnly) && InRange(WM_QUIT, filterMin, filterMax)) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(queue->quitCode);
      msg->time = TickCount();
      if (remove) {
        // The thread leaves its loop: nobody may wait on it now.
        queue->quitPosted = false;
        queue->inLoop = false;
        while (!queue->sent.empty()) {
          CompleteLocked(*queue->sent.front(), 0);
          queue->sent.pop_front();
        }
      }
      return TRUE;
    }
    return FALSE;
  }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  // Key messages never reach this platform's queues, so there is nothing to translate.
  (void)msg;
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  {
    StateLock lock;
    if (WindowForCallLocked(msg->hwnd) == nullptr) return 0;
  }
  return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  StateLock lock;
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  queue->quitPosted = true;
  queue->quitCode = exitCode;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StateLock lock;
  const std::shared_ptr<ThreadQueue> self = CurrentQueue();
  WindowObject* window = WindowForCallLocked(hwnd);
  if (window == nullptr) return 0;
  if (window->owner == self) {
    const WNDPROC proc = window->proc;
    lock.unlock();
    return proc(hwnd, msg, wParam, lParam);
  }
  // The owner has left its loop or ended: nobody would serve the message.
  if (window->owner->dead || !window->owner->inLoop) return 0;

  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  window->owner->sent.push_back(sent);
  NotifyLocked(*window->owner);
  while (!sent->done) {
    // Serve what is sent to this thread meanwhile, as Windows does, so that
    // two threads sending to each other do not deadlock.
    if (!self->sent.empty()) {
      ServeOne(lock, *self);
      continue;
    }
    self->wake.wait(lock.held());
  }
  return sent->result;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  (void)handles;
  (void)waitAll;
  (void)wakeMask;
  if (count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const Clock::time_point deadline =
      milliseconds == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(milliseconds);
  StateLock lock;
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (queue->wakeFd < 0) queue->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  for (;;) {
    // What the connection holds already becomes messages first.
    while (!HasMessageLocked(*queue) && PumpXEvents(lock.held())) {
    }
    if (HasMessageLocked(*queue)) return WAIT_OBJECT_0;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return WAIT_TIMEOUT;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    // A broken connection would poll readable for good.
    Display* display = MainDisplayLost() ? nullptr : MainDisplayIfOpen();
    pollfd fds[2] = {{queue->wakeFd, POLLIN, 0}, {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
    queue->waiting = true;
    lock.unlock();
    poll(fds, 2, static_cast<int>(std::min<long long>(left, kLongestPollMs)));
    std::uint64_t drained = 0;
    if (fds[0].revents & POLLIN) (void)!read(fds[0].fd, &drained, sizeof drained);
    lock.lock();
    queue->waiting = false;
  }
}

std::size_t TavrelQueuedSends(HWND hwnd) {
  StateLock lock;
  WindowObject* window = FindWindowLocked(hwnd);
  if (window == nullptr) return 0;
  std::size_t count = 0;
  for (const auto& sent : window->owner->sent) count += sent->hwnd == hwnd ? 1 : 0;
  return count;
}
