#include "screen/PellamGraphicsManager.h"

#include <cstdio>
#include <new>

#include "controls/Attributes.h"
#include "controls/RectControl.h"
#include "gfx/OffscreenPresenter.h"
#include "gfx/Trace.h"

CPellamGraphicsManager::CPellamGraphicsManager() = default;

CPellamGraphicsManager::~CPellamGraphicsManager() = default;

void CPellamGraphicsManager::OnRegist() {
  const std::uintptr_t window = GetAttribute(tov::ATTR_HWND_SHARED);
  if (window == 0 || window == m_window) return;
  StopPresenting();
  m_window = window;
  // The frames have the size of the screen (the client size the program
  // asked for), whatever size the window was given.
  int width = 0;
  int height = 0;
  if (const tov::CRectControl* parent = tov::CRectControl::FromControl(GetParentLink())) {
    width = parent->GetWidth();
    height = parent->GetHeight();
  }
  // The window's client area has the device size of the frame, which the
  // canvas maps the screen's logical pixels onto.
  const HWND hwnd = reinterpret_cast<HWND>(window);
  const int dpi = WindowDpi(hwnd);
  m_presenter =
      kbt::CreateWindowPresenter(hwnd, kbt::Canvas::DeviceEdge(width, dpi), kbt::Canvas::DeviceEdge(height, dpi));
  m_fresh = true;
  if (m_presenter) {
    m_presenter->GetCanvas().SetDpi(dpi);
    m_dpi = dpi;
    m_presenter->SetWake(m_wake);
    return;
  }
  // No way to show frames in this window: keep the frame loop working anyway,
  // and say why the window stays blank.
  std::fputs(
      "kbt: frames are drawn off screen, not shown: the window cannot be presented to (no display, no such "
      "window, or no memory for its frame)\n",
      stderr);
  std::fflush(stderr);
  StartOffscreen(width, height, dpi);
  m_window = window;
}

int CPellamGraphicsManager::WindowDpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi != 0 ? static_cast<int>(dpi) : kbt::Canvas::kLogicalDpi;
}

void CPellamGraphicsManager::StartOffscreen(int width, int height, int dpi) {
  StopPresenting();
  std::unique_ptr<kbt::OffscreenPresenter> offscreen;
  try {
    offscreen = std::make_unique<kbt::OffscreenPresenter>(kbt::Canvas::DeviceEdge(width, dpi),
                                                          kbt::Canvas::DeviceEdge(height, dpi));
  } catch (const std::bad_alloc&) {
    // Without the memory for the frame, frames are drawn into nothing.
    offscreen = std::make_unique<kbt::OffscreenPresenter>(0, 0);
  }
  offscreen->GetCanvas().SetDpi(dpi);
  m_dpi = offscreen->GetCanvas().Dpi();
  m_offscreen = offscreen.get();
  m_presenter = std::move(offscreen);
  m_presenter->SetWake(m_wake);
  m_fresh = true;
}

bool CPellamGraphicsManager::FollowWindowDpi() {
  if (m_window == 0 || m_offscreen != nullptr || !m_presenter) return false;
  const std::uintptr_t window = m_window;
  if (WindowDpi(reinterpret_cast<HWND>(window)) == m_dpi) return false;
  // The window moved to a screen of another scale: a presenter of the new
  // device size, whose first frame is drawn whole.
  m_window = 0;
  OnRegist();
  return true;
}

void CPellamGraphicsManager::SetWake(kbt::FrameWake* wake) {
  m_wake = wake;
  if (m_presenter) m_presenter->SetWake(wake);
}

void CPellamGraphicsManager::SetSurround(std::uint32_t argb) {
  if (m_presenter) m_presenter->SetSurround(argb);
}

bool CPellamGraphicsManager::BeginFrame() {
  if (!m_presenter) return false;
  m_presenter->BeginFrame();
  return true;
}

bool CPellamGraphicsManager::Present() {
  if (!m_presenter || m_lost) return !m_lost;
  return Presented(m_presenter->Present());
}

bool CPellamGraphicsManager::TakeLostFrame() {
  if (!m_presenter) return false;
  const bool lost = m_presenter->TakeLostFrame() || m_fresh;
  m_fresh = false;
  return lost;
}

bool CPellamGraphicsManager::PresentParts(const std::vector<kbt::Rect>& rects) {
  if (!m_presenter || m_lost) return !m_lost;
  return Presented(m_presenter->PresentParts(rects));
}

bool CPellamGraphicsManager::Presented(bool shown) {
  if (!shown) {
    m_lost = true;
  } else {
    if (IsPresentingToWindow()) {
      if (!m_presentedOnce) kbt::TraceEvent("first-frame");
      kbt::TraceEvent("frame");
    }
    m_presentedOnce = true;
  }
  return !m_lost;
}

void CPellamGraphicsManager::TakePointerEvents(std::vector<kbt::PointerEvent>& events) {
  if (!m_presenter) return;
  const std::size_t first = events.size();
  m_presenter->TakePointerEvents(events);
  if (m_dpi == kbt::Canvas::kLogicalDpi) return;
  // The window's device pixels back to the screen's logical ones.
  for (std::size_t i = first; i < events.size(); ++i) {
    kbt::PointerEvent& event = events[i];
    if (event.kind == kbt::PointerEvent::Kind::Shown) continue;
    event.x = kbt::Canvas::LogicalPixel(event.x, m_dpi);
    event.y = kbt::Canvas::LogicalPixel(event.y, m_dpi);
  }
}

void CPellamGraphicsManager::MarkShown(std::uint32_t mark) {
  if (m_presenter && !m_lost) m_presenter->MarkShown(mark);
}

bool CPellamGraphicsManager::QueuePointerEvent(const kbt::PointerEvent& event) {
  if (m_offscreen == nullptr) return false;
  kbt::PointerEvent device = event;
  if (event.kind != kbt::PointerEvent::Kind::Shown) {
    device.x = kbt::Canvas::DeviceEdge(event.x, m_dpi);
    device.y = kbt::Canvas::DeviceEdge(event.y, m_dpi);
  }
  m_offscreen->QueuePointerEvent(device);
  return true;
}

void CPellamGraphicsManager::StopPresenting() {
  m_offscreen = nullptr;
  m_presenter.reset();
  m_window = 0;
  m_dpi = kbt::Canvas::kLogicalDpi;
  m_lost = false;
  m_presentedOnce = false;
}
