#pragma once

namespace tov {

// Pointer events of a visual control, delivered by the graphics library's input
// processing on the frame thread; nothing else calls them. Every handler does
// nothing here. The first eighteen are events at the control; the fifteen
// OnGlobal... handlers after them are the same events wherever the pointer is
// (without K, L and M), in the same order. Slot order is fixed.
class CMouseEventBase {
 public:
  virtual void OnPointerEventA(int x, int y);
  virtual void OnPointerEventB(int x, int y);
  // A button pressed over the control.
  virtual void OnButtonDown(int x, int y);
  // A button released over the control.
  virtual void OnButtonUp(int x, int y);
  virtual void OnPointerEventC(int x, int y);
  virtual void OnPointerEventD(int x, int y);
  virtual void OnPointerEventE(int x, int y);
  virtual void OnPointerEventF(int x, int y);
  virtual void OnPointerEventG(int x, int y);
  virtual void OnPointerEventH(int x, int y);
  virtual void OnPointerEventI(int x, int y);
  virtual void OnPointerEventJ(int x, int y);
  virtual void OnPointerEventK(int x, int y);
  virtual void OnPointerEventL(int x, int y);
  virtual void OnPointerEventM(int x, int y);
  // The pointer moved over the control.
  virtual void OnMouseMove(int x, int y, int, int);
  virtual void OnPointerValueA(int value);
  virtual void OnPointerValueB(int value);
  virtual void OnGlobalPointerEventA(int x, int y);
  virtual void OnGlobalPointerEventB(int x, int y);
  virtual void OnGlobalButtonDown(int x, int y);
  // A button released anywhere.
  virtual void OnGlobalButtonUp(int x, int y);
  virtual void OnGlobalPointerEventC(int x, int y);
  virtual void OnGlobalPointerEventD(int x, int y);
  virtual void OnGlobalPointerEventE(int x, int y);
  virtual void OnGlobalPointerEventF(int x, int y);
  virtual void OnGlobalPointerEventG(int x, int y);
  virtual void OnGlobalPointerEventH(int x, int y);
  virtual void OnGlobalPointerEventI(int x, int y);
  virtual void OnGlobalPointerEventJ(int x, int y);
  // The pointer moved anywhere.
  virtual void OnGlobalMouseMove(int x, int y, int, int);
  virtual void OnGlobalPointerValueA(int value);
  virtual void OnGlobalPointerValueB(int value);

 protected:
  // An interface of visual controls, never deleted through this type.
  CMouseEventBase() = default;
  CMouseEventBase(const CMouseEventBase&) = default;
  CMouseEventBase& operator=(const CMouseEventBase&) = default;
  ~CMouseEventBase() = default;
};

}  // namespace tov
