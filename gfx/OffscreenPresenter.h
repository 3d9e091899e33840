#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/Presenter.h"

namespace kbt {

// Frames kept in memory: a canvas of its own, Present counts the frames, and
// the pointer events are the ones queued with QueuePointerEvent. Its event
// clock stands still until AdvanceClock moves it. For tests and benchmarks,
// which run a screen's frames without a window.
class OffscreenPresenter final : public Presenter {
 public:
  // A canvas of width by height (0 by 0 when either is not positive).
  OffscreenPresenter(int width, int height);

  Canvas& GetCanvas() override { return m_canvas; }
  void BeginFrame() override {}
  // Always true.
  bool Present() override;
  bool PresentParts(const std::vector<Rect>& rects) override;
  void TakePointerEvents(std::vector<PointerEvent>& events) override;
  // Queues the Shown event, at the clock's time, behind the events queued so far.
  void MarkShown(std::uint32_t mark) override;

  // Queues an event for the next TakePointerEvents, as made now: its time
  // becomes the clock's.
  void QueuePointerEvent(const PointerEvent& event);
  // Moves the event clock on by `milliseconds`.
  void AdvanceClock(std::uint32_t milliseconds) { m_now += milliseconds; }
  std::uint32_t Now() const { return m_now; }
  // How many frames were presented.
  std::size_t PresentCount() const { return m_presented; }
  // How many pixels the presents showed, all together.
  long long PresentedPixels() const { return m_presentedPixels; }

 private:
  Canvas m_canvas;
  std::vector<PointerEvent> m_queued;
  std::size_t m_presented = 0;
  long long m_presentedPixels = 0;
  std::uint32_t m_now = 0;
};

}  // namespace kbt
