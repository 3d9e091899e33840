#pragma once

#include <string>

#include "gfx/Canvas.h"
#include "screen/PellamScreen2.h"

namespace tavrel::test {

// Where the screen's latest frame (drawn where it changed) differs from
// the clear and draw walk of its tree drawn whole at the same scale: ""
// when nowhere, else the first such device pixel.
inline std::string DiffersFromWholeRedraw(CPellamScreen2& screen) {
  const kbt::Canvas& shown = *screen.GetFrameCanvas();
  kbt::Canvas whole(shown.DeviceWidth(), shown.DeviceHeight());
  whole.SetDpi(shown.Dpi());
  screen.DrawWhole(whole);
  for (int y = 0; y < shown.DeviceHeight(); ++y)
    for (int x = 0; x < shown.DeviceWidth(); ++x)
      if (shown.Pixel(x, y) != whole.Pixel(x, y)) return "differs at " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

}  // namespace tavrel::test
