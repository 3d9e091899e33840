// What the graphics library's X11 backend (gfx/x11/) needs of the platform's
// windows. Linux only; the system's own code never includes this.
//
// The platform's main connection creates the windows and selects no pointer
// or key events; a backend opens a connection of its own with
// TavrelX11OpenDisplay(), selects the events it wants on the window of
// TavrelX11WindowOf() and draws there. All functions may be called from any
// thread.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32.h"

// Makes Xlib thread-safe (XInitThreads) and installs the process-wide error
// handlers, once. Call it before any Xlib call of your own; the other
// functions here call it. Never install an X error handler of your own: the
// platform's records each error (see TavrelX11Errors) and never ends the
// process.
void TavrelX11Init();

// The X window id of `hwnd`, or 0 when hwnd is not a live window.
unsigned long TavrelX11WindowOf(HWND hwnd);

// The name of the display that holds the platform's windows (as
// XDisplayString gives it), or null while the platform has no connection
// (no window was created yet, or there is no display).
const char* TavrelX11DisplayName();

// Opens a new connection to the platform's display (to $DISPLAY when the
// platform has none yet) with the platform's error handling: when the server
// goes away the connection is marked lost (TavrelX11ConnectionLost) instead of
// ending the process, and every later Xlib call on it returns at once. Null
// when the display cannot be opened. Close it with TavrelX11CloseDisplay.
Display* TavrelX11OpenDisplay();

// Makes a connection of TavrelX11OpenDisplay keep, of the events it reads,
// only the core events of `types`, extension events and the server's own
// DestroyNotify (never pointer or key events another client sent: they are
// not the user's), and no more than `maxQueued` waiting at a time: the others
// are dropped as they are read, so that no other client can grow the
// connection's queue by sending it events. A PropertyNotify of
// `alwaysKeptProperty` that the server made is kept beyond the bound (None:
// none is). Call it before selecting events. From then on the connection's
// events are read with TavrelX11ReadEvents only: no Xlib call that reads or
// waits for events (XPending, XNextEvent, XIfEvent, ...) may be used on it.
// Of the core events, MotionNotify, ButtonPress, ButtonRelease, Expose,
// PropertyNotify, ClientMessage, Selection* and DestroyNotify are converted.
void TavrelX11KeepOnlyEvents(Display* display, const int* types, int count, int maxQueued,
                             Atom alwaysKeptProperty = None);

// Takes a bounded number of events off a connection set up with
// TavrelX11KeepOnlyEvents (so that a call ends however fast other clients
// send), and moves up to `max` of the kept ones into `events`, oldest first.
// Returns how many; `*more` (when not null) says whether more may be waiting
// already. One thread at a time per connection.
int TavrelX11ReadEvents(Display* display, XEvent* events, int max, bool* more = nullptr);

// XSync for any connection of TavrelX11OpenDisplay: when it returns, the
// errors of every earlier request are recorded (TavrelX11Errors).
void TavrelX11Sync(Display* display);

// Closes a connection of TavrelX11OpenDisplay and forgets its error records.
void TavrelX11CloseDisplay(Display* display);

// The X protocol errors seen so far on one connection.
struct TavrelX11ErrorInfo {
  unsigned long count;        // errors so far
  unsigned long serial;       // serial number of the request that failed last
  unsigned char errorCode;    // of the last error (BadWindow, BadAlloc, ...)
  unsigned char requestCode;  // major opcode of the failed request
  unsigned char minorCode;
  unsigned long resourceId;
};
// The errors recorded for `display`; all zero when there were none. To test a
// request, TavrelX11Sync and compare `count` before and after.
TavrelX11ErrorInfo TavrelX11Errors(Display* display);

// True once the connection `display` is broken (the server went away).
bool TavrelX11ConnectionLost(Display* display);
