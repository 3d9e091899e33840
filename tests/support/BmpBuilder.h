#pragma once

// Builds BMP files byte by byte, valid or deliberately broken, for the
// picture tests and as seeds for the picture fuzzer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel::test {

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitFields = 3;
inline constexpr std::uint32_t kBiJpeg = 4;
inline constexpr std::uint32_t kBiPng = 5;
inline constexpr std::uint32_t kBiAlphaBitFields = 6;

using Bytes = std::vector<std::uint8_t>;

// What goes into the file. The defaults describe a 40-byte info header;
// fields are written as given, so a spec can describe a broken file too.
struct BmpSpec {
  // 12, 40, 52, 56, 108 or 124; any other value is written as it stands,
  // followed by the info header's fields (zero-padded up to it, below 124).
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colorsUsed = 0;
  // Red, green, blue and optionally alpha: after a 40-byte header when the
  // compression is a bit-field one, otherwise inside a header of 52 bytes
  // or more.
  std::vector<std::uint32_t> masks;
  std::vector<std::uint32_t> palette;        // 0x00RRGGBB; 3 bytes each after a core header, else 4
  Bytes pixels;                              // the pixel rows exactly as stored
  std::optional<std::uint32_t> pixelOffset;  // default: right after the palette
};

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The stored rows for pixel values given top row first: palette indices
// for 1, 4 and 8 bits, little-endian values of 2, 3 or 4 bytes otherwise;
// each row padded to 4 bytes, bottom row first unless topDown.
inline Bytes PackRows(int bitCount, const std::vector<std::vector<std::uint32_t>>& rowsTopFirst, bool topDown) {
  Bytes out;
  for (std::size_t i = 0; i < rowsTopFirst.size(); ++i) {
    const auto& row = rowsTopFirst[topDown ? i : rowsTopFirst.size() - 1 - i];
    Bytes packed;
    if (bitCount <= 8) {
      const int perByte = 8 / bitCount;
      packed.assign((row.size() + perByte - 1) / perByte, 0);
      for (std::size_t x = 0; x < row.size(); ++x) {
        const int shift = bitCount * (perByte - 1 - static_cast<int>(x % perByte));
        packed[x / perByte] |= static_cast<std::uint8_t>(row[x] << shift);
      }
    } else {
      for (std::uint32_t v : row)
        for (int byte = 0; byte < bitCount / 8; ++byte) packed.push_back(static_cast<std::uint8_t>(v >> (8 * byte)));
    }
    while (packed.size() % 4 != 0) packed.push_back(0);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

inline Bytes BuildBmp(const BmpSpec& s) {
  Bytes h;  // the header after the file header
  Put32(h, s.headerSize);
  if (s.headerSize == 12) {
    Put16(h, static_cast<std::uint32_t>(s.width));
    Put16(h, static_cast<std::uint32_t>(s.height));
    Put16(h, s.planes);
    Put16(h, s.bitCount);
  } else {
    Put32(h, static_cast<std::uint32_t>(s.width));
    Put32(h, static_cast<std::uint32_t>(s.height));
    Put16(h, s.planes);
    Put16(h, s.bitCount);
    Put32(h, s.compression);
    Put32(h, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(h, 2835);  // 72 dots per inch
    Put32(h, 2835);
    Put32(h, s.colorsUsed);
    Put32(h, 0);
    const auto mask = [&](std::size_t i) { return i < s.masks.size() ? s.masks[i] : 0u; };
    if (s.headerSize >= 52)
      for (std::size_t i = 0; i < 3; ++i) Put32(h, mask(i));
    if (s.headerSize >= 56) Put32(h, mask(3));
    if (s.headerSize >= 108) {
      Put32(h, 0x73524742);  // 'sRGB'
      while (h.size() < 108) Put32(h, 0);
    }
    while (h.size() < s.headerSize && s.headerSize <= 124) Put32(h, 0);
  }

  Bytes tables;
  const bool bitFields = s.compression == kBiBitFields || s.compression == kBiAlphaBitFields;
  if (s.headerSize == 40 && bitFields)
    for (std::uint32_t m : s.masks) Put32(tables, m);
  for (std::uint32_t c : s.palette) {
    tables.push_back(static_cast<std::uint8_t>(c));
    tables.push_back(static_cast<std::uint8_t>(c >> 8));
    tables.push_back(static_cast<std::uint8_t>(c >> 16));
    if (s.headerSize != 12) tables.push_back(0);
  }

  const std::uint32_t offset = static_cast<std::uint32_t>(14 + h.size() + tables.size());
  Bytes file = {'B', 'M'};
  Put32(file, static_cast<std::uint32_t>(offset + s.pixels.size()));
  Put32(file, 0);
  Put32(file, s.pixelOffset.value_or(offset));
  file.insert(file.end(), h.begin(), h.end());
  file.insert(file.end(), tables.begin(), tables.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

}  // namespace tavrel::test
