// What a window tells the window manager, and the frame Windows would draw
// around it.
#pragma once

#include "platform/WindowInternal.h"

namespace tavrel::platform {

// The frame around the client area, in pixels per side.
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The nominal frame of a window of `style`, with a menu bar or not.
Frame NominalFrame(DWORD style, bool menu);

// Sets the new X window's size, WM, class, protocol, machine, pid and Motif
// hints from its style and client rectangle.
void SetWmHints(Display* display, ::Window xid, const WindowObject& window, int x, int y, int width, int height);

}  // namespace tavrel::platform
