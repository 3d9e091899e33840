#include "platform/EventFilter.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>

// XESetWireToEvent and xEvent; after the C++ headers, since it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tavrel::platform {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct Installed {
  EventFilterRules rules;
  std::array<WireToEvent, LASTEvent> convert{};  // Xlib's own converters
};

// A leaf lock: nothing calls Xlib while holding it.
std::mutex g_lock;
auto* g_filters = new std::map<Display*, std::shared_ptr<const Installed>>;  // guarded by g_lock; never freed

// Runs on the thread that reads the connection, inside Xlib with its lock
// held: it looks at nothing but the event, the rules and the queue's length.
Bool Filter(Display* display, XEvent* event, xEvent* wire) {
  std::shared_ptr<const Installed> installed;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_filters->find(display);
    if (it != g_filters->end()) installed = it->second;
  }
  const int type = wire->u.u.type & 0x7F;
  if (!installed || type >= LASTEvent || installed->convert[type] == nullptr ||
      !installed->convert[type](display, event, wire))
    return False;
  const EventFilterRules& rules = installed->rules;
  if (event->type == DestroyNotify) return event->xany.send_event ? False : True;
  if (event->type == PropertyNotify && !event->xany.send_event && rules.alwaysKeptProperty != None &&
      event->xproperty.atom == rules.alwaysKeptProperty)
    return True;
  if (event->type == ClientMessage) {
    const auto& types = rules.clientMessageTypes;
    if (std::find(types.begin(), types.end(), event->xclient.message_type) == types.end()) return False;
  } else if (std::find(rules.eventTypes.begin(), rules.eventTypes.end(), event->type) == rules.eventTypes.end()) {
    return False;
  }
  return XQLength(display) < rules.maxQueued ? True : False;
}

}  // namespace

void FilterEvents(Display* display, const EventFilterRules& rules) {
  auto installed = std::make_shared<Installed>();
  installed->rules = rules;
  // GenericEvent has converters of its own (cookies) and cannot be sent by a client.
  for (int type = KeyPress; type < GenericEvent; ++type)
    installed->convert[type] = XESetWireToEvent(display, type, Filter);
  std::lock_guard<std::mutex> guard(g_lock);
  (*g_filters)[display] = std::move(installed);
}

void ForgetEventFilter(Display* display) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_filters->erase(display);
}

}  // namespace tavrel::platform
