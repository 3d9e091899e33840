/*
 * Supplies the do-nothing defaults behind every pointer event slot, so a control overrides just
 * the events it handles and a call to any other slot returns without effect. No handler forwards
 * to another, keeps state or reports a result, so an override has no need to call the version
 * here.
 */
#include "controls/MouseEventBase.h"

namespace tov {

// As the first virtual function defined outside the class, this one decides under the Itanium C++
// ABI where the vtable is emitted: in this translation unit.
void CMouseEventBase::OnPointerEventA(int, int) {}
void CMouseEventBase::OnPointerEventB(int, int) {}
void CMouseEventBase::OnButtonDown(int, int) {}
void CMouseEventBase::OnButtonUp(int, int) {}
void CMouseEventBase::OnPointerEventC(int, int) {}
void CMouseEventBase::OnPointerEventD(int, int) {}
void CMouseEventBase::OnPointerEventE(int, int) {}
void CMouseEventBase::OnPointerEventF(int, int) {}
void CMouseEventBase::OnPointerEventG(int, int) {}
void CMouseEventBase::OnPointerEventH(int, int) {}
void CMouseEventBase::OnPointerEventI(int, int) {}
void CMouseEventBase::OnPointerEventJ(int, int) {}
void CMouseEventBase::OnPointerEventK(int, int) {}
void CMouseEventBase::OnPointerEventL(int, int) {}
void CMouseEventBase::OnPointerEventM(int, int) {}
// An override must repeat all four ints; with two it would hide this slot instead of filling it.
void CMouseEventBase::OnMouseMove(int, int, int, int) {}
void CMouseEventBase::OnPointerValueA(int) {}
void CMouseEventBase::OnPointerValueB(int) {}
// The global slots are separate: overriding OnButtonDown leaves OnGlobalButtonDown empty.
void CMouseEventBase::OnGlobalPointerEventA(int, int) {}
void CMouseEventBase::OnGlobalPointerEventB(int, int) {}
void CMouseEventBase::OnGlobalButtonDown(int, int) {}
void CMouseEventBase::OnGlobalButtonUp(int, int) {}
void CMouseEventBase::OnGlobalPointerEventC(int, int) {}
void CMouseEventBase::OnGlobalPointerEventD(int, int) {}
void CMouseEventBase::OnGlobalPointerEventE(int, int) {}
void CMouseEventBase::OnGlobalPointerEventF(int, int) {}
void CMouseEventBase::OnGlobalPointerEventG(int, int) {}
void CMouseEventBase::OnGlobalPointerEventH(int, int) {}
void CMouseEventBase::OnGlobalPointerEventI(int, int) {}
void CMouseEventBase::OnGlobalPointerEventJ(int, int) {}
void CMouseEventBase::OnGlobalMouseMove(int, int, int, int) {}
void CMouseEventBase::OnGlobalPointerValueA(int) {}
void CMouseEventBase::OnGlobalPointerValueB(int) {}

}  // namespace tov
