#include "gfx/win32/GdiPresenter.h"

#include <cstdint>

namespace kbt {

std::unique_ptr<Presenter> CreateWindowPresenter(HWND window, int width, int height) {
  return GdiPresenter::Create(window, width, height);
}

std::unique_ptr<GdiPresenter> GdiPresenter::Create(HWND window, int width, int height) {
  if (window == nullptr || !IsWindow(window)) return nullptr;
  std::unique_ptr<GdiPresenter> presenter(new GdiPresenter(window));
  if (!presenter->Init(width, height)) return nullptr;
  return presenter;
}

GdiPresenter::GdiPresenter(HWND window) : m_window(window), m_pointer(window) {}

GdiPresenter::~GdiPresenter() {
  if (m_surroundBrush != nullptr) DeleteObject(m_surroundBrush);
  if (m_memoryDc != nullptr) {
    if (m_previousBitmap != nullptr) SelectObject(m_memoryDc, m_previousBitmap);
    DeleteDC(m_memoryDc);
  }
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

bool GdiPresenter::Init(int width, int height) {
  RECT client{};
  if (!GetClientRect(m_window, &client)) return false;
  // The size asked for, not whatever the window has been given.
  m_width = width > 0 ? width : client.right - client.left;
  m_height = height > 0 ? height : client.bottom - client.top;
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

bool GdiPresenter::Present() { return PresentParts({Rect{0, 0, m_width - 1, m_height - 1}}); }

bool GdiPresenter::PresentParts(const std::vector<Rect>& rects) {
  if (m_dead) return false;
  // A cache DC rather than the class's: the window's thread paints with
  // that one. Null once the window is gone.
  HDC windowDc = IsWindow(m_window) ? GetDCEx(m_window, nullptr, DCX_CACHE) : nullptr;
  if (windowDc == nullptr) {
    m_dead = true;
    return false;
  }
  for (const Rect& r : rects) {
    const int left = r.left < 0 ? 0 : r.left;
    const int top = r.top < 0 ? 0 : r.top;
    const int right = r.right >= m_width ? m_width - 1 : r.right;
    const int bottom = r.bottom >= m_height ? m_height - 1 : r.bottom;
    if (right < left || bottom < top) continue;
    BitBlt(windowDc, left, top, right - left + 1, bottom - top + 1, m_memoryDc, left, top, SRCCOPY);
  }
  // Where the window is larger than the frame: the surround, each frame,
  // since the window's thread paints the class background there.
  RECT client{};
  if (m_surroundBrush != nullptr && GetClientRect(m_window, &client)) {
    const RECT right{m_width, 0, client.right, client.bottom};
    const RECT below{0, m_height, m_width, client.bottom};
    if (right.left < right.right && right.top < right.bottom) FillRect(windowDc, &right, m_surroundBrush);
    if (below.left < below.right && below.top < below.bottom) FillRect(windowDc, &below, m_surroundBrush);
  }
  // The next frame draws into the bitmap again: let GDI finish with it first.
  GdiFlush();
  ReleaseDC(m_window, windowDc);
  return true;
}

void GdiPresenter::SetSurround(std::uint32_t argb) {
  const std::uint32_t rgb = argb & 0xFFFFFF;
  if (m_surroundBrush != nullptr && rgb == m_surround) return;
  const HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  if (brush == nullptr) return;
  if (m_surroundBrush != nullptr) DeleteObject(m_surroundBrush);
  m_surroundBrush = brush;
  m_surround = rgb;
}

void GdiPresenter::TakePointerEvents(std::vector<PointerEvent>& events) { m_pointer.Take(events); }

// Input messages carry the tick count of when the system made them, so the
// tick count once the frame is on screen is the moment to compare them
// with. Messages the window's thread has already taken come before the mark
// in the queue; ones made before it but still waiting in the thread's queue
// come after it, with their earlier time.
void GdiPresenter::MarkShown(std::uint32_t mark) {
  if (m_dead) return;
  m_pointer.Mark(PointerEvent{PointerEvent::Kind::Shown, 0, 0, 0, GetTickCount(), mark});
}

}  // namespace kbt
