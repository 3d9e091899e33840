#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::test {

// Pixels in rows from the top, each 0x00RRGGBB (the top byte is ignored).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

// Writes `image` as an 8-bit RGB PNG with uncompressed (stored) deflate
// blocks, so that no compression library is needed. False when the file
// cannot be written or the image is empty.
bool WritePng(const std::string& path, const Image& image);

}  // namespace tavrel::test
