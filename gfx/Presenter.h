#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Canvas.h"
#include "platform/win32.h"

namespace kbt {

// A pointer event in the window's client coordinates, as a presenter reads it.
struct PointerEvent {
  enum class Kind : std::uint8_t { Motion, Press, Release };
  Kind kind = Kind::Motion;
  // For Press and Release: 1 left, 2 middle, 3 right, 4 wheel up (towards
  // the start), 5 wheel down; 0 for Motion.
  std::uint8_t button = 0;
  int x = 0;
  int y = 0;

  bool operator==(const PointerEvent&) const = default;
};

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
  // Appends the pointer events that arrived since the last call, oldest
  // first, to `events`. Never blocks.
  virtual void TakePointerEvents(std::vector<PointerEvent>& events) = 0;
  // The colour the window shows where it is larger than the canvas (a
  // window manager may make it so); the alpha is ignored. The first call and
  // each change take effect.
  virtual void SetSurround(std::uint32_t argb) { (void)argb; }

 protected:
  Presenter() = default;
};

// A presenter for the native window `window`, with a canvas of width by
// height (the window's client size when either is not positive), whatever
// size the window has, and a connection of its own to the window system;
// null when the window cannot be presented to (no display, no such window,
// not enough memory for the frame). Defined by the platform backend. Call it
// on the window's thread.
std::unique_ptr<Presenter> CreateWindowPresenter(HWND window, int width, int height);

}  // namespace kbt
