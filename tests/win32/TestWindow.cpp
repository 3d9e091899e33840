/*
 * Gives a test a real window to draw on and read back. The constructor registers a class, creates
 * the window and pumps its first messages; the destructor undoes this in reverse, since a class
 * can't be unregistered while a window of it exists.
 */
#include "tests/win32/TestWindow.h"

#include <atomic>

namespace tavrel::test {

namespace {
std::atomic<int> g_classes{0};
}  // namespace

TestWindow::TestWindow(int width, int height)
    : m_class("TavrelTestWindow" + std::to_string(GetCurrentThreadId()) + "_" + std::to_string(g_classes++)) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = m_class.c_str();
  // On failure here or below, m_hwnd stays null, which hwnd() shows.
  if (RegisterClassExA(&wc) == 0) return;
  RECT rect{0, 0, width, height};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRect(&rect, style, FALSE);
  // AdjustWindowRect moves left and top below zero, so the outer size is a difference.
  m_hwnd = CreateWindowExA(0, m_class.c_str(), "test window", style, 40, 40, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (m_hwnd == nullptr) return;
  ShowWindow(m_hwnd, SW_SHOW);
  UpdateWindow(m_hwnd);
  Pump();
}

TestWindow::~TestWindow() {
  Destroy();
  UnregisterClassA(m_class.c_str(), GetModuleHandleA(nullptr));
}

void TestWindow::Destroy() {
  if (m_hwnd == nullptr) return;
  DestroyWindow(m_hwnd);
  // Makes a second call, such as the destructor's, return early.
  m_hwnd = nullptr;
  Pump();
}

void TestWindow::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::uint32_t TestWindow::PixelAt(int x, int y) const {
  HDC dc = GetDC(m_hwnd);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(m_hwnd, dc);
  // COLORREF keeps red in the low byte, so 0x00112233 becomes 0x332211; a failed read
  // (CLR_INVALID) comes out as 0xFFFFFF, like white.
  return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

}  // namespace tavrel::test
