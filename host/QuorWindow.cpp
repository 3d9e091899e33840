/*
 * Sizes and centres one top-level window, has the base class create it and pump its messages, and
 * routes them to member handlers. Run passes a filled window class to CreateAndRun, which calls
 * back into AfterCreate and MessageLoop here. AfterCreate enters the object in g_quorWindowMap;
 * from then on StaticWindowProc finds it by handle and WindowProc looks the message up in
 * m_handlers. An agreed close runs from OnWmClose through OnWmDestroy to the quit message that
 * ends the loop.
 */
#include "host/QuorWindow.h"

#include "host/GetScreenSize.h"
#include "host/QueryDropFiles.h"

CQuorHwndMap<CQuorWindow*> g_quorWindowMap;

namespace {
// A centred window sits this far above the screen's centre (logical pixels).
constexpr int kAboveCentre = 16;
constexpr int kLogicalDpi = 96;

// Logical pixels at `dpi`, rounded to the nearest (halves up), as the
// graphics library maps them.
int ToDevice(int logical, UINT dpi) {
  if (dpi == 0) dpi = kLogicalDpi;
  // Adding 48 before the division does the rounding: 1 at 144 dpi gives (144 + 48) / 96 = 2. The
  // product is formed in long long so that it cannot overflow an int.
  return static_cast<int>((static_cast<long long>(logical) * dpi + kLogicalDpi / 2) / kLogicalDpi);
}
}  // namespace

CQuorWindow::CQuorWindow() {
  m_handlers[WM_CLOSE] = &CQuorWindow::OnWmClose;
  m_handlers[WM_DESTROY] = &CQuorWindow::OnWmDestroy;
#if defined(_WIN32)
  m_handlers[WM_DPICHANGED] = &CQuorWindow::OnWmDpiChanged;
#endif
}

CQuorWindow::~CQuorWindow() { m_handlers.clear(); }

int CQuorWindow::Run(const char* title, const char* className, std::int32_t width, std::int32_t height, std::int32_t x,
                     std::int32_t y, DWORD style, int showCmd, HINSTANCE instance, HICON icon, HCURSOR cursor,
                     HBRUSH background, const char* menuName, HICON smallIcon, HMENU menu, HWND parent, LPVOID param) {
  WNDCLASSEXA wc{};
  if (instance == nullptr) instance = GetModuleHandleA(nullptr);
  if (icon == nullptr) icon = LoadIconA(nullptr, IDI_APPLICATION);
  if (cursor == nullptr) cursor = LoadCursorA(nullptr, IDC_ARROW);
  if (background == nullptr) background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));

  // Kept unscaled because AfterCreate may scale again for the window's own monitor; starting from
  // the device size would apply two scales.
  m_logicalWidth = width;
  m_logicalHeight = height;
  const UINT dpi = GetDpiForSystem();
  if (width > 0) width = ToDevice(width, dpi);
  if (height > 0) height = ToDevice(height, dpi);

  int screenWidth = 0;
  int screenHeight = 0;
  const bool haveScreen = GetScreenSize(&screenWidth, &screenHeight);
  // The centring uses the client size, and the result is the outer corner.
  if (x == kWindowCentred) x = haveScreen ? screenWidth / 2 - width / 2 : 0;
  // On a screen 1080 pixels high at 96 dpi, a height of 480 gives 540 - 240 - 16 = 284.
  if (y == kWindowCentred) y = haveScreen ? screenHeight / 2 - height / 2 - ToDevice(kAboveCentre, dpi) : 0;

  wc.cbSize = sizeof(WNDCLASSEXA);
  wc.style = CS_CLASSDC;
  wc.lpfnWndProc = &CQuorWindow::StaticWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszMenuName = menuName;
  wc.lpszClassName = className;
  wc.hIconSm = smallIcon;

  m_loopEnded = 0;
  return CreateAndRun(wc, title, x, y, width, height, style, showCmd, menu, parent, param);
}

void CQuorWindow::SetMessageHandler(UINT msg, MessageHandler handler) { m_handlers[msg] = handler; }

// Before creation m_hWnd is null, so only the flag and the handler are set; AfterCreate calls this
// again once there is a handle.
void CQuorWindow::EnableDropFiles() {
  m_dropAccept = 1;
  if (m_hWnd != nullptr) DragAcceptFiles(m_hWnd, TRUE);
  m_handlers[WM_DROPFILES] = &CQuorWindow::OnWmDropFiles;
}

void CQuorWindow::DisableDropFiles() {
  m_dropAccept = 0;
  if (m_hWnd != nullptr) DragAcceptFiles(m_hWnd, FALSE);
}

// Messages sent while CreateWindowExA is still running come before AfterCreate has made the map
// entry, so they get default processing and bypass the handler table.
LRESULT CALLBACK CQuorWindow::StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (CQuorWindow* window = g_quorWindowMap.Find(hwnd)) return window->WindowProc(hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CQuorWindow::MessageLoop() {
  CQuorWindowDetailEx::MessageLoop();
  m_loopEnded = 1;
}

bool CQuorWindow::AfterCreate() {
  g_quorWindowMap[m_hWnd] = this;
#if defined(_WIN32)
  // Made on a monitor of another scale than the system's: the client area
  // takes that monitor's device size.
  const UINT dpi = GetDpiForWindow(m_hWnd);
  RECT client{};
  RECT outer{};
  if (dpi != 0 && dpi != GetDpiForSystem() && m_logicalWidth > 0 && m_logicalHeight > 0 &&
      GetClientRect(m_hWnd, &client) && GetWindowRect(m_hWnd, &outer)) {
    // What the frame adds around the client area: outer width 656 less client width 640 is 16, so
    // 640 logical pixels at 144 dpi need 960 + 16 = 976.
    const int frameWidth = (outer.right - outer.left) - (client.right - client.left);
    const int frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(m_hWnd, nullptr, 0, 0, ToDevice(m_logicalWidth, dpi) + frameWidth,
                 ToDevice(m_logicalHeight, dpi) + frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
#endif
  if (m_dropAccept) EnableDropFiles();
  OnCreated();
  return true;
}

// A table entry replaces the default processing; a handler that still wants it must call
// DefWindowProcA itself, as OnWmClose does.
LRESULT CQuorWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto it = m_handlers.find(msg);
  if (it != m_handlers.end()) return (this->*(it->second))(hwnd, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CQuorWindow::OnCreated() {}

bool CQuorWindow::CanClose() { return true; }

bool CQuorWindow::OnDropFiles(const std::list<std::string>&) { return false; }

LRESULT CQuorWindow::OnWmClose(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Skipping DefWindowProcA is what keeps the window open.
  if (!CanClose()) return 0;
  return DefWindowProcA(hwnd, WM_CLOSE, wParam, lParam);
}

LRESULT CQuorWindow::OnWmDestroy(HWND, WPARAM, LPARAM) {
  // Without this the loop would go on idling after the window is gone, and Run would not return.
  PostQuitMessage(0);
  return 0;
}

#if defined(_WIN32)
LRESULT CQuorWindow::OnWmDpiChanged(HWND hwnd, WPARAM, LPARAM lParam) {
  const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
  if (suggested != nullptr)
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}
#endif

LRESULT CQuorWindow::OnWmDropFiles(HWND, WPARAM wParam, LPARAM) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  std::list<std::string> files;
  // A result of -1 skips the hook just as 0 does, so paths gathered before the failure are
  // discarded.
  if (QueryDropFiles(drop, files) >= 1) OnDropFiles(files);
  // The receiver of WM_DROPFILES owns the drop; without this every drop leaks.
  DragFinish(drop);
  return 0;
}
