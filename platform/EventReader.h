// The events of an X connection, read in bounded steps.
//
// XCB owns the connection's event queue (XSetEventQueueOwner), so no Xlib
// call ever reads events, and an Xlib read cannot last as long as another
// client keeps sending. ReadEvents takes at most kEventsPerPass events off
// XCB's queue a call (XCB reads the socket once whenever that queue is
// empty), turns away what the connection's user never acts on, and converts
// the rest into Xlib's event structures. Pointer and key events that another
// client sent (send_event set) are always turned away: they are not the
// user's. The errors of requests that have no
// reply come the same way; they are recorded (TavrelX11Errors) as the error
// handler records the others.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tavrel::platform {

// What the reader keeps.
struct EventFilterRules {
  // Client messages of other types are turned away.
  std::vector<Atom> clientMessageTypes;
  // Core event types taken besides ClientMessage and DestroyNotify (a
  // synthetic DestroyNotify, send_event set, is always turned away).
  std::vector<int> eventTypes;
  // The most kept events that wait to be taken; further ones are turned
  // away, but for those below.
  int maxQueued = 10000;
  // A PropertyNotify of this property that the server made is kept even
  // beyond maxQueued (None: no such property).
  Atom alwaysKeptProperty = None;
  // A client message of this type whose first datum is `alwaysKeptProtocol`
  // is kept even beyond maxQueued (the window manager's close request).
  Atom alwaysKeptMessageType = None;
  Atom alwaysKeptProtocol = None;
};

// The most events one ReadEvents call takes off the connection.
constexpr int kEventsPerPass = 1024;

// Hands the event queue of `display` to XCB and installs the rules; call it
// before any event of the connection can be read. Any thread.
void FilterEvents(Display* display, const EventFilterRules& rules);
// Forgets the rules and the waiting events of a connection that has been closed.
void ForgetEventFilter(Display* display);

// Takes at most kEventsPerPass events off the connection, keeps those the
// rules let through, and moves up to `max` kept events into `out`, oldest
// first. Returns how many; `*more` (when not null) says whether more may be
// waiting already. Marks the connection lost when it broke. One thread at a
// time per connection.
int ReadEvents(Display* display, XEvent* out, int max, bool* more);

// XSync, then takes in what the round trip brought: when it returns, the
// errors of every earlier request are recorded. The events it brought wait
// for ReadEvents.
void SyncEvents(Display* display);

// Defined with the error handlers (WindowX11.cpp).
void RecordXError(Display* display, const XErrorEvent& error);
void RecordConnectionLost(Display* display);

}  // namespace tavrel::platform
