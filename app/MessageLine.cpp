/*
 * Draws the inherited text inside a clip that bounds only its columns.
 */
#include "app/MessageLine.h"

#include <climits>

#include "gfx/Canvas.h"

void CMessageLine::OnDraw() {
  const tov::rect r = DrawRect();
  const kbt::ClipScope clip(FrameCanvas(), kbt::Rect{r.left, INT_MIN, r.right, INT_MAX});
  CPellamText2::OnDraw();
}
