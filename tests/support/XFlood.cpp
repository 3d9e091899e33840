/*
 * Sends X requests in bursts from a background thread, on a connection opened inside that thread.
 * The event constructor wraps XSendEvent in a callable and hands over to the general one, which
 * starts Run. The caller and the thread share only atomics: Stop raises one and joins, while Run
 * publishes its progress through the others.
 */
#include "tests/support/XFlood.h"

#include <unistd.h>

#include <fstream>

#include "tests/support/XClient.h"

namespace tavrel::test {

XFlood::XFlood(Window target, const XEvent& event, long mask, std::size_t limit)
    : XFlood(
          [target, event, mask](Display* display) {
            // XSendEvent takes a non-const pointer, and the captured event is const inside this
            // lambda.
            XEvent copy = event;
            XSendEvent(display, target, False, mask, &copy);
          },
          limit) {}

XFlood::XFlood(std::function<void(Display*)> sendOne, std::size_t limit)
    : m_thread([this, sendOne = std::move(sendOne), limit] { Run(sendOne, limit); }) {}

XFlood::~XFlood() { Stop(); }

void XFlood::Stop() {
  m_stop = true;
  // Once joined, the thread is no longer joinable, so the destructor may call Stop again after an
  // explicit one.
  if (m_thread.joinable()) m_thread.join();
}

void XFlood::Run(const std::function<void(Display*)>& sendOne, std::size_t limit) {
  XClient client;
  if (!client.ok()) return;
  Display* display = client.display();
  constexpr std::size_t kBurst = 512;
  std::size_t sent = 0;
  while (!m_stop && sent < limit) {
    for (std::size_t i = 0; i < kBurst && sent < limit; ++i, ++sent) sendOne(display);
    XFlush(display);
    // Updated once a burst, so sent() moves in steps: with a limit of 1000 it reads 512, then
    // 1000.
    m_sent = sent;
  }
  // Waits until the server has processed the requests, so reachedLimit() turns true only after
  // that.
  XSync(display, False);
  m_reachedLimit = sent >= limit;
}

XEvent ClientMessageFor(Display* display, Window window, const char* type) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  return event;
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  // The second field of statm counts pages, hence the multiplication.
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace tavrel::test
