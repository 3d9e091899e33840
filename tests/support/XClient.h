#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "tests/support/Png.h"

namespace tavrel::test {

// A connection of the test's own to $DISPLAY, playing the user, the window
// manager or another client: finds windows by caption, reads their geometry,
// asks them to close, moves and clicks the real pointer through XTest, reads
// pixels. X errors on this connection (a window that went meanwhile) make the
// call fail instead of ending the program. Use one object from one thread at
// a time.
class XClient {
 public:
  XClient();
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return m_display != nullptr; }
  Display* display() const { return m_display; }
  Window root() const;
  Atom AtomOf(const char* name);

  // The window's _NET_WM_NAME (UTF-8), or "" when it has none.
  std::string NetWmName(Window window);
  // The window's WM_NAME bytes, or "".
  std::string WmName(Window window);
  // A top-level window whose _NET_WM_NAME is `name` (also below a window
  // manager's frame), or 0.
  Window FindWindowByName(const std::string& name);
  Window WaitForWindowByName(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForName(Window window, const std::string& name,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

  struct Geometry {
    int x = 0;  // on the root window
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
  };
  bool GetGeometry(Window window, Geometry* geometry);
  bool Exists(Window window);
  bool IsMapped(Window window);
  bool WaitForGone(Window window, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Resizes the window as a window manager may, whatever its size hints say.
  bool Resize(Window window, unsigned width, unsigned height);

  // Asks the window to close as a window manager does: a WM_PROTOCOLS client
  // message with WM_DELETE_WINDOW.
  bool SendDeleteWindow(Window window);

  // Real pointer events through XTest; coordinates on the root window, or in
  // the window for MovePointerIn.
  bool MovePointer(int x, int y);
  bool MovePointerIn(Window window, int x, int y);
  bool Press(unsigned button);
  bool Release(unsigned button);
  bool Click(unsigned button = 1);
  // Positive steps turn the wheel up (button 4), negative down (button 5).
  bool Wheel(int steps);

  // The window's pixels (XGetImage), or false when it cannot be read (not viewable).
  bool Capture(Window window, Image* image);
  // Capture, written as a PNG file.
  bool Screenshot(Window window, const std::string& pngPath);

  // Errors seen on this connection so far.
  unsigned long ErrorCount() const;

 private:
  Display* m_display = nullptr;
};

}  // namespace tavrel::test
