#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/ControlBase.h"
#include "gfx/Canvas.h"
#include "gfx/Presenter.h"

namespace kbt {
class OffscreenPresenter;
}

// The screen's graphics manager: owns the presenter that the screen's frames
// are drawn into and shown by, and through it the window's pointer events.
// A non-visual control; the screen registers it as its child.
//
// Threads: OnRegist (and StartOffscreen) run before the frame thread starts
// or on it; everything else runs on the frame thread, except that the
// destructor runs on the window's thread after the frame thread has ended.
class CPellamGraphicsManager : public tov::CControlBase {
 public:
  CPellamGraphicsManager();
  // Releases the presenter and the window system's resources it holds.
  ~CPellamGraphicsManager() override;
  CPellamGraphicsManager(const CPellamGraphicsManager&) = delete;

  // Sets up the presenter for the window in ATTR_HWND_SHARED, once per
  // window, with frames of the screen's size (the parent's rectangle). With
  // no window it keeps what it has (an off-screen canvas, or nothing). When
  // the window cannot be presented to, frames are drawn into an off-screen
  // canvas of the screen's size and not shown, and a line on stderr says so.
  void OnRegist() override;

  // The window's client area and its canvas have the device size of the
  // screen's logical size at the window's dots an inch (GetDpiForWindow);
  // the canvas maps the logical pixels the controls draw in onto it, and
  // pointer events come back in logical pixels.
  //
  // Draws frames into a canvas of width by height logical pixels in memory
  // instead of a window (tests, benchmarks), at `dpi` (its device size the
  // logical one's at that dpi); replaces any presenter. Without the memory
  // for that canvas, into an empty one. Queued pointer events are given in
  // logical pixels.
  void StartOffscreen(int width, int height, int dpi = kbt::Canvas::kLogicalDpi);
  // When the window's dots an inch changed since its presenter was made (it
  // moved to a screen of another scale), makes the presenter again at the
  // new device size and answers true.
  bool FollowWindowDpi();
  // The canvas the frame is drawn into, or null when there is none. Valid
  // until the presenter is stopped.
  kbt::Canvas* GetCanvas() { return m_presenter ? &m_presenter->GetCanvas() : nullptr; }
  // Waits (bounded) until the canvas may be drawn into; false when there is
  // no canvas.
  bool BeginFrame();
  // Shows the drawn frame. False once frames can no longer be shown (the
  // window or the display went away); true without a presenter. The first
  // frame shown in a window is a "first-frame" trace event.
  bool Present();
  // Shows only the parts `rects` of the drawn frame (see Presenter::PresentParts),
  // otherwise as Present.
  bool PresentParts(const std::vector<kbt::Rect>& rects);
  // Whether what the window shows can no longer be taken for the frames
  // presented (a new presenter, an exposed window; Presenter::TakeLostFrame),
  // so that the next frame must be drawn and shown whole.
  bool TakeLostFrame();
  // Appends the pointer events since the last call, oldest first.
  void TakePointerEvents(std::vector<kbt::PointerEvent>& events);
  // Right after Present: asks the presenter for the moment that frame was
  // shown, which comes among the pointer events (Presenter::MarkShown).
  void MarkShown(std::uint32_t mark);
  // Queues a pointer event for the next frame of an off-screen presenter, as
  // if the pointer had made it now; false (and nothing queued) otherwise.
  bool QueuePointerEvent(const kbt::PointerEvent& event);
  // Releases the presenter (for a window: its own connection, its image and
  // shared memory). Frames after this draw nothing.
  void StopPresenting();
  // The colour the window shows where it is larger than the frame.
  void SetSurround(std::uint32_t argb);
  // Who is woken when something comes for the next frame (Presenter::SetWake),
  // for this presenter and every later one. Before the frame thread starts.
  void SetWake(kbt::FrameWake* wake);

  // Whether frames are being shown in a window.
  bool IsPresentingToWindow() const { return m_presenter != nullptr && m_offscreen == nullptr; }
  // Whether presenting has failed for good.
  bool HasLostPresenter() const { return m_lost; }
  // The off-screen presenter, when frames are drawn off screen; null otherwise.
  kbt::OffscreenPresenter* GetOffscreenPresenter() const { return m_offscreen; }

 private:
  // After a present that answered `shown`: traces it, or notes the loss.
  bool Presented(bool shown);
  // GetDpiForWindow, 96 when it answers nothing.
  static int WindowDpi(HWND window);

  std::unique_ptr<kbt::Presenter> m_presenter;
  kbt::OffscreenPresenter* m_offscreen = nullptr;  // m_presenter, when it is off screen
  std::uintptr_t m_window = 0;                     // the window m_presenter presents to
  int m_dpi = kbt::Canvas::kLogicalDpi;            // m_presenter's canvas's
  kbt::FrameWake* m_wake = nullptr;
  bool m_lost = false;
  bool m_presentedOnce = false;  // by m_presenter; the first one is traced (kbt::TraceEvent)
  bool m_fresh = false;          // m_presenter has shown nothing of the frames yet
};
