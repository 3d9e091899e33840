#include "platform/EventFilter.h"

#include <algorithm>
#include <array>

// XESetWireToEvent and xEvent; after the C++ headers, since it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tavrel::platform {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// Set once by FilterEvents, before any event is read; only read after.
std::array<WireToEvent, LASTEvent> g_convert{};  // Xlib's own converters
EventFilterSpec* g_spec = nullptr;                // never freed: Xlib may convert until exit

// Runs on the thread that reads the connection, inside Xlib with its lock
// held: it looks at nothing but the event, the spec and the queue's length.
Bool Filter(Display* display, XEvent* event, xEvent* wire) {
  const int type = wire->u.u.type & 0x7F;
  if (type >= LASTEvent || g_convert[type] == nullptr || !g_convert[type](display, event, wire)) return False;
  const EventFilterSpec& spec = *g_spec;
  if (event->type == DestroyNotify) return event->xany.send_event ? False : True;
  if (event->type == ClientMessage) {
    const auto& types = spec.clientMessageTypes;
    if (std::find(types.begin(), types.end(), event->xclient.message_type) == types.end()) return False;
  } else if (std::find(spec.eventTypes.begin(), spec.eventTypes.end(), event->type) == spec.eventTypes.end()) {
    return False;
  }
  return XQLength(display) < spec.maxQueued ? True : False;
}

}  // namespace

void FilterEvents(Display* display, const EventFilterSpec& spec) {
  g_spec = new EventFilterSpec(spec);
  // GenericEvent has converters of its own (cookies) and cannot be sent by a client.
  for (int type = KeyPress; type < GenericEvent; ++type) g_convert[type] = XESetWireToEvent(display, type, Filter);
}

}  // namespace tavrel::platform
