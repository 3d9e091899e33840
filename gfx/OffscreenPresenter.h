#pragma once

#include <cstddef>
#include <vector>

#include "gfx/Presenter.h"

namespace kbt {

// Frames kept in memory: a canvas of its own, Present counts the frames, and
// the pointer events are the ones queued with QueuePointerEvent. For tests
// and benchmarks, which run a screen's frames without a window.
class OffscreenPresenter final : public Presenter {
 public:
  // A canvas of width by height (0 by 0 when either is not positive).
  OffscreenPresenter(int width, int height);

  Canvas& GetCanvas() override { return m_canvas; }
  void BeginFrame() override {}
  // Always true.
  bool Present() override;
  void TakePointerEvents(std::vector<PointerEvent>& events) override;

  // Queues an event for the next TakePointerEvents.
  void QueuePointerEvent(const PointerEvent& event) { m_queued.push_back(event); }
  // How many frames were presented.
  std::size_t PresentCount() const { return m_presented; }

 private:
  Canvas m_canvas;
  std::vector<PointerEvent> m_queued;
  std::size_t m_presented = 0;
};

}  // namespace kbt
