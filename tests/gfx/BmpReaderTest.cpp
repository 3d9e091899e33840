/*
 * Checks DecodeBmp against files built in memory: a BmpSpec describes a file, BuildBmp turns it
 * into bytes, and Decode hands those to the reader. One table of valid files is used twice, first
 * for exact pixels and then cut at every shorter length, where the result must be empty. A second
 * table damages four valid bases and pins the refusal reason for each case. The last test decodes
 * two icons from the source tree. Expected pixels are 0xAARRGGBB with the top row first, whatever
 * row order the file stores.
 */
#include "gfx/BmpReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BmpBuilder.h"

namespace tavrel::test {
namespace {

using namespace kbt;

using test::BmpSpec;
using test::Bytes;
using Rows = std::vector<std::vector<std::uint32_t>>;

// Decodes from a buffer of exactly the file's size, so that a sanitizer
// build catches any read past the end.
Picture Decode(const Bytes& file, BmpRefusal* why = nullptr) {
  // An empty file gets a one-byte buffer but is still passed with size 0, so the reader has to go
  // by the size and not by the pointer.
  const auto copy = std::make_unique<std::uint8_t[]>(file.size() + (file.empty() ? 1 : 0));
  std::copy(file.begin(), file.end(), copy.get());
  return DecodeBmp(copy.get(), file.size(), why);
}

// Takes the rows top row first and reads the width from rows[0], so there must be at least one
// row. A negative height is how BMP marks top-down storage; PackRows gets the same flag so that
// the bytes agree with the header. Two rows give height 2, or -2 with topDown.
BmpSpec Spec(int bits, const Rows& rows, bool topDown = false) {
  BmpSpec s;
  s.bitCount = static_cast<std::uint16_t>(bits);
  s.width = static_cast<std::int32_t>(rows[0].size());
  s.height = static_cast<std::int32_t>(rows.size()) * (topDown ? -1 : 1);
  s.pixels = test::PackRows(bits, rows, topDown);
  return s;
}

// Takes the spec by value, so a shared base such as rgb24 stays intact however many variants are
// made from it. The change comes before BuildBmp runs, whereas Patched edits finished bytes.
BmpSpec With(BmpSpec s, const std::function<void(BmpSpec&)>& change) {
  change(s);
  return s;
}

// For damage that has to be done after BuildBmp: a changed signature, a missing last byte, or a
// header size that disagrees with the header actually written.
Bytes Patched(Bytes file, const std::function<void(Bytes&)>& change) {
  change(file);
  return file;
}

// 256 entries that all differ, so a wrong index gives a wrong colour: red is the index, green is
// 255 minus it, blue is half of it. Entry 200 is 0xC83764.
std::vector<std::uint32_t> GreyRamp() {
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.push_back((i << 16) | ((255 - i) << 8) | (i / 2));
  return palette;
}

// The pixel expected for palette index i: GreyRamp's formula plus full alpha, because palette
// colours decode as opaque. The two formulas must change together. Ramp(5) is 0xFF05FA02.
constexpr std::uint32_t Ramp(std::uint32_t i) { return 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i / 2); }

struct ValidCase {
  std::string name;
  Bytes file;
  int width;
  int height;
  std::vector<std::uint32_t> expected;  // top row first
};

// Both the exact-pixel test and the truncation test walk this table, so a case added here is also
// cut at every length. Its file must therefore end with bytes the reader needs; unused bytes after
// the pixels would let a shortened file still decode and fail the truncation test.
std::vector<ValidCase> ValidCases() {
  std::vector<ValidCase> cases;
  const auto add = [&](std::string name, const BmpSpec& spec, std::vector<std::uint32_t> expected) {
    // The decoded picture reports a positive height even where the header stores a negative one.
    const int height = spec.height < 0 ? -spec.height : spec.height;
    cases.push_back({std::move(name), test::BuildBmp(spec), spec.width, height, std::move(expected)});
  };
  // The two palette entries of the 1-bit cases as decoded, with full alpha: A for index 0, B for
  // index 1.
  constexpr std::uint32_t A = 0xFF102030, B = 0xFFA0B0C0;

  // Nine pixels a row cross a byte boundary; rows are padded to 4 bytes.
  add("1bit_9x2",
      With(Spec(1, {{1, 0, 1, 1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 1, 1, 0, 0}}),
           [](BmpSpec& s) {
             s.palette = {0x102030, 0xA0B0C0};
           }),
      {B, A, B, B, A, A, A, B, B, A, B, A, A, B, B, B, A, A});
  // Three 4-bit pixels fill one and a half bytes, so half of the second byte is unused. A
  // colorsUsed of 3 shortens the table from the 16 entries that 4 bits could address, and index 2
  // reaches the last one.
  add("4bit_3x2_three_colours",
      With(Spec(4, {{0, 1, 2}, {2, 2, 1}}),
           [](BmpSpec& s) {
             s.colorsUsed = 3;
             s.palette = {0xFF0000, 0x00FF00, 0x0000FF};
           }),
      {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00});
  // Index 255 reaches the last palette entry. Three one-byte pixels leave one byte of padding in
  // each row, so ignoring the padding would shift the other rows.
  add("8bit_3x3_full_palette",
      With(Spec(8, {{0, 1, 255}, {128, 7, 9}, {200, 100, 50}}), [](BmpSpec& s) { s.palette = GreyRamp(); }),
      {Ramp(0), Ramp(1), Ramp(255), Ramp(128), Ramp(7), Ramp(9), Ramp(200), Ramp(100), Ramp(50)});
  add("8bit_top_down", With(Spec(8, {{1, 2}, {3, 0}}, true), [](BmpSpec& s) { s.palette = GreyRamp(); }),
      {Ramp(1), Ramp(2), Ramp(3), Ramp(0)});
  // Nine bytes a row are padded to 12. This case and the next store the same picture in the two
  // row orders and expect identical pixels.
  add("24bit_bottom_up_3x2", Spec(24, {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x000000}}),
      {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF000000});
  add("24bit_top_down_3x2", Spec(24, {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x000000}}, true),
      {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF000000});
  // Three colour bytes and one of padding. Through the truncation test this also shows that the
  // padding of the last row is required.
  add("24bit_1x1", Spec(24, {{0x0A0B0C}}), {0xFF0A0B0C});
  // Without bit fields the fourth byte is not alpha: 0x80 and 0x00 both come out as 0xFF.
  add("32bit_rgb_alpha_byte_ignored", Spec(32, {{0x80112233, 0x00FFFFFF}}), {0xFF112233, 0xFFFFFFFF});
  // 5 bits scale with rounding: 16 -> 132, 8 -> 66, 1 -> 8; the top bit is unused.
  add("16bit_555", Spec(16, {{0x7C00, 0x03E0, 0x001F}, {0x8000 | (16 << 10) | (8 << 5) | 1, 0x7FFF, 0}}),
      {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF844208, 0xFFFFFFFF, 0xFF000000});
  // Six green bits scale to 32 * 255 / 63 = 129.5, rounded to 130 (0x82). A 1 in five bits gives
  // 8.2, so 8, and a 1 in six bits gives 4.05, so 4.
  add("16bit_565_bit_fields",
      With(Spec(16, {{0xFFFF, 32 << 5}, {(1 << 11) | (1 << 5) | 1, 0}}),
           [](BmpSpec& s) {
             s.compression = test::kBiBitFields;
             s.masks = {0xF800, 0x07E0, 0x001F};
           }),
      {0xFFFFFFFF, 0xFF008200, 0xFF080408, 0xFF000000});
  // A 52-byte header holds the three colour masks inside itself, where a 40-byte one is followed
  // by them. There is no alpha mask, so the pixels are opaque.
  add("16bit_565_v2_header",
      With(Spec(16, {{0xF800, 0x001F}}),
           [](BmpSpec& s) {
             s.headerSize = 52;
             s.compression = test::kBiBitFields;
             s.masks = {0xF800, 0x07E0, 0x001F};
           }),
      {0xFFFF0000, 0xFF0000FF});
  // Four bits scale by 17: in 0x8F00 alpha 8 becomes 0x88 and red 15 becomes 0xFF. The fourth mask
  // supplies the alpha, which this compression value allows without a longer header.
  add("16bit_4444_alpha_bit_fields",
      With(Spec(16, {{0x8F00, 0xF0F0}}),
           [](BmpSpec& s) {
             s.compression = test::kBiAlphaBitFields;
             s.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
           }),
      {0x88FF0000, 0xFF00FF00});
  // Colours are not multiplied by alpha: 0x80FF0000 keeps red at 255. The all-zero pixel stays
  // fully transparent instead of being made opaque.
  add("32bit_v5_alpha",
      With(Spec(32, {{0x80FF0000, 0x00000000}, {0xFF123456, 0x40404040}}),
           [](BmpSpec& s) {
             s.headerSize = 124;
             s.compression = test::kBiBitFields;
             s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
           }),
      {0x80FF0000, 0x00000000, 0xFF123456, 0x40404040});
  // Alpha sits in the low byte here, so channels must be found through the masks and not at fixed
  // positions: 0x11223344 has alpha 0x44 and comes out as 0x44112233.
  add("32bit_v4_rgba_order",
      With(Spec(32, {{0x11223344}}),
           [](BmpSpec& s) {
             s.headerSize = 108;
             s.compression = test::kBiBitFields;
             s.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
           }),
      {0x44112233});
  // The 56-byte header is the 52-byte one plus an alpha mask, so the stored 0x7F is kept.
  add("32bit_v3_alpha",
      With(Spec(32, {{0x7F010203}}),
           [](BmpSpec& s) {
             s.headerSize = 56;
             s.compression = test::kBiBitFields;
             s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
           }),
      {0x7F010203});
  // An info header carries no alpha mask: the pixels are opaque.
  add("32bit_info_bit_fields_opaque",
      With(Spec(32, {{0x7F112233}}),
           [](BmpSpec& s) {
             s.compression = test::kBiBitFields;
             s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
           }),
      {0xFF112233});
  // Ten-bit channels keep their top 8 bits.
  add("32bit_10_10_10",
      With(Spec(32, {{(0x3FFu << 20) | (0x200u << 10) | 0x0FF}}),
           [](BmpSpec& s) {
             // Red 0x3FF gives 0xFF, green 0x200 gives 0x80 and blue 0x0FF gives 0x3F. The two low
             // bits are dropped without rounding: 255 / 4 is 63.75, which would round to 0x40.
             s.compression = test::kBiBitFields;
             s.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
           }),
      {0xFFFF803F});
  // The 12-byte core header has 16-bit sides and no colour count, and its palette entries take
  // three bytes instead of four.
  add("core_1bit_2x2",
      With(Spec(1, {{0, 1}, {1, 1}}),
           [](BmpSpec& s) {
             s.headerSize = 12;
             s.palette = {0x102030, 0xA0B0C0};
           }),
      {A, B, B, B});
  add("core_24bit", With(Spec(24, {{0x010203, 0x040506}}), [](BmpSpec& s) { s.headerSize = 12; }),
      {0xFF010203, 0xFF040506});
  // A gap between the colour table and the pixels is allowed.
  add("8bit_pixels_after_a_gap",
      With(Spec(8, {{5}}),
           [](BmpSpec& s) {
             s.palette = GreyRamp();
             // 0xEE is itself a valid palette index, so a reader that ignored the pixel offset
             // would not fail but return Ramp(0xEE); only the exact pixel check tells the two
             // apart.
             s.pixels.insert(s.pixels.begin(), 16, 0xEE);
             // Filler plus the single pixel padded to a 4-byte row, with nothing after it.
             s.pixels.resize(16 + 4);
             // File header 14, info header 40, 256 entries of 4 bytes, then the gap: the pixels
             // start at byte 1094.
             s.pixelOffset = 14 + 40 + 1024 + 16;
           }),
      {Ramp(5)});
  return cases;
}

