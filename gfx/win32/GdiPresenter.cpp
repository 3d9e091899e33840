#include "gfx/win32/GdiPresenter.h"

#include <cstdint>

namespace kbt {

std::unique_ptr<Presenter> CreateWindowPresenter(HWND window) { return GdiPresenter::Create(window); }

std::unique_ptr<GdiPresenter> GdiPresenter::Create(HWND window) {
  if (window == nullptr || !IsWindow(window)) return nullptr;
  std::unique_ptr<GdiPresenter> presenter(new GdiPresenter(window));
  if (!presenter->Init()) return nullptr;
  return presenter;
}

GdiPresenter::GdiPresenter(HWND window) : m_window(window), m_pointer(window) {}

GdiPresenter::~GdiPresenter() {
  if (m_abandoned) return;
  if (m_memoryDc != nullptr) {
    if (m_previousBitmap != nullptr) SelectObject(m_memoryDc, m_previousBitmap);
    DeleteDC(m_memoryDc);
  }
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

void GdiPresenter::Abandon() { m_abandoned = true; }

bool GdiPresenter::Init() {
  RECT client{};
  if (!GetClientRect(m_window, &client)) return false;
  m_width = client.right - client.left;
  m_height = client.bottom - client.top;
  if (m_width <= 0 || m_height <= 0) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = m_width;
  info.bmiHeader.biHeight = -m_height;  // negative: rows top-down, as the canvas has them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (m_bitmap == nullptr || bits == nullptr) return false;
  m_memoryDc = CreateCompatibleDC(nullptr);
  if (m_memoryDc == nullptr) return false;
  m_previousBitmap = SelectObject(m_memoryDc, m_bitmap);
  if (m_previousBitmap == nullptr || m_previousBitmap == HGDI_ERROR) {
    m_previousBitmap = nullptr;
    return false;
  }
  m_canvas.Wrap(static_cast<std::uint32_t*>(bits), m_width, m_height, m_width);
  m_canvas.Clear(0);
  return true;
}

bool GdiPresenter::Present() {
  if (m_dead) return false;
  // A cache DC rather than the class's: the window's thread paints with
  // that one. Null once the window is gone.
  HDC windowDc = IsWindow(m_window) ? GetDCEx(m_window, nullptr, DCX_CACHE) : nullptr;
  if (windowDc == nullptr) {
    m_dead = true;
    return false;
  }
  BitBlt(windowDc, 0, 0, m_width, m_height, m_memoryDc, 0, 0, SRCCOPY);
  // The next frame draws into the bitmap again: let GDI finish with it first.
  GdiFlush();
  ReleaseDC(m_window, windowDc);
  return true;
}

void GdiPresenter::TakePointerEvents(std::vector<PointerEvent>& events) { m_pointer.Take(events); }

}  // namespace kbt
