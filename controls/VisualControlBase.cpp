/*
 * Draws, hit-tests, colours and drags controls that have a place on the screen. DoDraw and
 * GetHitControl both recurse through the child tree and skip children that FromControl does not
 * accept, but they visit in opposite order: drawing takes children before the control itself, hit
 * testing asks the control before its children. Dragging runs on the kDragging flag and the stored
 * drag state: a press records where it began, moves derive the rectangle from that record, and a
 * release clears the flag.
 */
#include "controls/VisualControlBase.h"

#include "controls/AbsPosScope.h"

#include <cmath>
#include <cstdint>

namespace tov {

namespace {

// Centre of [low, high] halved toward zero, computed wide so that no pair overflows.
std::int64_t Centre(std::int32_t low, std::int32_t high) { return (static_cast<std::int64_t>(low) + high) / 2; }

// Whether centre + trunc(offset) == target. In double, exact for every int32 pair;
// a NaN or infinite offset is never equal, where a conversion to int would be undefined.
bool CentreMatches(std::int64_t centre, float offset, std::int32_t target) {
  return static_cast<double>(centre) + std::trunc(static_cast<double>(offset)) == static_cast<double>(target);
}

}  // namespace

CVisualControlBase::CVisualControlBase() : CRectControl(KIND_VISUAL) {
  m_builtAs = BuiltAs::Visual;
  CVisualControlBase::SetAttribute(ATTR_KIND, KIND_VISUAL);
}

CVisualControlBase::CVisualControlBase(const CVisualControlBase& other)
    : CRectControl(other), CMouseEventBase(other), COtherVisualEventBase(other) {
  // The copy marks itself again, since FromControl accepts a control by this field alone.
  m_builtAs = BuiltAs::Visual;
}

CVisualControlBase* CVisualControlBase::FromControl(CControlBase* control) {
  // static_cast checks nothing at run time, so the mark set by the constructors is tested first;
  // null in gives null out.
  if (!control || control->m_builtAs != BuiltAs::Visual) return nullptr;
  return static_cast<CVisualControlBase*>(control);
}

void CVisualControlBase::OnDraw() {}

bool CVisualControlBase::ReservedHitHook(const point&, int, float, float, float) { return true; }

void CVisualControlBase::DoDraw() {
  const CAbsPosScope scope;  // drawing asks every control for its absolute place
  ForEachChild([](CControlBase* child) {
    // A child must pass both tests: one that reports itself visual but was not built as a
    // CVisualControlBase is skipped, subtree included.
    if (child->IsVisualControl()) {
      if (CVisualControlBase* visual = FromControl(child)) visual->DoDraw();
    }
    return true;
  });
  OnDraw();
}

void CVisualControlBase::Draw() { DoDraw(); }

bool CVisualControlBase::IsHit(const point& pt, int mode, float f1, float f2, float) {
  if (mode == -1) mode = 1;
  switch (mode) {
    case 1: {
      const rect r = GetAbsRect();
      // Both edges count, so a rectangle from 20 to 180 is hit at 161 different x values; one with
      // left greater than right is not hit at all.
      return r.left <= pt.x && pt.x <= r.right && r.top <= pt.y && pt.y <= r.bottom;
    }
    case 10: {
      const rect r = GetRect();
      // With left 0, right 5 and f1 1.9, the centre is 2 and the offset 1, so pt.x must be 3; f1
      // of -1.9 asks for 1.
      return CentreMatches(Centre(r.left, r.right), f1, pt.x) && CentreMatches(Centre(r.top, r.bottom), f2, pt.y);
    }
    case 90: {
      const rect r = GetRect();
      return Centre(r.left, r.right) == pt.x && Centre(r.top, r.bottom) == pt.y;
    }
    default: return false;
  }
}

CVisualControlBase* CVisualControlBase::GetHitControl(const point& pt, int mode, float f1, float f2, float f3) {
  const CAbsPosScope scope;
  // A point inside both a parent and its child yields the parent in mode 1; the children are asked
  // only after a miss.
  if (IsHit(pt, mode, f1, f2, f3)) return this;
  CVisualControlBase* hit = nullptr;
  ForEachChild([&](CControlBase* child) {
    if (child->IsVisualControl()) {
      if (CVisualControlBase* visual = FromControl(child)) hit = visual->GetHitControl(pt, mode, f1, f2, f3);
    }
    // False ends the walk, which keeps the first hit from being overwritten by a later sibling's
    // answer.
    return hit == nullptr;
  });
  return hit;
}

CVisualControlBase* CVisualControlBase::GetHitControl2(const point& pt, int mode, float f1, float f2, float f3) {
  return GetHitControl(pt, mode, f1, f2, f3);
}
CVisualControlBase* CVisualControlBase::GetHitControl3(const point& pt, int mode, float f1, float f2, float f3) {
  return GetHitControl(pt, mode, f1, f2, f3);
}
CVisualControlBase* CVisualControlBase::GetHitControl4(const point& pt, int mode, float f1, float f2, float f3) {
  return GetHitControl(pt, mode, f1, f2, f3);
}

void CVisualControlBase::SetColor(std::uint32_t argb) { m_color = argb; }

void CVisualControlBase::SetColor(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The bytes are widened before shifting because a uint8_t promotes to signed int, where 0xFF <<
  // 24 does not fit. FF, 33, 66, CC give 0xFF3366CC.
  m_color = std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

void CVisualControlBase::SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { SetColor(0xFF, r, g, b); }

void CVisualControlBase::SetColor2(std::uint8_t r, std::uint8_t g, std::uint8_t b) { SetColor(r, g, b); }

void CVisualControlBase::SetAlpha(std::uint8_t a) { m_color = (m_color & 0x00FFFFFFu) | std::uint32_t{a} << 24; }

std::uint32_t CVisualControlBase::GetColor() const { return m_color; }

int CVisualControlBase::GetAlpha() const { return static_cast<int>(m_color >> 24); }

void CVisualControlBase::SetDraggable(bool on) { SetFlag(kDraggable, on); }
void CVisualControlBase::SetDraggable2(bool on) { SetDraggable(on); }

void CVisualControlBase::ClearDraggable() { SetFlag(kDraggable, false); }
void CVisualControlBase::ClearDraggable2() { ClearDraggable(); }

void CVisualControlBase::SetOptionFlag(bool on) { SetFlag(kOptionFlag, on); }

void CVisualControlBase::ClearOptionFlag() { SetFlag(kOptionFlag, false); }

void CVisualControlBase::SetStateFlag() { SetFlag(kStateFlag, true); }

void CVisualControlBase::ClearStateFlag() { SetFlag(kStateFlag, false); }

bool CVisualControlBase::GetStateFlag() const { return Flag(kStateFlag); }

void CVisualControlBase::OnButtonDown(int x, int y) {
  DragState& drag = Drag();
  if (IsDraggable()) {
    drag.startRect = m_rect;
    SetFlag(kDragging, true);
  }
  // Stored even when the control is not draggable, because GetDragAnchor reports the last press
  // either way.
  drag.anchor = point{x, y};
}

void CVisualControlBase::OnButtonUp(int, int) {
  if (IsDraggable()) SetFlag(kDragging, false);
}

void CVisualControlBase::OnMouseMove(int x, int y, int, int) {
  const DragState* made = DragIfMade();
  if (!IsDraggable() || !IsDragging() || !made) return;
  const DragState& drag = *made;
  // The shift is taken from the press, not from the previous move, so no error builds up. Pressed
  // at (50, 50) and moved to (60, 45), a rectangle (20, 20, 180, 120) becomes (30, 15, 190, 115).
  const std::int32_t dx = WrapSub(x, drag.anchor.x);
  const std::int32_t dy = WrapSub(y, drag.anchor.y);
  // The field is written directly, so overrides of SetRect do not see a drag; a class that tracks
  // its rectangle overrides OnMouseMove, as CFileItem does.
  m_rect = rect{WrapAdd(drag.startRect.left, dx), WrapAdd(drag.startRect.top, dy), WrapAdd(drag.startRect.right, dx),
                WrapAdd(drag.startRect.bottom, dy)};
  CAbsPosScope::Forget();
}

void CVisualControlBase::OnGlobalButtonUp(int, int) {
  if (IsDraggable()) SetFlag(kDragging, false);
}

void CVisualControlBase::OnGlobalMouseMove(int x, int y, int a, int b) { OnMouseMove(x, y, a, b); }

}  // namespace tov
