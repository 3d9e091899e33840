// Window creation: CreateWindowExA.
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/WindowHints.h"
#include "platform/EventReader.h"
#include "platform/WindowInternal.h"
#include "platform/x11.h"

namespace tavrel::platform {
namespace {

// The default client size for CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// The screen's pixel value for a colour 0xRRGGBB (white when the colour map is full).
unsigned long PixelOf(Display* display, int screen, unsigned long rgb) {
  // White and black come from the screen itself and need no colour map entry.
  if (rgb == 0xFFFFFF) return WhitePixel(display, screen);
  if (rgb == 0) return BlackPixel(display, screen);
  XColor colour{};
  // X channels have 16 bits; multiplying by 257 repeats the byte, so 0xC0 becomes 0xC0C0 and 0xFF
  // becomes the full 0xFFFF.
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  return XAllocColor(display, DefaultColormap(display, screen), &colour) ? colour.pixel : WhitePixel(display, screen);
}

HWND Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace
}  // namespace tavrel::platform

using namespace tavrel::platform;

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  (void)exStyle;
  (void)instance;
  (void)param;
  StateLock lock;
  PlatformState& state = lock.state();

  WindowClass* cls = FindClassLocked(className);
  if (cls == nullptr) return Fail(ERROR_CANNOT_FIND_WND_CLASS);
  // Child windows are not part of this platform: every window is top-level.
  if (style & WS_CHILD) return Fail(ERROR_INVALID_PARAMETER);
  WindowObject* owner = nullptr;
  if (parent != nullptr && parent != DesktopHandle()) {
    owner = WindowForCallLocked(parent);
    if (owner == nullptr) return nullptr;
  }
  Display* display = MainDisplay();
  if (display == nullptr || MainDisplayLost()) return Fail(kErrorNoDisplay);

  const Frame frame = NominalFrame(style, menu != nullptr || cls->hasMenuName);
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth + frame.left + frame.right;
    height = kDefaultHeight + frame.top + frame.bottom;
  }
  // X sizes are 1..32767 and positions 16-bit.
  const int clientWidth = std::clamp(width - frame.left - frame.right, 1, 32767);
  const int clientHeight = std::clamp(height - frame.top - frame.bottom, 1, 32767);
  x = std::clamp(x, -32768, 32767);
  y = std::clamp(y, -32768, 32767);

  auto window = std::make_shared<WindowObject>();
  window->handle = reinterpret_cast<HWND>(NewHandleValue());
  window->owner = CurrentQueue();
  window->className = cls->name;
  window->proc = cls->wc.lpfnWndProc;
  window->style = style;

  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask | CWBitGravity;
  // Structure events tell when someone else destroys the window; property
  // events carry INCR transfers of dropped data.
  attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
  attributes.bit_gravity = NorthWestGravity;
  unsigned long rgb = 0;
  if (BrushColour(cls->wc.hbrBackground, &rgb)) {
    attributes.background_pixel = PixelOf(display, screen, rgb);
    mask |= CWBackPixel;
  } else {
    // No brush: X leaves the contents alone until the window is drawn.
    attributes.background_pixmap = None;
    mask |= CWBackPixmap;
  }
  if (Cursor cursor = CursorForLocked(cls->wc.hCursor); cursor != None) {
    attributes.cursor = cursor;
    mask |= CWCursor;
  }

  const TavrelX11ErrorInfo before = TavrelX11Errors(display);
  const unsigned long firstSerial = NextRequest(display);
  const ::Window xid = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(clientWidth),
                                     static_cast<unsigned>(clientHeight), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, mask, &attributes);
  window->xid = xid;
  SetWmHints(display, xid, *window, x, y, clientWidth, clientHeight);
  if (owner != nullptr && owner->xid != 0) XSetTransientForHint(display, xid, owner->xid);
  SetCaptionLocked(*window, windowName);
  SyncEvents(display);
  const TavrelX11ErrorInfo after = TavrelX11Errors(display);
  if ((after.count != before.count && after.serial >= firstSerial) || xid == 0) {
    if (xid != 0) XDestroyWindow(display, xid);
    XFlush(display);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }

  window->owner->inLoop = true;
  state.windows[window->handle] = window;
  state.byXid[xid] = window->handle;
  ++cls->windows;
  if (style & WS_VISIBLE) {
    XMapWindow(display, xid);
    window->visible = true;
  }
  XFlush(display);
  return window->handle;
}
