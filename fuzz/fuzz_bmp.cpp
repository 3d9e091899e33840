// Fuzzes the BMP reader with whole files.
//
// Checked: a refused file gives a picture with no size and no pixels; an
// accepted one has the width and height its header states (rows counted
// positive), each between 1 and the caps, width * height pixels, and holds
// every pixel row the header promises within the file; pictures without bit
// fields are opaque; decoding is deterministic, and bytes appended to an
// accepted file change nothing. Drawing an accepted picture anywhere keeps
// the frame opaque and inside its bounds. The input is an exact-size heap
// buffer, so any read past the file's end is caught.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "gfx/BmpReader.h"
#include "gfx/Canvas.h"

namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

bool Same(const kbt::Picture& a, const kbt::Picture& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// What the header of an accepted file says, read without the reader's help.
void CheckAgainstHeader(const std::uint8_t* data, std::size_t size, const kbt::Picture& picture) {
  FUZZ_CHECK(size >= 14 + 12 && data[0] == 'B' && data[1] == 'M');
  const std::uint32_t pixelOffset = U32(data + 10);
  const std::uint32_t headerSize = U32(data + 14);
  const std::uint8_t* h = data + 14;
  std::int64_t width = 0, height = 0;
  std::uint32_t depth = 0, compression = 0;
  if (headerSize == 12) {
    width = U16(h + 4);
    height = U16(h + 6);
    depth = U16(h + 10);
  } else {
    FUZZ_CHECK(headerSize >= 40 && size >= 14 + headerSize);
    width = static_cast<std::int32_t>(U32(h + 4));
    height = static_cast<std::int32_t>(U32(h + 8));
    depth = U16(h + 14);
    compression = U32(h + 16);
  }
  if (height < 0) height = -height;
  FUZZ_CHECK(picture.width == width && picture.height == height);

  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
  FUZZ_CHECK(pixelOffset <= size && stride * static_cast<std::uint64_t>(height) <= size - pixelOffset);

  const bool bitFields = compression == 3 || compression == 6;
  if (!bitFields) {
    for (std::uint32_t pixel : picture.pixels) FUZZ_CHECK((pixel >> 24) == 0xFF);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kbt::BmpRefusal why = kbt::BmpRefusal::kNone;
  const kbt::Picture picture = kbt::DecodeBmp(data, size, &why);
  FUZZ_CHECK(Same(kbt::DecodeBmp(data, size), picture));
  // A refused file, and only a refused one, has a reason.
  FUZZ_CHECK(picture.empty() == (why != kbt::BmpRefusal::kNone));

  if (picture.empty()) {
    FUZZ_CHECK(picture.width == 0 && picture.height == 0 && picture.pixels.empty());
    return 0;
  }
  FUZZ_CHECK(picture.width >= 1 && picture.height >= 1);
  FUZZ_CHECK(picture.width <= kbt::kMaxBmpSide && picture.height <= kbt::kMaxBmpSide);
  FUZZ_CHECK(std::int64_t{picture.width} * picture.height <= kbt::kMaxBmpPixels);
  FUZZ_CHECK(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height);
  CheckAgainstHeader(data, size, picture);

  std::vector<std::uint8_t> longer(data, data + size);
  longer.insert(longer.end(), {0xFF, 0x00, 0xA5, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF});
  FUZZ_CHECK(Same(kbt::DecodeBmp(longer.data(), longer.size()), picture));

  // The file header's reserved bytes, which the reader ignores, pick the place.
  static kbt::Canvas canvas(24, 24);
  canvas.Clear(0xFF000000u);
  canvas.DrawPicture(picture, static_cast<std::int8_t>(data[6]) / 4, static_cast<std::int8_t>(data[7]) / 4, data[8]);
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) FUZZ_CHECK((canvas.Pixel(x, y) >> 24) == 0xFF);
  return 0;
}
