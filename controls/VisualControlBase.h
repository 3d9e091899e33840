#pragma once

#include "controls/MouseEventBase.h"
#include "controls/OtherVisualEventBase.h"
#include "controls/Point.h"
#include "controls/RectControl.h"
#include "controls/Rect.h"

#include <cstdint>
#include <memory>

namespace tov {

// A drawable control: an ARGB colour (alpha in the top byte), two spare flags, the
// pointer drag state, the draw walk and the hit test. The virtual operations
// continue CRectControl's slot order; window-level controls continue after them.
class CVisualControlBase : public CRectControl, public CMouseEventBase, public COtherVisualEventBase {
 public:
  // Kind 16, rectangle (0, 0, 0, 0), colour 0xFFFFFFFF, every flag clear.
  CVisualControlBase();
  CVisualControlBase(const CVisualControlBase& other);

  // Draws this control's own content; nothing here.
  virtual void OnDraw();
  // Returns true; spare slot.
  virtual bool ReservedHitHook(const point&, int, float, float, float);
  // Draws the subtree: every visual child's DoDraw in ascending address order
  // (other children are skipped with their subtrees), then this control's OnDraw.
  virtual void DoDraw();
  virtual void Draw();
  // Whether pt hits this control in the given mode (-1 is taken as 1):
  //   1   GetAbsRect() contains pt, edges included;
  //   10  the centre of GetRect() (relative to the parent), moved by f1 and f2
  //       truncated toward zero, equals pt;
  //   90  the centre of GetRect() equals pt.
  // Any other mode never hits; f3 is unused.
  virtual bool IsHit(const point& pt, int mode, float f1, float f2, float f3);
  // This control if IsHit answers true, otherwise the first hit found by asking
  // each visual child in ascending address order, otherwise none.
  virtual CVisualControlBase* GetHitControl(const point& pt, int mode, float f1, float f2, float f3);
  virtual CVisualControlBase* GetHitControl2(const point& pt, int mode, float f1, float f2, float f3) final;
  virtual CVisualControlBase* GetHitControl3(const point& pt, int mode, float f1, float f2, float f3) final;
  virtual CVisualControlBase* GetHitControl4(const point& pt, int mode, float f1, float f2, float f3) final;
  // The whole ARGB word.
  virtual void SetColor(std::uint32_t argb);
  virtual void SetColor(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Opaque: alpha 0xFF.
  virtual void SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  virtual void SetColor2(std::uint8_t r, std::uint8_t g, std::uint8_t b) final;
  // Replaces the top byte, keeps the colour channels.
  virtual void SetAlpha(std::uint8_t a);
  virtual std::uint32_t GetColor() const;
  // The top byte, 0 to 255.
  virtual int GetAlpha() const;
  virtual void SetDraggable(bool on);
  virtual void SetDraggable2(bool on) final;
  virtual void ClearDraggable();
  virtual void ClearDraggable2() final;
  virtual void SetOptionFlag(bool on);
  virtual void ClearOptionFlag();
  virtual void SetStateFlag();
  virtual void ClearStateFlag();
  virtual bool GetStateFlag() const;

  // Dragging: a press records the anchor (and, when draggable, starts a drag from
  // the current rectangle); moves during a drag place the rectangle at the start
  // rectangle shifted by the pointer's distance from the anchor; a release ends it.
  void OnButtonDown(int x, int y) override;
  void OnButtonUp(int x, int y) override;
  void OnMouseMove(int x, int y, int, int) override;
  void OnGlobalButtonUp(int x, int y) override;
  void OnGlobalMouseMove(int x, int y, int a, int b) override;

  bool IsDraggable() const { return Flag(kDraggable); }
  bool IsDragging() const { return Flag(kDragging); }
  bool GetOptionFlag() const { return Flag(kOptionFlag); }
  // Pointer position of the last press over the control; (0, 0) before the first.
  point GetDragAnchor() const {
    const DragState* drag = DragIfMade();
    return drag ? drag->anchor : point{};
  }

  // control as a CVisualControlBase when it was built as one, otherwise none.
  static CVisualControlBase* FromControl(CControlBase* control);

 private:
  // m_color, the ARGB colour, and the flags below are CControlBase's storage
  // (m_visualFlags, see there); so is the drag state, made at the first press.
  enum VisualFlag : std::uint8_t { kStateFlag = 1, kDraggable = 2, kOptionFlag = 4, kDragging = 8 };
  bool Flag(VisualFlag flag) const { return (m_visualFlags & flag) != 0; }
  void SetFlag(VisualFlag flag, bool on) {
    m_visualFlags = static_cast<std::uint8_t>(on ? (m_visualFlags | flag) : (m_visualFlags & ~flag));
  }
};

}  // namespace tov
