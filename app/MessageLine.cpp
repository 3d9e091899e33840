#include "app/MessageLine.h"

#include <climits>

#include "gfx/Canvas.h"

void CMessageLine::OnDraw() {
  const tov::rect r = DrawRect();
  const kbt::ClipScope clip(FrameCanvas(), kbt::Rect{r.left, INT_MIN, r.right, INT_MAX});
  CPellamText2::OnDraw();
}

std::string CMessageLine::ReadingText(std::size_t entries) {
  const std::string digits = std::to_string(entries);
  std::string count;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) count += ',';
    count += digits[i];
  }
  return "Reading\xE2\x80\xA6 " + count + (entries == 1 ? " entry" : " entries");
}
