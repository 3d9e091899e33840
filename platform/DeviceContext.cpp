// Device contexts: GetDC, GetDeviceCaps and ReleaseDC. A device context here
// is a handle naming its window (or the screen) and nothing more.
#include "platform/WindowInternal.h"

using namespace tavrel::platform;

HDC WINAPI GetDC(HWND hwnd) {
  StateLock lock;
  PlatformState& state = lock.state();
  // Null and the desktop handle both mean the screen. Storing null for either lets ReleaseDC,
  // which does the same, accept one for a context obtained with the other.
  if (hwnd == DesktopHandle()) hwnd = nullptr;
  if (hwnd != nullptr && WindowForCallLocked(hwnd) == nullptr) return nullptr;
  if (MainDisplay() == nullptr) {
    SetLastError(kErrorNoDisplay);
    return nullptr;
  }
  HDC dc = reinterpret_cast<HDC>(NewHandleValue());
  state.dcs[dc] = DeviceContext{hwnd};
  return dc;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  StateLock lock;
  PlatformState& state = lock.state();
  Display* display = MainDisplayIfOpen();
  // An unknown context or a closed display answers 0. A known one reports the whole default
  // screen, even when it was obtained for a window.
  if (state.dcs.count(dc) == 0 || display == nullptr) return 0;
  const int screen = DefaultScreen(display);
  switch (index) {
    case HORZRES: return DisplayWidth(display, screen);
    case VERTRES: return DisplayHeight(display, screen);
    default: return 0;
  }
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
  StateLock lock;
  PlatformState& state = lock.state();
  if (hwnd == DesktopHandle()) hwnd = nullptr;
  const auto it = state.dcs.find(dc);
  // A context is released only with the window it was obtained for; a mismatch leaves the entry in
  // place.
  if (it == state.dcs.end() || it->second.hwnd != hwnd) return 0;
  state.dcs.erase(it);
  return 1;
}
