// Windows over Xlib: creation, destruction, showing, captions, frame
// metrics, the desktop and device contexts.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/WindowInternal.h"
#include "platform/x11.h"
#include "unicode/Utf8.h"

namespace tavrel::platform {
namespace {

// Nominal frame metrics, as Windows reports them at 96 dpi. The X window is
// the client area alone; these only make the outer-size arithmetic hold.
constexpr int kCaptionHeight = 23;
constexpr int kFixedFrame = 3;  // caption or dialog frame, not sizable
constexpr int kSizeFrame = 8;   // sizable frame, padding included
constexpr int kThinBorder = 1;  // WS_BORDER alone
constexpr int kMenuHeight = 20;
constexpr DWORD kDlgFrame = 0x00400000L;  // WS_DLGFRAME; WS_CAPTION is WS_BORDER | WS_DLGFRAME

// The default client size for CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Longest caption handed to X, in bytes; the window keeps the whole text.
constexpr std::size_t kMaxXCaption = 64 * 1024;

struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

Frame NominalFrame(DWORD style, bool menu) {
  int border = 0;
  if (style & WS_THICKFRAME)
    border = kSizeFrame;
  else if (style & kDlgFrame)
    border = kFixedFrame;
  else if (style & WS_BORDER)
    border = kThinBorder;
  Frame frame{border, border, border, border};
  if ((style & WS_CAPTION) == WS_CAPTION) frame.top += kCaptionHeight;
  if (menu) frame.top += kMenuHeight;
  return frame;
}

// The text as valid UTF-8, for the X properties that must be UTF-8: each
// ill-formed sequence becomes U+FFFD as the drawn text has it. Cut at a
// character boundary once `limit` bytes are reached.
std::string ToUtf8ForX(const std::string& text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit));
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    const char32_t c = unicode::DecodeUtf8Next(p, end);
    if (out.size() + unicode::Utf8Length(c) > limit) break;
    unicode::AppendUtf8(c, out);
  }
  return out;
}

void SetWmHints(Display* display, ::Window xid, const WindowObject& window, int x, int y, int width, int height) {
  const XAtoms& atoms = Atoms();

  XSizeHints* size = XAllocSizeHints();
  if (size != nullptr) {
    size->flags = PPosition | USPosition | PSize | PWinGravity;
    size->x = x;
    size->y = y;
    size->width = width;
    size->height = height;
    // With north-west gravity a window manager puts its frame's outer corner
    // at (x, y), which is where Windows puts the outer corner too.
    size->win_gravity = NorthWestGravity;
    if (!(window.style & WS_THICKFRAME)) {
      size->flags |= PMinSize | PMaxSize;
      size->min_width = size->max_width = width;
      size->min_height = size->max_height = height;
    }
    XSetWMNormalHints(display, xid, size);
    XFree(size);
  }

  XWMHints* wm = XAllocWMHints();
  if (wm != nullptr) {
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XSetWMHints(display, xid, wm);
    XFree(wm);
  }

  // WM_CLASS names the program, as toolkits do: its file name and that name
  // capitalised ("tavrel-explorer", "Tavrel-explorer"), the same on every
  // run, so that window rules, task bars and a desktop entry's
  // StartupWMClass find it. The Win32 class name (often made per run) stays
  // the platform's own.
  XClassHint* classHint = XAllocClassHint();
  if (classHint != nullptr) {
    std::string resourceClass = program_invocation_short_name;
    if (!resourceClass.empty() && resourceClass[0] >= 'a' && resourceClass[0] <= 'z') resourceClass[0] -= 'a' - 'A';
    classHint->res_name = program_invocation_short_name;
    classHint->res_class = resourceClass.data();
    XSetClassHint(display, xid, classHint);
    XFree(classHint);
  }

  Atom protocols[] = {atoms.wmDeleteWindow};
  XSetWMProtocols(display, xid, protocols, 1);

  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) {
    char* list[] = {host};
    XTextProperty text;
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(display, xid, &text);
      XFree(text.value);
    }
  }
  const long pid = getpid();
  XChangeProperty(display, xid, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);

  // What the window manager may offer: the Motif hints follow the style bits.
  enum : long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
  enum : long { kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                kDecorMaximize = 64 };
  const DWORD style = window.style;
  long motif[5] = {1 | 2, kFuncMove, kDecorBorder, 0, 0};
  if (style & WS_THICKFRAME) motif[1] |= kFuncResize, motif[2] |= kDecorResize;
  if (style & WS_MINIMIZEBOX) motif[1] |= kFuncMinimize, motif[2] |= kDecorMinimize;
  if (style & WS_MAXIMIZEBOX) motif[1] |= kFuncMaximize, motif[2] |= kDecorMaximize;
  if (style & WS_SYSMENU) motif[1] |= kFuncClose, motif[2] |= kDecorMenu;
  if ((style & WS_CAPTION) == WS_CAPTION) motif[2] |= kDecorTitle;
  XChangeProperty(display, xid, atoms.motifWmHints, atoms.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
}

// The screen's pixel value for a colour 0xRRGGBB (white when the colour map is full).
unsigned long PixelOf(Display* display, int screen, unsigned long rgb) {
  if (rgb == 0xFFFFFF) return WhitePixel(display, screen);
  if (rgb == 0) return BlackPixel(display, screen);
  XColor colour{};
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

void SetCaptionLocked(WindowObject& window, const char* text) {
  window.caption = text ? text : "";
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || window.xid == 0) return;
  const XAtoms& atoms = Atoms();
  const std::string utf8 = ToUtf8ForX(window.caption, kMaxXCaption);
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const int length = static_cast<int>(utf8.size());
  XChangeProperty(display, window.xid, atoms.wmName, ascii ? XA_STRING : atoms.utf8String, 8, PropModeReplace,
                  bytes, length);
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

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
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
  const ::Window xid = XCreateWindow(display, RootWindow(display, screen), x, y,
                                     static_cast<unsigned>(clientWidth), static_cast<unsigned>(clientHeight), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
  window->xid = xid;
  SetWmHints(display, xid, *window, x, y, clientWidth, clientHeight);
  if (owner != nullptr && owner->xid != 0) XSetTransientForHint(display, xid, owner->xid);
  SetCaptionLocked(*window, windowName);
  XSync(display, False);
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

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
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
    default:
      return 0;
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

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Frame frame = NominalFrame(style, menu != FALSE);
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
  return TRUE;
}

HWND WINAPI GetDesktopWindow() { return DesktopHandle(); }

UINT WINAPI GetDoubleClickTime() { return 500; }

HDC WINAPI GetDC(HWND hwnd) {
  StateLock lock;
  PlatformState& state = lock.state();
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
  if (state.dcs.count(dc) == 0 || display == nullptr) return 0;
  const int screen = DefaultScreen(display);
  switch (index) {
    case HORZRES:
      return DisplayWidth(display, screen);
    case VERTRES:
      return DisplayHeight(display, screen);
    default:
      return 0;
  }
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
  StateLock lock;
  PlatformState& state = lock.state();
  if (hwnd == DesktopHandle()) hwnd = nullptr;
  const auto it = state.dcs.find(dc);
  if (it == state.dcs.end() || it->second.hwnd != hwnd) return 0;
  state.dcs.erase(it);
  return 1;
}
