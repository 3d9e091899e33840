#pragma once

#include <cstdint>
#include <vector>

#include "unicode/DrawnText.h"

namespace kbt {

// The picture of a mark that a text draws in place of a character
// (tavrel::unicode::DrawnForm): a box a little shorter than the line, in the
// text's colour. A code point's box is a pair of square brackets holding its
// hexadecimal digits in two rows (four digits, or six past U+FFFF); a byte's
// box is filled, its two digits cut out of it in one row; a backslash's box
// is a pair of brackets holding a diagonal stroke. Nothing a face draws
// looks like these. Made by the text backends of both platforms.
struct MarkImage {
  int left = 0;  // pixels right of the pen
  int top = 0;   // pixels above the baseline
  int width = 0;
  int height = 0;
  int advance = 0;                     // how far the pen moves
  std::vector<std::uint8_t> coverage;  // rows of `width` bytes, 0 or 255
};

// `mark`'s picture for a face of `pixelSize` pixels whose text box has
// `ascender` pixels above the baseline and `lineHeight` in all.
MarkImage MakeMark(const tavrel::unicode::DrawnChar& mark, int pixelSize, int ascender, int lineHeight);

}  // namespace kbt
