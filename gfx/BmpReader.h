#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/Picture.h"

namespace kbt {

// The largest picture DecodeBmp accepts: each side at most this many pixels...
inline constexpr int kMaxBmpSide = 16384;
// ...and at most this many pixels in all (256 MiB of decoded pixels).
inline constexpr std::int64_t kMaxBmpPixels = std::int64_t{1} << 26;

// Why DecodeBmp refused a file.
enum class BmpRefusal {
  kNone,             // accepted
  kTruncated,        // the data ends inside the file header, the header or the bit-field masks
  kNotBmp,           // no "BM" signature
  kHeaderSize,       // a header size of no known kind
  kPlanes,           // other than one plane
  kSize,             // a side zero, negative or too large, or too many pixels
  kDepth,            // a bit depth not read
  kCompression,      // a compression not read at that depth
  kMasks,            // bit-field masks empty, not contiguous, too wide or overlapping
  kColorTable,       // more colours than the depth allows
  kPixelOffset,      // the pixels start past the end, or inside the header, masks or colour table
  kPixelsPastEnd,    // the pixel rows reach past the end of the data
  kIndexPastColors,  // a pixel indexes past the colour table
};

// Decodes the BMP file held in data[0..size) into a picture with straight
// ARGB pixels, rows top-down. Returns an empty picture (0 by 0) for anything
// it does not accept, and then sets *why (when given) to the reason; it sets
// kNone for an accepted file. It never reads outside data[0..size).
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
Picture DecodeBmp(const std::uint8_t* data, std::size_t size, BmpRefusal* why = nullptr);

}  // namespace kbt
