/*
 * Looks the control's screen up afresh on each call, so no canvas pointer is kept between frames.
 */
#include "gfx/PellamVisualControlBaseT.h"

#include "gfx/PellamScreen2.h"

namespace kbt {

Canvas* FrameCanvasOf(const tov::CControlBase& control) {
  CPellamScreen2* screen = CPellamScreen2::Of(control);
  return screen != nullptr ? screen->GetFrameCanvas() : nullptr;
}

}  // namespace kbt
