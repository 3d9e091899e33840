#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace tavrel::test {

// Another client that floods a window with one event, over a connection and
// a thread of its own: XSendEvent of `event` to `target` (to the window's
// creator when `mask` is 0, else to every client that selected `mask`),
// again and again, until stopped or `limit` events have gone.
class XFlood {
 public:
  XFlood(Window target, const XEvent& event, long mask, std::size_t limit);
  // The same with any request: `sendOne` makes one on the flood's own
  // connection (an XChangeProperty, say).
  XFlood(std::function<void(Display*)> sendOne, std::size_t limit);
  ~XFlood();  // stops
  XFlood(const XFlood&) = delete;
  XFlood& operator=(const XFlood&) = delete;

  void Stop();
  std::size_t sent() const { return m_sent.load(); }
  // It sent all `limit` events (nobody stopped it first).
  bool reachedLimit() const { return m_reachedLimit.load(); }

 private:
  void Run(const std::function<void(Display*)>& sendOne, std::size_t limit);

  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_sent{0};
  std::atomic<bool> m_reachedLimit{false};
  std::thread m_thread;
};

// A ClientMessage of type `type` (interned on `display`) for `window`.
XEvent ClientMessageFor(Display* display, Window window, const char* type);

// Resident memory of this process in bytes (/proc/self/statm).
std::size_t ResidentBytes();

}  // namespace tavrel::test
