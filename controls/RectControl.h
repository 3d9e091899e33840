#pragma once

#include "controls/ControlBase.h"
#include "controls/Point.h"
#include "controls/Rect.h"

#include <cstdint>

namespace tov {

// A control with a rectangle placed relative to its parent's position, and a spare
// 32-bit value. The virtual operations continue CControlBase's slot order.
class CRectControl : public CControlBase {
 public:
  explicit CRectControl(std::uint32_t kind = 0);
  CRectControl(const CRectControl& other);

  // Moves the left-top corner to (x, y), keeping width and height.
  virtual void SetPos(int x, int y);
  virtual int GetX() const;
  virtual int GetY() const;
  // Left and top as floats.
  virtual fpoint GetPos() const;
  // Adds dx to left and right, dy to top and bottom.
  virtual void Move(int dx, int dy);
  // Stores the rectangle unchanged, also when right < left or bottom < top.
  virtual void SetRect(const rect& r);
  virtual void SetRect(int left, int top, int right, int bottom);
  virtual rect GetRect() const;
  // The stored rectangle itself; a write through it during a hit test or a draw
  // walk is not seen by that walk (see CAbsPosScope).
  virtual rect* GetRectPtr();
  // right - left and bottom - top of GetRect().
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  // The left-top corner in the coordinates of the top of the visual chain: the
  // parent's GetAbsPos is added as long as the parent is a visual control
  // (ATTR_KIND 16).
  virtual point GetAbsPos() const;
  virtual void SetUserValue(std::uint32_t value);
  virtual void SetUserValue2(std::uint32_t value) final;
  virtual void SetUserValue3(std::uint32_t value) final;
  virtual std::uint32_t GetUserValue() const;
  virtual std::uint32_t GetUserValue2() const final;
  virtual std::uint32_t GetUserValue3() const final;

  // GetRect() moved by the parent's GetAbsPos() under a visual parent, otherwise
  // GetRect(); the hit test uses it.
  rect GetAbsRect() const;

  // control as a CRectControl when it was built as one, otherwise none.
  static const CRectControl* FromControl(const CControlBase* control);

 protected:
  // m_rect, the rectangle, and the spare value are CControlBase's storage
  // (see there).

 private:
  // The origin that the parent gives this control: true with the parent's
  // GetAbsPos() when the parent counts as visual, false otherwise.
  bool ParentOrigin(point& origin) const;
};

}  // namespace tov
