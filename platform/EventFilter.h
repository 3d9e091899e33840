// A filter on the events of one X connection, applied as Xlib reads them.
//
// Xlib converts each event as it takes it off the socket and queues it only
// when the converter agrees; it reads whatever the server has sent in one go,
// so the queue would grow with whatever another client sends. The filter
// turns away, before they take any memory, the events that the connection's
// user never acts on, and once `maxQueued` events wait, every further event
// but the server's own DestroyNotify.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tavrel::platform {

struct EventFilterSpec {
  // Client messages of other types are turned away.
  std::vector<Atom> clientMessageTypes;
  // Event types taken besides ClientMessage and DestroyNotify (a synthetic
  // DestroyNotify, send_event set, is always turned away).
  std::vector<int> eventTypes;
  int maxQueued = 10000;
};

// Installs the filter on `display` (one connection per process); call it
// once, before any event of the connection is read.
void FilterEvents(Display* display, const EventFilterSpec& spec);

}  // namespace tavrel::platform
