/*
 * Fills a rectangle in one colour, leaving early for a fully transparent colour, a missing canvas,
 * an empty rectangle or one outside the frame.
 */
#include "screen/Pellam2dSquare2.h"

CPellam2dSquare2::CPellam2dSquare2() = default;

CPellam2dSquare2::CPellam2dSquare2(const CPellam2dSquare2& other) = default;

CPellam2dSquare2::~CPellam2dSquare2() = default;

void CPellam2dSquare2::OnDraw() {
  if ((m_color >> 24) == 0) return;
  kbt::Canvas* canvas = FrameCanvas();
  if (canvas == nullptr) return;
  const tov::rect r = DrawRect();
  // With inclusive bounds an empty rectangle has no valid form: left 5 and right 5 would become 5
  // to 4.
  if (r.right <= r.left || r.bottom <= r.top) return;
  // FillRect takes inclusive bounds and clips; the last column and row are right - 1, bottom - 1.
  const long long right = static_cast<long long>(r.left) + Extent(r.left, r.right) - 1;
  const long long bottom = static_cast<long long>(r.top) + Extent(r.top, r.bottom) - 1;
  if (MissesFrame(*canvas, r.left, r.top, right, bottom)) return;
  canvas->FillRect(r.left, r.top, static_cast<int>(right), static_cast<int>(bottom), m_color);
}
