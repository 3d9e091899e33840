#include "gfx/BmpReader.h"

#include <bit>
#include <limits>
#include <vector>

namespace kbt {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;

// Little-endian fields; every caller has checked that the bytes are there.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// One colour channel of a bit-field pixel.
struct Channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;  // 0: the channel is absent

  // The channel's value scaled to 0..255: wider channels keep their top
  // 8 bits, narrower ones are scaled with rounding (5 bits: 31 -> 255).
  unsigned Extract(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    const std::uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
  }
};

// False unless `mask` is empty or one contiguous run of bits inside a pixel
// of `depth` bits.
bool MakeChannel(std::uint32_t mask, unsigned depth, Channel& channel) {
  channel = {};
  if (mask == 0) return true;
  if (depth < 32 && (mask >> depth) != 0) return false;
  const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
  const std::uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) return false;
  channel = {mask, shift, static_cast<unsigned>(std::popcount(mask))};
  return true;
}

// What the file header and the bitmap header say.
struct Layout {
  std::uint32_t pixelOffset = 0;
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, always positive
  bool topDown = false;
  unsigned depth = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colorsUsed = 0;
  std::size_t paletteEntrySize = 4;
};

// How a pixel of more than 8 bits becomes a colour, and where the colour
// table starts.
struct PixelFormat {
  bool bitFields = false;
  Channel channels[4];       // red, green, blue, alpha; with bitFields or 16 bits
  std::size_t tablePos = 0;  // offset of what follows the header and its masks
};

bool IsKnownHeaderSize(std::uint32_t size) {
  return size == kCoreHeaderSize || size == kInfoHeaderSize || size == 52 || size == 56 || size == 108 || size == 124;
}

// The file header and the bitmap header, with the picture's size checked.
BmpRefusal ReadLayout(const std::uint8_t* data, std::size_t size, Layout& l) {
  if (data == nullptr || size < kFileHeaderSize + 4) return BmpRefusal::kTruncated;
  if (data[0] != 'B' || data[1] != 'M') return BmpRefusal::kNotBmp;
  l.pixelOffset = U32(data + 10);
  l.headerSize = U32(data + 14);
  if (l.pixelOffset > size) return BmpRefusal::kPixelOffset;
  if (!IsKnownHeaderSize(l.headerSize)) return BmpRefusal::kHeaderSize;
  if (size - kFileHeaderSize < l.headerSize) return BmpRefusal::kTruncated;
  const std::uint8_t* h = data + kFileHeaderSize;

  unsigned planes = 0;
  if (l.headerSize == kCoreHeaderSize) {
    l.width = U16(h + 4);
    l.height = U16(h + 6);
    planes = U16(h + 8);
    l.depth = U16(h + 10);
    l.paletteEntrySize = 3;
  } else {
    l.width = I32(h + 4);
    const std::int32_t height = I32(h + 8);
    if (height == std::numeric_limits<std::int32_t>::min()) return BmpRefusal::kSize;
    l.topDown = height < 0;
    l.height = l.topDown ? -static_cast<std::int64_t>(height) : height;
    planes = U16(h + 12);
    l.depth = U16(h + 14);
    l.compression = U32(h + 16);
    l.colorsUsed = U32(h + 32);
  }
  if (planes != 1) return BmpRefusal::kPlanes;
  if (l.width <= 0 || l.height <= 0 || l.width > kMaxBmpSide || l.height > kMaxBmpSide ||
      l.width * l.height > kMaxBmpPixels)
    return BmpRefusal::kSize;
  return BmpRefusal::kNone;
}

// The depth and compression, and the bit-field masks: after an info header,
// inside the later headers, or the 5-5-5 default of 16 bits.
BmpRefusal ReadMasks(const std::uint8_t* data, std::size_t size, const Layout& l, PixelFormat& f) {
  const std::uint8_t* h = data + kFileHeaderSize;
  f.tablePos = kFileHeaderSize + l.headerSize;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  switch (l.depth) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (l.compression != kBiRgb) return BmpRefusal::kCompression;
      return BmpRefusal::kNone;
    case 16:
    case 32: break;
    default: return BmpRefusal::kDepth;
  }
  if (l.compression == kBiBitFields && l.headerSize == kInfoHeaderSize) {
    if (size - f.tablePos < 12) return BmpRefusal::kTruncated;
    for (int i = 0; i < 3; ++i) masks[i] = U32(data + f.tablePos + 4 * i);
    f.tablePos += 12;
  } else if (l.compression == kBiAlphaBitFields && l.headerSize == kInfoHeaderSize) {
    if (size - f.tablePos < 16) return BmpRefusal::kTruncated;
    for (int i = 0; i < 4; ++i) masks[i] = U32(data + f.tablePos + 4 * i);
    f.tablePos += 16;
  } else if (l.compression == kBiBitFields && l.headerSize >= 52) {
    for (int i = 0; i < 3; ++i) masks[i] = U32(h + 40 + 4 * i);
    if (l.headerSize >= 56) masks[3] = U32(h + 52);
  } else if (l.compression != kBiRgb) {
    return BmpRefusal::kCompression;
  }
  f.bitFields = l.compression != kBiRgb;
  if (!f.bitFields && l.depth == 32) return BmpRefusal::kNone;
  if (!f.bitFields) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }

  for (int i = 0; i < 4; ++i)
    if (!MakeChannel(masks[i], l.depth, f.channels[i])) return BmpRefusal::kMasks;
  if (f.channels[0].bits == 0 || f.channels[1].bits == 0 || f.channels[2].bits == 0) return BmpRefusal::kMasks;
  if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]) ||
      (masks[3] & (masks[0] | masks[1] | masks[2])))
    return BmpRefusal::kMasks;
  return BmpRefusal::kNone;
}

