#pragma once

#include <algorithm>
#include <cstdint>

#include "controls/Attributes.h"
#include "controls/ControlBase.h"
#include "controls/Point.h"
#include "controls/Rect.h"
#include "gfx/Canvas.h"
#include "screen/DrawWalk.h"

// The library's base for drawable controls: what their OnDraw needs, kept
// cheap, since the draw walk calls it for every control of the tree, most of
// them outside the frame. Adds no virtual operation and no data.
template <class Base>
class CPellamVisualControlBaseT : public Base {
 public:
  CPellamVisualControlBaseT() = default;
  CPellamVisualControlBaseT(const CPellamVisualControlBaseT& other) = default;
  ~CPellamVisualControlBaseT() override = default;

  // The draw walk of Base, with this control's absolute position worked out
  // once for itself and its children. A hook that moves controls while the
  // frame is being drawn sees the move from the next frame on.
  void DoDraw() override {
    if (this->GetChildCount() == 0) {
      // All that Base::DoDraw does for a control without children.
      this->OnDraw();
      return;
    }
    const tov::rect r = DrawRect();
    const kbt::DrawWalkScope scope(kbt::DrawWalk{FrameCanvas(), this, tov::point{r.left, r.top},
                                                 this->GetAttribute(tov::ATTR_KIND) == tov::KIND_VISUAL});
    Base::DoDraw();
  }

 protected:
  // The canvas this control draws into now, or null. Frame thread.
  kbt::Canvas* FrameCanvas() const {
    kbt::Canvas* canvas = kbt::t_drawWalk.canvas;
    return canvas != nullptr ? canvas : kbt::FrameCanvasOf(*this);
  }

  // GetAbsRect(), from the draw walk's position of this control or of its
  // parent when there is one.
  tov::rect DrawRect() const {
    const tov::rect r = this->GetRect();
    const kbt::DrawWalk& walk = kbt::t_drawWalk;
    if (walk.control == this) {
      return tov::rect{walk.origin.x, walk.origin.y, tov::WrapAdd(walk.origin.x, tov::WrapSub(r.right, r.left)),
                       tov::WrapAdd(walk.origin.y, tov::WrapSub(r.bottom, r.top))};
    }
    if (walk.control != nullptr && walk.control == this->GetParentLink() && walk.childrenAddOrigin) {
      return tov::rect{tov::WrapAdd(r.left, walk.origin.x), tov::WrapAdd(r.top, walk.origin.y),
                       tov::WrapAdd(r.right, walk.origin.x), tov::WrapAdd(r.bottom, walk.origin.y)};
    }
    return this->GetAbsRect();
  }

  // Whether the box left..right x top..bottom (inclusive, computed wide so
  // that nothing overflows) misses the canvas's drawing bounds.
  static bool MissesFrame(const kbt::Canvas& canvas, long long left, long long top, long long right, long long bottom) {
    const kbt::Rect bounds = canvas.Bounds();
    return bounds.empty() || right < bounds.left || left > bounds.right || bottom < bounds.top || top > bounds.bottom;
  }

  // The rectangle's extent as drawn: width and height, 0 when negative.
  static long long Extent(std::int32_t low, std::int32_t high) {
    return std::max(0LL, static_cast<long long>(high) - low);
  }
};
