// Windows over Xlib: destruction, showing, captions and the desktop. Creation
// is in WindowCreate.cpp, the window manager's hints and the frame metrics in
// WindowHints.cpp, device contexts in DeviceContext.cpp.
#include <X11/Xatom.h>

#include <algorithm>

#include "platform/WindowInternal.h"
#include "unicode/DrawnText.h"

namespace tavrel::platform {
namespace {

// Longest caption handed to X, in bytes; the window keeps the whole text.
constexpr std::size_t kMaxXCaption = 64 * 1024;

}  // namespace

void SetCaptionLocked(WindowObject& window, const char* text) {
  window.caption = text ? text : "";
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || window.xid == 0) return;
  const XAtoms& atoms = Atoms();
  // Valid UTF-8 with nothing a window list or a terminal would act on.
  const std::string utf8 = unicode::VisibleCaption(window.caption, kMaxXCaption);
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const int length = static_cast<int>(utf8.size());
  XChangeProperty(display, window.xid, atoms.wmName, ascii ? XA_STRING : atoms.utf8String, 8, PropModeReplace, bytes,
                  length);
  XChangeProperty(display, window.xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace, bytes, length);
  XFlush(display);
}

void RemoveWindowLocked(HWND hwnd) {
  PlatformState& state = State();
  const auto it = state.windows.find(hwnd);
  if (it == state.windows.end()) return;
  const std::shared_ptr<WindowObject> window = it->second;
  AbandonDragLocked(*window);
  ForgetMessagesLocked(*window);
  if (WindowClass* cls = FindClassLocked(window->className.c_str())) --cls->windows;
  if (window->xid != 0) {
    state.byXid.erase(window->xid);
    if (Display* display = MainDisplayIfOpen()) {
      XDestroyWindow(display, window->xid);
      XFlush(display);
    }
    window->xid = 0;
  }
  state.windows.erase(it);
}

BOOL DestroyWindowObject(HWND hwnd) {
  StateLock lock;
  WindowObject* window = WindowForCallLocked(hwnd);
  if (window == nullptr) {
    if (hwnd == DesktopHandle()) SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Only the window's own thread may destroy it, as on Windows.
  if (window->owner != CurrentQueue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (window->destroying) return TRUE;
  window->destroying = true;
  // Hidden first; the handle stays valid while WM_DESTROY runs.
  Display* display = MainDisplayIfOpen();
  if (display != nullptr && window->xid != 0 && window->visible) {
    XUnmapWindow(display, window->xid);
    XFlush(display);
  }
  window->visible = false;
  lock.unlock();

  CallProcedure(hwnd, WM_DESTROY, 0, 0);

  lock.lock();
  RemoveWindowLocked(hwnd);
  return TRUE;
}

}  // namespace tavrel::platform

using namespace tavrel::platform;

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  switch (msg) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETTEXT: {
      StateLock lock;
      WindowObject* window = FindWindowLocked(hwnd);
      if (window == nullptr) return FALSE;
      SetCaptionLocked(*window, reinterpret_cast<const char*>(lParam));
      return TRUE;
    }
    case WM_DROPFILES: {
      // Nobody took the drop, so nobody will release it.
      StateLock lock;
      FreeDropLocked(reinterpret_cast<HDROP>(wParam));
      return 0;
    }
    default: return 0;
  }
}

BOOL WINAPI DestroyWindow(HWND hwnd) { return DestroyWindowObject(hwnd); }

BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow) {
  StateLock lock;
  WindowObject* window = WindowForCallLocked(hwnd);
  if (window == nullptr) return FALSE;
  const BOOL wasVisible = window->visible ? TRUE : FALSE;
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || window->xid == 0) return wasVisible;
  enum { kShowMinimized = 2, kMinimize = 6, kShowMinNoActive = 7 };
  if (cmdShow == SW_HIDE) {
    XUnmapWindow(display, window->xid);
    window->visible = false;
  } else {
    XMapWindow(display, window->xid);
    if (cmdShow == kShowMinimized || cmdShow == kMinimize || cmdShow == kShowMinNoActive)
      XIconifyWindow(display, window->xid, DefaultScreen(display));
    window->visible = true;
  }
  XFlush(display);
  return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  StateLock lock;
  if (WindowForCallLocked(hwnd) == nullptr) return FALSE;
  // The window paints nothing itself; what was asked of X goes out now.
  if (Display* display = MainDisplayIfOpen()) XFlush(display);
  return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  // As on Windows: WM_SETTEXT, sent, so that another thread's call waits for the owner.
  SetLastError(ERROR_SUCCESS);
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

HWND WINAPI GetDesktopWindow() { return DesktopHandle(); }

UINT WINAPI GetDoubleClickTime() { return 500; }
