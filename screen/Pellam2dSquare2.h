#pragma once

#include "controls/VisualControlBase.h"
#include "screen/PellamVisualControlBaseT.h"

// A rectangle filled with the control's colour, blended with its alpha byte
// (0 draws nothing, at the cost of one test): the pixels from left to
// right - 1 and top to bottom - 1 of its absolute rectangle, so a (0, 0, 400,
// 15) square covers 400 by 15 pixels and an empty rectangle none. Frame thread.
class CPellam2dSquare2 : public CPellamVisualControlBaseT<tov::CVisualControlBase> {
 public:
  CPellam2dSquare2();
  CPellam2dSquare2(const CPellam2dSquare2& other);
  ~CPellam2dSquare2() override;

  void OnDraw() override;
};
