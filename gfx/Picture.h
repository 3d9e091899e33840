#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kbt {

// A decoded picture: width * height pixels, rows top-down, each pixel a
// straight (not premultiplied) 0xAARRGGBB word. A picture that failed to
// load is empty (0 by 0, no pixels).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Set on the pictures of the process's shared cache, which never change
  // and last as long as the process: a recording canvas (DisplayList) then
  // keeps the picture's address instead of a copy of its pixels.
  bool lasting = false;

  bool empty() const { return width <= 0 || height <= 0; }
  // The pixel at column x of row y (0 is the top row); no bounds check.
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

}  // namespace kbt
