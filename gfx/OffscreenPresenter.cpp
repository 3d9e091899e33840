/*
 * Stands in for a window by counting frames and pixels in memory. Pointer events and shown marks
 * share one queue, stamped from a manual clock, and queuing either calls WakeFrames.
 */
#include "gfx/OffscreenPresenter.h"

#include "gfx/Damage.h"

namespace kbt {

OffscreenPresenter::OffscreenPresenter(int width, int height) : m_canvas(width, height) {}

bool OffscreenPresenter::Present() {
  ++m_presented;
  m_presentedPixels += static_cast<long long>(m_canvas.DeviceWidth()) * m_canvas.DeviceHeight();
  return true;
}

bool OffscreenPresenter::PresentParts(const std::vector<Rect>& rects) {
  ++m_presented;
  // Overlapping rectangles count their shared pixels twice; an empty list still counts as a frame.
  for (const Rect& r : rects) m_presentedPixels += AreaOf(r);
  return true;
}

void OffscreenPresenter::TakePointerEvents(std::vector<PointerEvent>& events) {
  events.insert(events.end(), m_queued.begin(), m_queued.end());
  m_queued.clear();
}

void OffscreenPresenter::MarkShown(std::uint32_t mark) {
  m_queued.push_back(PointerEvent{PointerEvent::Kind::Shown, 0, 0, 0, m_now, mark});
  WakeFrames();
}

void OffscreenPresenter::QueuePointerEvent(const PointerEvent& event) {
  m_queued.push_back(event);
  m_queued.back().time = m_now;
  WakeFrames();
}

}  // namespace kbt