TEST(BmpReader, DecodesValidFilesToExactPixels) {
  for (const ValidCase& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    // Starts at a refusal, so that kNone afterwards proves the reader wrote it on success.
    BmpRefusal why = BmpRefusal::kPixelOffset;
    const Picture picture = Decode(c.file, &why);
    EXPECT_EQ(why, BmpRefusal::kNone);
    // These checks are fatal because the loop below indexes the picture by the expected count;
    // with fewer pixels it would read past the end.
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    ASSERT_EQ(picture.pixels.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(picture.pixels[i], c.expected[i]) << "pixel " << i % c.width << "," << i / c.width;
  }
}

// The cuts fall in headers, masks, palette, pixels and the last row's padding. The reason is not
// compared, since it depends on where the cut falls. Leaving out the reason pointer also checks
// that the reader accepts null for it.
TEST(BmpReader, EveryTruncationOfAValidFileIsRejected) {
  for (const ValidCase& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    for (std::size_t length = 0; length < c.file.size(); ++length) {
      const Picture picture = Decode(Bytes(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(length)));
      ASSERT_TRUE(picture.empty()) << "length " << length;
      ASSERT_TRUE(picture.pixels.empty());
    }
  }
}

// Each case breaks a valid base and names the refusal it must get, since a file refused for
// another reason would hide that the intended check was never reached. Where several rules are
// broken, the reason also fixes the order of the checks: 65537 by 65537 with a few bytes of data
// must report the size, not the missing pixels.
TEST(BmpReader, RejectsCorruptFiles) {
  const BmpSpec rgb24 = Spec(24, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // Four colours and indexes 0 to 3, so 4 is the first index past the table.
  const BmpSpec indexed8 = With(Spec(8, {{0, 1}, {2, 3}}), [](BmpSpec& s) {
    s.colorsUsed = 4;
    s.palette = {0x111111, 0x222222, 0x333333, 0x444444};
  });
  // The masks follow the 40-byte header and take 12 bytes, so pixels can start at 14 + 40 + 12 =
  // 66 at the earliest; the case with an offset inside the masks uses 58.
  const BmpSpec fields16 = With(Spec(16, {{1, 2}}), [](BmpSpec& s) {
    s.compression = test::kBiBitFields;
    s.masks = {0xF800, 0x07E0, 0x001F};
  });
  const BmpSpec fields32 = With(Spec(32, {{1, 2}}), [](BmpSpec& s) {
    s.headerSize = 124;
    s.compression = test::kBiBitFields;
    s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  });
  // A base that was itself refused would let cases below pass for the wrong reason.
  for (const BmpSpec* base : {&rgb24, &indexed8, &fields16, &fields32})
    ASSERT_FALSE(Decode(test::BuildBmp(*base)).empty()) << "the bases themselves are valid";

  // 78 bytes: 14 + 40 of headers and two rows of 12 that need no padding. A header size patched to
  // 124 is a known one that runs past the end, hence kTruncated, while 64 is refused as a size.
  const Bytes file24 = test::BuildBmp(rgb24);
  // Pixels, masks and palette stay those of the base unless the change touches them, so a new
  // width or depth no longer agrees with the data.
  const auto mutate = [](const BmpSpec& base, const std::function<void(BmpSpec&)>& change) {
    return test::BuildBmp(With(base, change));
  };
  // A colour table cut short is expected as kPixelOffset: the declared count decides where the
  // table ends, and the pixels then start before that end. With colorsUsed 0 at 8 bits the table
  // runs to 14 + 40 + 1024 = 1078, far beyond the four entries present.
  struct Case {
    BmpRefusal why;
    std::string name;
    Bytes file;
  };
  // The size cases approach the limits step by step: 16385 is too long for a side, 16384 by 16384
  // has too many pixels, and 8192 by 8192 passes the size check and fails only for want of data.
  // INT32_MIN as a height has no positive counterpart in 32 bits, so plain negation would
  // overflow.
  const std::vector<Case> cases = {
      {BmpRefusal::kTruncated, "no data", {}},
      {BmpRefusal::kNotBmp, "wrong signature", Patched(file24, [](Bytes& b) { b[1] = 'A'; })},
      {BmpRefusal::kPixelsPastEnd, "truncated pixels", Patched(file24, [](Bytes& b) { b.pop_back(); })},
      {BmpRefusal::kSize, "width 0", mutate(rgb24, [](BmpSpec& s) { s.width = 0; })},
      {BmpRefusal::kSize, "width -1", mutate(rgb24, [](BmpSpec& s) { s.width = -1; })},
      {BmpRefusal::kSize, "width INT32_MIN", mutate(rgb24, [](BmpSpec& s) { s.width = INT32_MIN; })},
      {BmpRefusal::kSize, "width INT32_MAX", mutate(rgb24, [](BmpSpec& s) { s.width = INT32_MAX; })},
      {BmpRefusal::kSize, "height 0", mutate(rgb24, [](BmpSpec& s) { s.height = 0; })},
      {BmpRefusal::kSize, "height INT32_MIN", mutate(rgb24, [](BmpSpec& s) { s.height = INT32_MIN; })},
      {BmpRefusal::kSize, "width 16385", mutate(rgb24, [](BmpSpec& s) { s.width = 16385; })},
      {BmpRefusal::kSize, "height -16385", mutate(rgb24, [](BmpSpec& s) { s.height = -16385; })},
      {BmpRefusal::kSize, "16384 by 16384 is too many pixels",
       mutate(rgb24, [](BmpSpec& s) { s.width = s.height = 16384; })},
      {BmpRefusal::kPixelsPastEnd, "8192 by 8192 with few bytes",
       mutate(rgb24, [](BmpSpec& s) { s.width = s.height = 8192; })},
      {BmpRefusal::kSize, "width times height past 32 bits",
       mutate(rgb24, [](BmpSpec& s) { s.width = s.height = 65537; })},
      {BmpRefusal::kSize, "32-bit row size past 32 bits",
       mutate(fields32,
              [](BmpSpec& s) {
                // Four bytes times 0x40000001 is 0x100000004, which wraps to a row of 4 bytes in
                // 32 bits and would then seem to fit. Likewise 65537 * 65537 in the case above
                // wraps to 131073.
                s.width = 0x40000001;
                s.height = 1;
              })},
      {BmpRefusal::kPlanes, "planes 0", mutate(rgb24, [](BmpSpec& s) { s.planes = 0; })},
      {BmpRefusal::kPlanes, "planes 2", mutate(rgb24, [](BmpSpec& s) { s.planes = 2; })},
      {BmpRefusal::kDepth, "0 bits", mutate(rgb24, [](BmpSpec& s) { s.bitCount = 0; })},
      {BmpRefusal::kDepth, "2 bits", mutate(indexed8, [](BmpSpec& s) { s.bitCount = 2; })},
      {BmpRefusal::kDepth, "7 bits", mutate(indexed8, [](BmpSpec& s) { s.bitCount = 7; })},
      {BmpRefusal::kDepth, "48 bits", mutate(rgb24, [](BmpSpec& s) { s.bitCount = 48; })},
      {BmpRefusal::kDepth, "64 bits", mutate(rgb24, [](BmpSpec& s) { s.bitCount = 64; })},
      {BmpRefusal::kCompression, "RLE8", mutate(indexed8, [](BmpSpec& s) { s.compression = test::kBiRle8; })},
      {BmpRefusal::kCompression, "RLE4",
       mutate(indexed8,
              [](BmpSpec& s) {
                // RLE4 belongs to 4-bit pixels, so the depth changes with it; four colours are
                // still allowed there, which leaves the compression as the thing to refuse.
                s.bitCount = 4;
                s.compression = test::kBiRle4;
              })},
      {BmpRefusal::kCompression, "JPEG", mutate(rgb24, [](BmpSpec& s) { s.compression = test::kBiJpeg; })},
      {BmpRefusal::kCompression, "PNG", mutate(rgb24, [](BmpSpec& s) { s.compression = test::kBiPng; })},
      {BmpRefusal::kCompression, "compression 0xFFFFFFFF",
       mutate(rgb24, [](BmpSpec& s) { s.compression = 0xFFFFFFFF; })},
      {BmpRefusal::kCompression, "bit fields on 24 bits",
       mutate(rgb24,
              [](BmpSpec& s) {
                // The masks are well formed, and bit fields are accepted at 16 and 32 bits, so it
                // is the combination with 24 bits that is refused.
                s.compression = test::kBiBitFields;
                s.masks = {0xFF0000, 0xFF00, 0xFF};
              })},
      {BmpRefusal::kCompression, "bit fields on 8 bits",
       mutate(indexed8, [](BmpSpec& s) { s.compression = test::kBiBitFields; })},
      {BmpRefusal::kPixelOffset, "pixel offset 0xFFFFFFFF",
       mutate(rgb24, [](BmpSpec& s) { s.pixelOffset = 0xFFFFFFFF; })},
      {BmpRefusal::kPixelOffset, "pixel offset past the end",
       Patched(file24, [](Bytes& b) { test::Set32(b, 10, static_cast<std::uint32_t>(b.size()) + 1); })},
      {BmpRefusal::kPixelsPastEnd, "pixel offset at the end",
       Patched(file24, [](Bytes& b) { test::Set32(b, 10, static_cast<std::uint32_t>(b.size())); })},
      {BmpRefusal::kPixelOffset, "pixel offset inside the header",
       mutate(rgb24, [](BmpSpec& s) { s.pixelOffset = 14; })},
      {BmpRefusal::kPixelOffset, "pixel offset inside the colour table",
       mutate(indexed8, [](BmpSpec& s) { s.pixelOffset = 14 + 40 + 4; })},
      {BmpRefusal::kPixelOffset, "pixel offset inside the masks",
       mutate(fields16, [](BmpSpec& s) { s.pixelOffset = 14 + 40 + 4; })},
      {BmpRefusal::kColorTable, "257 colours for 8 bits",
       mutate(indexed8,
              [](BmpSpec& s) {
                // The table really holds 257 entries, so the file is not short: the count itself
                // is refused, since 8 bits address at most 256.
                s.colorsUsed = 257;
                s.palette.assign(257, 0x808080);
              })},
      {BmpRefusal::kColorTable, "0xFFFFFFFF colours", mutate(indexed8, [](BmpSpec& s) { s.colorsUsed = 0xFFFFFFFF; })},
      {BmpRefusal::kColorTable, "3 colours for 1 bit",
       mutate(indexed8,
              [](BmpSpec& s) {
                // One bit addresses two colours, so a third is refused. Palette and pixels are
                // adjusted to match, to leave the count as the only fault.
                s.bitCount = 1;
                s.colorsUsed = 3;
                s.palette.resize(3);
                s.pixels = test::PackRows(1, {{0, 1}, {1, 0}}, false);
              })},
      {BmpRefusal::kPixelOffset, "colour table cut short", mutate(indexed8, [](BmpSpec& s) { s.palette.pop_back(); })},
      {BmpRefusal::kPixelOffset, "full colour table cut short", mutate(indexed8, [](BmpSpec& s) { s.colorsUsed = 0; })},
      {BmpRefusal::kIndexPastColors, "index past the colour table",
       mutate(indexed8, [](BmpSpec& s) { s.pixels[0] = 4; })},
      {BmpRefusal::kMasks, "red mask 0", mutate(fields16, [](BmpSpec& s) { s.masks[0] = 0; })},
      {BmpRefusal::kMasks, "blue mask 0", mutate(fields32, [](BmpSpec& s) { s.masks[2] = 0; })},
      {BmpRefusal::kMasks, "mask not contiguous", mutate(fields16, [](BmpSpec& s) { s.masks[1] = 0x0505; })},
      {BmpRefusal::kMasks, "masks overlap", mutate(fields16, [](BmpSpec& s) { s.masks[1] = 0x0FE0; })},
      {BmpRefusal::kMasks, "alpha overlaps red", mutate(fields32, [](BmpSpec& s) { s.masks[3] = 0xFF800000; })},
      {BmpRefusal::kMasks, "mask wider than 16 bits", mutate(fields16, [](BmpSpec& s) { s.masks[0] = 0x1F800; })},
      {BmpRefusal::kTruncated, "masks missing", mutate(fields16, [](BmpSpec& s) { s.masks.clear(); })},
      {BmpRefusal::kHeaderSize, "header size 0", Patched(file24, [](Bytes& b) { test::Set32(b, 14, 0); })},
      {BmpRefusal::kHeaderSize, "header size 11", Patched(file24, [](Bytes& b) { test::Set32(b, 14, 11); })},
      {BmpRefusal::kHeaderSize, "header size 39", Patched(file24, [](Bytes& b) { test::Set32(b, 14, 39); })},
      {BmpRefusal::kHeaderSize, "header size 64", Patched(file24, [](Bytes& b) { test::Set32(b, 14, 64); })},
      {BmpRefusal::kTruncated, "header size past the end", Patched(file24, [](Bytes& b) { test::Set32(b, 14, 124); })},
      {BmpRefusal::kHeaderSize, "header size 0xFFFFFFFF",
       Patched(file24, [](Bytes& b) { test::Set32(b, 14, 0xFFFFFFFF); })},
  };
  for (const Case& c : cases) {
    // Starts at the success value, so a refusal that sets no reason fails the last check. The
    // checks are not fatal, so one wrong case does not hide the rest.
    BmpRefusal why = BmpRefusal::kNone;
    const Picture picture = Decode(c.file, &why);
    EXPECT_TRUE(picture.empty()) << c.name;
    EXPECT_TRUE(picture.pixels.empty()) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}

// Needs the source tree at the path compiled in as TAVREL_SOURCE_DIR. Only the pixel count is
// compared with the sides, not the colours.
TEST(BmpReader, DecodesTheShippedIcons) {
  for (const char* name : {"folder.bmp", "file.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TAVREL_SOURCE_DIR) + "/assets/" + name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Room for 65536 bytes, then shrunk to what fread returned. A larger icon would be cut off
    // here and fail to decode.
    Bytes bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const Picture picture = Decode(bytes);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
  }
}

}  // namespace
}  // namespace tavrel::test
