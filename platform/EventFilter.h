// A filter on the events of an X connection, applied as Xlib reads them.
//
// Xlib converts each event as it takes it off the socket and queues it only
// when the converter agrees; it reads whatever the server has sent in one go,
// so the queue would grow with whatever another client sends. The filter
// turns away, before they take any memory, the events that the connection's
// user never acts on, and once `maxQueued` events wait, every further event
// but the server's own DestroyNotify (and PropertyNotify of one property,
// when asked). Extension events pass untouched.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tavrel::platform {

// What the filter lets through.
struct EventFilterRules {
  // Client messages of other types are turned away.
  std::vector<Atom> clientMessageTypes;
  // Core event types taken besides ClientMessage and DestroyNotify (a
  // synthetic DestroyNotify, send_event set, is always turned away).
  std::vector<int> eventTypes;
  int maxQueued = 10000;
  // A PropertyNotify of this property that the server made is kept even
  // beyond maxQueued (None: no such property).
  Atom alwaysKeptProperty = None;
};

// Installs the filter on `display`; call it before any event of the
// connection is read. Any thread.
void FilterEvents(Display* display, const EventFilterRules& rules);
// Forgets the filter of a connection that has been closed.
void ForgetEventFilter(Display* display);

}  // namespace tavrel::platform