// The colour table of 1, 4 and 8 bits, which must end before the pixels;
// at other depths only the masks must.
BmpRefusal ReadPalette(const std::uint8_t* data, const Layout& l, std::size_t tablePos,
                       std::vector<std::uint32_t>& palette) {
  if (l.depth > 8) return tablePos > l.pixelOffset ? BmpRefusal::kPixelOffset : BmpRefusal::kNone;
  const std::uint32_t maxColors = 1u << l.depth;
  if (l.colorsUsed > maxColors) return BmpRefusal::kColorTable;
  const std::uint32_t count = l.colorsUsed != 0 ? l.colorsUsed : maxColors;
  const std::size_t bytes = count * l.paletteEntrySize;
  if (tablePos > l.pixelOffset || l.pixelOffset - tablePos < bytes) return BmpRefusal::kPixelOffset;
  palette.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data + tablePos + i * l.paletteEntrySize;  // blue, green, red
    palette[i] = 0xFF000000u | (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
  }
  return BmpRefusal::kNone;
}

// One row of pixels, from src to dst.
bool DecodeRow(const std::uint8_t* src, const Layout& l, const PixelFormat& f,
               const std::vector<std::uint32_t>& palette, std::uint32_t* dst) {
  const int width = static_cast<int>(l.width);
  const unsigned depth = l.depth;
  if (depth <= 8) {
    const unsigned perByte = 8 / depth;
    const unsigned indexMask = (1u << depth) - 1;
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel sits in the byte's high bits.
      const unsigned shift = depth * (perByte - 1 - static_cast<unsigned>(x) % perByte);
      const unsigned index = (src[static_cast<unsigned>(x) / perByte] >> shift) & indexMask;
      if (index >= palette.size()) return false;
      dst[x] = palette[index];
    }
  } else if (depth == 24) {
    for (int x = 0; x < width; ++x, src += 3)
      dst[x] = 0xFF000000u | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0];
  } else if (depth == 32 && !f.bitFields) {
    for (int x = 0; x < width; ++x, src += 4) dst[x] = U32(src) | 0xFF000000u;
  } else {
    const Channel* c = f.channels;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t value = depth == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
      const unsigned a = c[3].bits != 0 ? c[3].Extract(value) : 255u;
      dst[x] = (a << 24) | (c[0].Extract(value) << 16) | (c[1].Extract(value) << 8) | c[2].Extract(value);
    }
  }
  return true;
}

// Every row, each padded to 4 bytes; bottom-up files fill the picture from
// its last row.
BmpRefusal DecodeRows(const std::uint8_t* data, std::size_t size, const Layout& l, const PixelFormat& f,
                      const std::vector<std::uint32_t>& palette, Picture& picture) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(l.width) * l.depth + 31) / 32 * 4;
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(l.height);
  if (imageBytes > size - l.pixelOffset) return BmpRefusal::kPixelsPastEnd;

  picture.width = static_cast<int>(l.width);
  picture.height = static_cast<int>(l.height);
  picture.pixels.resize(static_cast<std::size_t>(l.width * l.height));
  for (int row = 0; row < picture.height; ++row) {
    const std::uint8_t* src = data + l.pixelOffset + static_cast<std::size_t>(row) * stride;
    const int destRow = l.topDown ? row : picture.height - 1 - row;
    std::uint32_t* dst = picture.pixels.data() + static_cast<std::size_t>(destRow) * picture.width;
    if (!DecodeRow(src, l, f, palette, dst)) return BmpRefusal::kIndexPastColors;
  }
  return BmpRefusal::kNone;
}

}  // namespace

Picture DecodeBmp(const std::uint8_t* data, std::size_t size, BmpRefusal* why) {
  Layout layout;
  PixelFormat format;
  std::vector<std::uint32_t> palette;
  Picture picture;
  BmpRefusal refusal = ReadLayout(data, size, layout);
  if (refusal == BmpRefusal::kNone) refusal = ReadMasks(data, size, layout, format);
  if (refusal == BmpRefusal::kNone) refusal = ReadPalette(data, layout, format.tablePos, palette);
  if (refusal == BmpRefusal::kNone) refusal = DecodeRows(data, size, layout, format, palette, picture);
  if (why != nullptr) *why = refusal;
  if (refusal != BmpRefusal::kNone) return {};
  return picture;
}

}  // namespace kbt
