/*
 * Keeps a control's rectangle relative to its parent and works out absolute positions by climbing
 * the parent chain. GetAbsPos and GetAbsRect ask ParentOrigin, which calls the parent's GetAbsPos,
 * and so on up to the first parent that is not visual. CAbsPosScope can remember a parent's origin
 * between calls, so each setter here calls Forget after changing m_rect.
 */
#include "controls/RectControl.h"

#include "controls/AbsPosScope.h"

namespace tov {

CRectControl::CRectControl(std::uint32_t kind) : CControlBase(kind) { m_builtAs = BuiltAs::Rect; }

CRectControl::CRectControl(const CRectControl& other) : CControlBase(other) { m_builtAs = BuiltAs::Rect; }

// The static_cast is unchecked; the m_builtAs tag set by the constructors is what makes it valid.
const CRectControl* CRectControl::FromControl(const CControlBase* control) {
  if (!control || control->m_builtAs == BuiltAs::Control) return nullptr;
  return static_cast<const CRectControl*>(control);
}

bool CRectControl::ParentOrigin(point& origin) const {
  const CControlBase* parent = GetParentLink();
  if (!parent) return false;
  const CRectControl* rectParent = FromControl(parent);
  if (rectParent) {
    if (const CAbsPosScope::Origin* known = CAbsPosScope::Find(rectParent)) {
      origin = known->at;
      return known->visual;
    }
  }
  // Read before GetAbsPos runs, so that a position change during the call shows as a different
  // epoch and the outdated origin is not remembered.
  const std::uint64_t epoch = CAbsPosScope::Epoch();
  // Only a rectangle control has a position to give, whatever ATTR_KIND claims.
  const bool visual = parent->GetAttribute(ATTR_KIND) == KIND_VISUAL && rectParent;
  origin = visual ? rectParent->GetAbsPos() : point{};
  // Not when the parent's answer changed a position (an overridden GetRect may).
  if (rectParent && epoch != 0 && CAbsPosScope::Epoch() == epoch)
    CAbsPosScope::Remember(rectParent, CAbsPosScope::Origin{origin, visual});
  return visual;
}

// Moving {10, 10, 29, 19} to (100, 50) keeps the differences 19 and 9 and gives {100, 50, 119,
// 59}.
void CRectControl::SetPos(int x, int y) {
  const std::int32_t width = WrapSub(m_rect.right, m_rect.left);
  const std::int32_t height = WrapSub(m_rect.bottom, m_rect.top);
  m_rect = rect{x, y, WrapAdd(x, width), WrapAdd(y, height)};
  CAbsPosScope::Forget();
}

int CRectControl::GetX() const { return m_rect.left; }

int CRectControl::GetY() const { return m_rect.top; }

// Floats hold integers exactly only up to 16777216 in magnitude; larger coordinates may be
// rounded.
fpoint CRectControl::GetPos() const { return fpoint{static_cast<float>(m_rect.left), static_cast<float>(m_rect.top)}; }

void CRectControl::Move(int dx, int dy) {
  m_rect =
      rect{WrapAdd(m_rect.left, dx), WrapAdd(m_rect.top, dy), WrapAdd(m_rect.right, dx), WrapAdd(m_rect.bottom, dy)};
  CAbsPosScope::Forget();
}

void CRectControl::SetRect(const rect& r) {
  m_rect = r;
  CAbsPosScope::Forget();
}

void CRectControl::SetRect(int left, int top, int right, int bottom) {
  m_rect = rect{left, top, right, bottom};
  CAbsPosScope::Forget();
}

rect CRectControl::GetRect() const { return m_rect; }

rect* CRectControl::GetRectPtr() { return &m_rect; }

// Goes through the virtual GetRect, so an override changes the size and the absolute position,
// while GetX, GetY and GetPos still read m_rect.
int CRectControl::GetWidth() const {
  const rect r = GetRect();
  return WrapSub(r.right, r.left);
}

int CRectControl::GetHeight() const {
  const rect r = GetRect();
  return WrapSub(r.bottom, r.top);
}

// With left 10 under a visual parent whose absolute x is 100, the result is x = 110.
point CRectControl::GetAbsPos() const {
  const rect r = GetRect();
  point p;
  if (ParentOrigin(p)) return point{WrapAdd(r.left, p.x), WrapAdd(r.top, p.y)};
  return point{r.left, r.top};
}

rect CRectControl::GetAbsRect() const {
  const rect r = GetRect();
  point p;
  if (ParentOrigin(p)) {
    return rect{WrapAdd(r.left, p.x), WrapAdd(r.top, p.y), WrapAdd(r.right, p.x), WrapAdd(r.bottom, p.y)};
  }
  return r;
}

void CRectControl::SetUserValue(std::uint32_t value) { SetSpareValue(value); }
// Forwards through the virtual SetUserValue, so all three setters share one value and one override
// catches them all.
void CRectControl::SetUserValue2(std::uint32_t value) { SetUserValue(value); }
void CRectControl::SetUserValue3(std::uint32_t value) { SetUserValue(value); }

std::uint32_t CRectControl::GetUserValue() const { return GetSpareValue(); }
std::uint32_t CRectControl::GetUserValue2() const { return GetUserValue(); }
std::uint32_t CRectControl::GetUserValue3() const { return GetUserValue(); }

}  // namespace tov
