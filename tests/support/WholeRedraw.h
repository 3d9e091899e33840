#pragma once

#include <string>

#include "gfx/Canvas.h"
#include "screen/PellamScreen2.h"

namespace tavrel::test {

// Where the screen's latest frame (drawn where it changed) differs from
// the clear and draw walk of its tree drawn whole: "" when nowhere, else
// the first such pixel.
inline std::string DiffersFromWholeRedraw(CPellamScreen2& screen) {
  const kbt::Canvas& shown = *screen.GetFrameCanvas();
  kbt::Canvas whole(shown.Width(), shown.Height());
  screen.DrawWhole(whole);
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x)
      if (shown.Pixel(x, y) != whole.Pixel(x, y)) return "differs at " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

}  // namespace tavrel::test
