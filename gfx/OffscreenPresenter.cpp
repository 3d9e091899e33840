#include "gfx/OffscreenPresenter.h"

namespace kbt {

OffscreenPresenter::OffscreenPresenter(int width, int height) : m_canvas(width, height) {}

bool OffscreenPresenter::Present() {
  ++m_presented;
  return true;
}

void OffscreenPresenter::TakePointerEvents(std::vector<PointerEvent>& events) {
  events.insert(events.end(), m_queued.begin(), m_queued.end());
  m_queued.clear();
}

}  // namespace kbt
