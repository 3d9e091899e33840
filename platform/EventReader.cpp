#include "platform/EventReader.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace tavrel::platform {
namespace {

struct Reader {
  EventFilterRules rules;
  std::mutex lock;  // guards the two below; a leaf lock
  std::deque<XEvent> waiting;
  unsigned long lastSerial = 0;  // the widest serial read so far
};

std::mutex g_lock;                                                  // guards g_readers; a leaf lock
auto* g_readers = new std::map<Display*, std::shared_ptr<Reader>>;  // never freed

std::shared_ptr<Reader> ReaderOf(Display* display) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = g_readers->find(display);
  return it == g_readers->end() ? nullptr : it->second;
}

// XCB's events carry the low 32 bits of the request serial; Xlib's serials
// are wider. Serials only grow, so a wrap of the low bits since the last
// event read means the next 2^32 (lock held).
unsigned long WidenSerial(Reader& reader, std::uint32_t low) {
  const std::uint32_t last = static_cast<std::uint32_t>(reader.lastSerial);
  unsigned long serial = (reader.lastSerial & ~static_cast<unsigned long>(0xFFFFFFFFu)) | low;
  if (low < last && last - low > 0x80000000u) serial += static_cast<unsigned long>(1) << 32;
  if (serial > reader.lastSerial) reader.lastSerial = serial;
  return serial;
}

void RecordError(Display* display, Reader& reader, const xcb_generic_error_t& wire) {
  XErrorEvent error{};
  error.type = 0;
  error.display = display;
  error.resourceid = wire.resource_id;
  error.serial = WidenSerial(reader, wire.full_sequence);
  error.error_code = wire.error_code;
  error.request_code = wire.major_code;
  error.minor_code = static_cast<unsigned char>(wire.minor_code);
  RecordXError(display, error);
}

long Datum32(std::uint32_t value) { return static_cast<long>(static_cast<std::int32_t>(value)); }

// Pointer motion and button events have the same fields in both libraries'
// structures, but for what the detail means.
template <typename From, typename To>
void CopyPointer(const From& from, To& to) {
  to.window = from.event;
  to.root = from.root;
  to.subwindow = from.child;
  to.time = from.time;
  to.x = from.event_x;
  to.y = from.event_y;
  to.x_root = from.root_x;
  to.y_root = from.root_y;
  to.state = from.state;
  to.same_screen = from.same_screen;
}

// Converts the core events a reader may keep into Xlib's structures (and,
// for an extension event, its type alone). False for what is not converted.
bool Convert(Display* display, Reader& reader, const xcb_generic_event_t& wire, XEvent& event) {
  event = XEvent{};
  const int type = wire.response_type & 0x7F;
  event.xany.type = type;
  event.xany.serial = WidenSerial(reader, wire.full_sequence);
  event.xany.send_event = (wire.response_type & 0x80) != 0;
  event.xany.display = display;
  switch (type) {
    case XCB_CLIENT_MESSAGE: {
      const auto& from = reinterpret_cast<const xcb_client_message_event_t&>(wire);
      XClientMessageEvent& to = event.xclient;
      to.window = from.window;
      to.message_type = from.type;
      to.format = from.format;
      if (from.format == 8) {
        std::copy(std::begin(from.data.data8), std::end(from.data.data8), to.data.b);
      } else if (from.format == 16) {
        for (int i = 0; i < 10; ++i) to.data.s[i] = static_cast<short>(from.data.data16[i]);
      } else {
        for (int i = 0; i < 5; ++i) to.data.l[i] = Datum32(from.data.data32[i]);
      }
      return true;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& from = reinterpret_cast<const xcb_property_notify_event_t&>(wire);
      event.xproperty.window = from.window;
      event.xproperty.atom = from.atom;
      event.xproperty.time = from.time;
      event.xproperty.state = from.state;
      return true;
    }
    case XCB_SELECTION_NOTIFY: {
      const auto& from = reinterpret_cast<const xcb_selection_notify_event_t&>(wire);
      event.xselection.requestor = from.requestor;
      event.xselection.selection = from.selection;
      event.xselection.target = from.target;
      event.xselection.property = from.property;
      event.xselection.time = from.time;
      return true;
    }
    case XCB_SELECTION_REQUEST: {
      const auto& from = reinterpret_cast<const xcb_selection_request_event_t&>(wire);
      event.xselectionrequest.owner = from.owner;
      event.xselectionrequest.requestor = from.requestor;
      event.xselectionrequest.selection = from.selection;
      event.xselectionrequest.target = from.target;
      event.xselectionrequest.property = from.property;
      event.xselectionrequest.time = from.time;
      return true;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto& from = reinterpret_cast<const xcb_destroy_notify_event_t&>(wire);
      event.xdestroywindow.event = from.event;
      event.xdestroywindow.window = from.window;
      return true;
    }
    case XCB_EXPOSE: {
      const auto& from = reinterpret_cast<const xcb_expose_event_t&>(wire);
      event.xexpose.window = from.window;
      event.xexpose.x = from.x;
      event.xexpose.y = from.y;
      event.xexpose.width = from.width;
      event.xexpose.height = from.height;
      event.xexpose.count = from.count;
      return true;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& from = reinterpret_cast<const xcb_motion_notify_event_t&>(wire);
      CopyPointer(from, event.xmotion);
      event.xmotion.is_hint = static_cast<char>(from.detail);
      return true;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto& from = reinterpret_cast<const xcb_button_press_event_t&>(wire);
      CopyPointer(from, event.xbutton);
      event.xbutton.button = from.detail;
      return true;
    }
    default:
      // An extension's event (the shared-memory put's completion): its type
      // is all its readers look at. GenericEvent is never selected.
      return type >= LASTEvent;
  }
}

