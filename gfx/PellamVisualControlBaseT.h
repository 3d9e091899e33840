#pragma once

#include <algorithm>

#include "controls/ControlBase.h"
#include "controls/Rect.h"
#include "gfx/Canvas.h"

namespace kbt {

// The canvas of the frame being drawn for the screen `control` is registered
// below (ATTR_SCREEN, then the screen's graphics manager), or null when
// there is no screen or nothing to draw into. Frame thread.
Canvas* FrameCanvasOf(const tov::CControlBase& control);

}  // namespace kbt

// The library's base for drawable controls: what their OnDraw needs, kept
// cheap, since the draw walk calls it for every control of the tree, most of
// them outside the frame. Adds no virtual operation and no data.
template <class Base>
class CPellamVisualControlBaseT : public Base {
 public:
  CPellamVisualControlBaseT() = default;
  CPellamVisualControlBaseT(const CPellamVisualControlBaseT& other) = default;
  ~CPellamVisualControlBaseT() override = default;

 protected:
  // The canvas this control draws into now, or null. Frame thread.
  kbt::Canvas* FrameCanvas() const { return kbt::FrameCanvasOf(*this); }

  // Whether the box left..right x top..bottom (inclusive, computed wide so
  // that nothing overflows) misses the canvas's drawing bounds.
  static bool MissesFrame(const kbt::Canvas& canvas, long long left, long long top, long long right,
                          long long bottom) {
    const kbt::Rect bounds = canvas.Bounds();
    return bounds.empty() || right < bounds.left || left > bounds.right || bottom < bounds.top ||
           top > bounds.bottom;
  }

  // The rectangle's extent as drawn: width and height, 0 when negative.
  static long long Extent(std::int32_t low, std::int32_t high) {
    return std::max(0LL, static_cast<long long>(high) - low);
  }
};
