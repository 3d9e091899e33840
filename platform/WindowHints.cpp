// Window-manager hints and the nominal frame metrics.
#include "platform/WindowHints.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace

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
  enum : long {
    kDecorBorder = 2,
    kDecorResize = 4,
    kDecorTitle = 8,
    kDecorMenu = 16,
    kDecorMinimize = 32,
    kDecorMaximize = 64
  };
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

}  // namespace tavrel::platform

using namespace tavrel::platform;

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
