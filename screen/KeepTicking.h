#pragma once

#include "controls/ControlBase.h"

namespace kbt {

// Asks the frame loop of the screen that `control` is registered below
// (ATTR_SCREEN) for the next frame, whether or not this one changes anything
// on screen (CPellamScreen2::KeepTicking); nothing without a screen. Frame
// thread, from a hook of the frame in progress. Defined with the screen
// (PellamScreen2.cpp), which this header does not need to know.
void KeepTicking(const tov::CControlBase& control);

}  // namespace kbt