template <typename T>
bool Contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Whether `event`, of a type the rules keep, is kept while `waiting` events
// wait: within the bound, or beyond it as one that must never be lost.
bool Fits(const EventFilterRules& rules, const XEvent& event, std::size_t waiting) {
  const bool synthetic = event.xany.send_event != 0;
  switch (event.type) {
    case DestroyNotify: return !synthetic;
    case PropertyNotify:
      if (!synthetic && rules.alwaysKeptProperty != None && event.xproperty.atom == rules.alwaysKeptProperty)
        return true;
      break;
    case ClientMessage:
      if (rules.alwaysKeptMessageType != None && event.xclient.message_type == rules.alwaysKeptMessageType &&
          event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == rules.alwaysKeptProtocol)
        return true;
      break;
    default: break;
  }
  return waiting < static_cast<std::size_t>(rules.maxQueued);
}

// Filters and converts one event or error that XCB gave.
void Take(Reader& reader, Display* display, const xcb_generic_event_t& wire) {
  std::lock_guard<std::mutex> guard(reader.lock);
  if (wire.response_type == 0) {
    RecordError(display, reader, reinterpret_cast<const xcb_generic_error_t&>(wire));
    return;
  }
  // What the reader turns away costs no conversion: events of types it does
  // not keep, and pointer and key events that another client sent (the
  // server's own, the window manager's and XTest's never have send_event
  // set), which must not act as the user.
  const int type = wire.response_type & 0x7F;
  const bool synthetic = (wire.response_type & 0x80) != 0;
  if (synthetic && type >= KeyPress && type <= MotionNotify) return;
  if (type == ClientMessage) {
    const Atom messageType = reinterpret_cast<const xcb_client_message_event_t&>(wire).type;
    if (!Contains(reader.rules.clientMessageTypes, messageType)) return;
  } else if (type < LASTEvent && type != DestroyNotify && !Contains(reader.rules.eventTypes, type)) {
    return;
  }
  XEvent event;
  if (!Convert(display, reader, wire, event)) return;
  if (Fits(reader.rules, event, reader.waiting.size())) reader.waiting.push_back(event);
}

}  // namespace

void FilterEvents(Display* display, const EventFilterRules& rules) {
  auto reader = std::make_shared<Reader>();
  reader->rules = rules;
  XSetEventQueueOwner(display, XCBOwnsEventQueue);
  std::lock_guard<std::mutex> guard(g_lock);
  (*g_readers)[display] = std::move(reader);
}

void ForgetEventFilter(Display* display) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_readers->erase(display);
}

int ReadEvents(Display* display, XEvent* out, int max, bool* more) {
  const std::shared_ptr<Reader> reader = ReaderOf(display);
  if (more != nullptr) *more = false;
  if (!reader) return 0;
  xcb_connection_t* connection = XGetXCBConnection(display);
  int taken = 0;
  for (; taken < kEventsPerPass; ++taken) {
    xcb_generic_event_t* wire = xcb_poll_for_event(connection);
    if (wire == nullptr) break;
    Take(*reader, display, *wire);
    std::free(wire);
  }
  if (xcb_connection_has_error(connection)) RecordConnectionLost(display);
  std::lock_guard<std::mutex> guard(reader->lock);
  const int count = static_cast<int>(std::min<std::size_t>(reader->waiting.size(), static_cast<std::size_t>(max)));
  std::copy_n(reader->waiting.begin(), count, out);
  reader->waiting.erase(reader->waiting.begin(), reader->waiting.begin() + count);
  if (more != nullptr) *more = taken == kEventsPerPass || !reader->waiting.empty();
  return count;
}

void SyncEvents(Display* display) {
  XSync(display, False);
  // Without a reader Xlib owns the queue and has seen the errors itself.
  const std::shared_ptr<Reader> reader = ReaderOf(display);
  if (!reader) return;
  xcb_connection_t* connection = XGetXCBConnection(display);
  // Only what has been read already, which holds every answer up to the
  // round trip's; the bound keeps another thread's reads meanwhile from
  // holding this one.
  for (int taken = 0; taken < 64 * kEventsPerPass; ++taken) {
    xcb_generic_event_t* wire = xcb_poll_for_queued_event(connection);
    if (wire == nullptr) break;
    Take(*reader, display, *wire);
    std::free(wire);
  }
  if (xcb_connection_has_error(connection)) RecordConnectionLost(display);
}

}  // namespace tavrel::platform
