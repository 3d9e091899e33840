#include "gfx/TextMarks.h"

#include <algorithm>
#include <cstddef>

namespace kbt {

namespace {

using tavrel::unicode::DrawnChar;

// Hexadecimal digits 3 by 5 pixels, a row in each three bits, top row first.
constexpr std::uint16_t kDigits[16] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'001'001'001,
    0b111'101'111'101'111, 0b111'101'111'001'111, 0b111'101'111'101'101, 0b110'101'110'101'110,
    0b111'100'100'100'111, 0b110'101'101'101'110, 0b111'100'111'100'111, 0b111'100'111'100'100,
};
constexpr int kDigitWidth = 3, kDigitHeight = 5;
constexpr int kBoxHeight = 13;  // at a scale of 1: edge, two rows of digits a pixel apart, edge

// A picture at a scale of 1, drawn into and then enlarged.
struct Grid {
  int width, height;
  std::vector<std::uint8_t> on;
  Grid(int w, int h) : width(w), height(h), on(static_cast<std::size_t>(w) * h, 0) {}
  void Set(int x, int y, std::uint8_t value = 255) { on[static_cast<std::size_t>(y) * width + x] = value; }
  // Square brackets at both sides, which keep clear of the digits.
  void Brackets() {
    for (int y = 0; y < height; ++y) {
      Set(0, y);
      Set(width - 1, y);
    }
    for (int y : {0, height - 1}) {
      Set(1, y);
      Set(width - 2, y);
    }
  }
  void Fill() { std::fill(on.begin(), on.end(), std::uint8_t{255}); }
  // Digit `digit & 15` with its top-left at (left, top): set, or cleared
  // when `knockOut`.
  void Digit(unsigned digit, int left, int top, bool knockOut = false) {
    for (int y = 0; y < kDigitHeight; ++y)
      for (int x = 0; x < kDigitWidth; ++x)
        if (kDigits[digit & 15] >> ((kDigitHeight - 1 - y) * kDigitWidth + (kDigitWidth - 1 - x)) & 1)
          Set(left + x, top + y, knockOut ? 0 : 255);
  }
};

Grid Draw(const DrawnChar& mark) {
  switch (mark.kind) {
    case DrawnChar::Kind::kByte: {
      Grid grid(2 * kDigitWidth + 5, kBoxHeight);
      grid.Fill();
      grid.Digit(mark.value >> 4, 2, 4, true);
      grid.Digit(mark.value, 2 + kDigitWidth + 1, 4, true);
      return grid;
    }
    case DrawnChar::Kind::kBackslash: {
      Grid grid(9, kBoxHeight);
      grid.Brackets();
      for (int y = 2; y <= kBoxHeight - 3; ++y) grid.Set(2 + (y - 2) * 4 / (kBoxHeight - 5), y);
      return grid;
    }
    default: {
      // Four digits, or six past U+FFFF: the upper half in the top row.
      const int columns = mark.value > 0xFFFF ? 3 : 2;
      Grid grid(columns * (kDigitWidth + 1) + 3, kBoxHeight);
      grid.Brackets();
      for (int i = 0; i < 2 * columns; ++i) {
        const int row = i / columns, column = i % columns;
        grid.Digit(mark.value >> (4 * (2 * columns - 1 - i)), 2 + column * (kDigitWidth + 1),
                   1 + row * (kDigitHeight + 1));
      }
      return grid;
    }
  }
}

}  // namespace

MarkImage MakeMark(const DrawnChar& mark, int pixelSize, int ascender, int lineHeight) {
  const Grid grid = Draw(mark);
  const int scale = std::max(1, (pixelSize + 4) / 12);
  MarkImage image;
  image.width = grid.width * scale;
  image.height = grid.height * scale;
  image.left = scale;
  image.advance = image.width + 2 * scale;
  image.top = ascender - std::max(0, (lineHeight - image.height) / 2);
  image.coverage.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.coverage[static_cast<std::size_t>(y) * image.width + x] =
          grid.on[static_cast<std::size_t>(y / scale) * grid.width + x / scale];
  return image;
}

}  // namespace kbt
