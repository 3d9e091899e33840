#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/Picture.h"

namespace kbt {

// The largest picture DecodeBmp accepts: each side at most this many pixels...
inline constexpr int kMaxBmpSide = 16384;
// ...and at most this many pixels in all (256 MiB of decoded pixels).
inline constexpr std::int64_t kMaxBmpPixels = std::int64_t{1} << 26;

// Decodes the BMP file held in data[0..size) into a picture with straight
// ARGB pixels, rows top-down. Returns an empty picture (0 by 0) for anything
// it does not accept; it never reads outside data[0..size).
//
// Accepted: the file header followed by a core (12 byte), info (40), V2 (52),
// V3 (56), V4 (108) or V5 (124) header; one plane; bottom-up rows (positive
// height) or top-down rows (negative height, not in core headers); and
//   1, 4, 8 bits with a colour table (uncompressed; opaque colours),
//   16 bits as 5-5-5 or bit fields, 24 bits, 32 bits with the alpha byte
//   ignored (uncompressed: opaque) or bit fields, whose alpha mask, when the
//   header carries one, gives each pixel's alpha.
// Rejected, among others: run-length, JPEG and PNG compression; other bit
// depths; a zero or negative width, a zero height, a side over kMaxBmpSide
// or more than kMaxBmpPixels pixels; bit-field masks that are empty (red,
// green, blue), not one contiguous run, wider than the pixel or overlapping;
// a colour table with more entries than the depth allows or a pixel that
// indexes past it; headers, masks or the colour table reaching past the
// pixel offset; pixel rows (each padded to 4 bytes) reaching past the end
// of the data. The file header's size field and the image size field are
// not trusted and not needed.
Picture DecodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace kbt
