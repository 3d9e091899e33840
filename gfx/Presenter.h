#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/FrameWake.h"
#include "gfx/Rect.h"
#include "platform/win32.h"

namespace kbt {

// A pointer event in the window's client coordinates, as a presenter reads it.
struct PointerEvent {
  // Shown is no pointer event: it answers MarkShown (see Presenter) among them.
  enum class Kind : std::uint8_t { Motion, Press, Release, Shown };
  Kind kind = Kind::Motion;
  // For Press and Release: 1 left, 2 middle, 3 right, 4 wheel up (towards
  // the start), 5 wheel down, 8 back (the side button), 9 forward; 0 for
  // Motion and Shown.
  std::uint8_t button = 0;
  int x = 0;
  int y = 0;
  // When the event was made, in milliseconds on the presenter's event clock
  // (the window system's input time; it wraps around after 2^32 ms); for
  // Shown, when the marked frame was shown.
  std::uint32_t time = 0;
  // For Shown: the number given to MarkShown; 0 otherwise.
  std::uint32_t mark = 0;

  bool operator==(const PointerEvent&) const = default;
};

// Whether event clock time `a` is earlier than `b`, for times less than
// 2^31 ms (24 days) apart.
inline bool EarlierThan(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

// Where the frames of a screen go: one canvas of the size the program asked
// for its window's client area to draw into, shown by Present, and the pointer events of that window. The
// platform backends implement it (gfx/x11/); OffscreenPresenter keeps frames
// in memory, for tests and benchmarks.
//
// Threads: made on one thread (the window's, while the screen registers its
// graphics manager), then used by the frame thread alone; never by two
// threads at a time.
class Presenter {
 public:
  virtual ~Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The frame's canvas; the same object (and memory) for the presenter's
  // whole life.
  virtual Canvas& GetCanvas() = 0;
  // Waits until the canvas may be drawn into again (the system has taken the
  // previous frame's pixels), for a bounded time.
  virtual void BeginFrame() = 0;
  // Shows the canvas in the window. False once frames can no longer be shown
  // (the window or the connection is gone); it stays false from then on.
  virtual bool Present() = 0;
  // Shows only the parts `rects` of the canvas (within it, not overlapping);
  // the rest of the window keeps what the frames before showed there. As
  // Present otherwise; this one shows the whole canvas.
  virtual bool PresentParts(const std::vector<Rect>& rects) {
    (void)rects;
    return Present();
  }
  // Whether the window has lost what the frames showed since the last call
  // (uncovered, resized, or the canvas's memory made again), so that the
  // next frame must be drawn and shown whole. Never blocks.
  virtual bool TakeLostFrame() { return false; }
  // Appends the pointer events that arrived since the last call, oldest
  // first, to `events`. Never blocks.
  virtual void TakePointerEvents(std::vector<PointerEvent>& events) = 0;
  // The colour the window shows where it is larger than the canvas (a
  // window manager may make it so); the alpha is ignored. The first call and
  // each change take effect.
  virtual void SetSurround(std::uint32_t argb) { (void)argb; }
  // Right after a Present: asks when that frame was shown, on the clock of
  // the events' time. The answer comes later among the pointer events, as
  // one Shown event with this time and `mark`; every event made before that
  // moment comes before it or carries an earlier time, so that a reader can
  // tell what was made while the frame was on screen. The answer is never
  // dropped, whatever else a bound on the queue drops.
  virtual void MarkShown(std::uint32_t mark) = 0;
  // Who is woken whenever something comes for the next frame to take (a
  // pointer event, a Shown answer, a lost frame, the window gone); none
  // (null) by default. `wake` outlives the presenter. Any thread.
  virtual void SetWake(FrameWake* wake) { m_wake.store(wake); }

 protected:
  Presenter() = default;
  // Wakes whoever SetWake named, if anyone. Any thread.
  void WakeFrames() const {
    if (FrameWake* wake = m_wake.load()) wake->Wake();
  }

 private:
  std::atomic<FrameWake*> m_wake{nullptr};
};

// A presenter for the native window `window`, with a canvas of width by
// height (the window's client size when either is not positive), whatever
// size the window has, and a connection of its own to the window system;
// null when the window cannot be presented to (no display, no such window,
// not enough memory for the frame). Defined by the platform backend. Call it
// on the window's thread.
std::unique_ptr<Presenter> CreateWindowPresenter(HWND window, int width, int height);

}  // namespace kbt
