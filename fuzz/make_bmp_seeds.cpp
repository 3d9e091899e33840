// Writes the BMP seeds of the picture fuzzer into a folder:
//   make_bmp_seeds fuzz/corpus/bmp
// valid-*.bmp are files the reader must accept, corrupt-*.bmp files it must
// refuse; each file is decoded before it is written and a seed whose outcome
// disagrees with its name stops the program with status 1, so the names can
// be trusted by anything else that reads the folder.

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/BmpReader.h"
#include "tests/support/BmpBuilder.h"

namespace {

using tavrel::test::BmpSpec;
using tavrel::test::Bytes;
using tavrel::test::kBiAlphaBitFields;
using tavrel::test::kBiBitFields;
using tavrel::test::kBiJpeg;
using tavrel::test::kBiPng;
using tavrel::test::kBiRgb;
using tavrel::test::kBiRle4;
using tavrel::test::kBiRle8;
using Rows = std::vector<std::vector<std::uint32_t>>;

// The start of the name, "valid-" or "corrupt-", is the expected outcome that main holds the
// reader to. The bytes are the whole file, which for some seeds is a cut or altered one and may
// even be empty.
struct Seed {
  std::string name;  // without ".bmp"
  Bytes bytes;
};

// A ramp in which red rises and green falls evenly. For a count of 5, entry 2 has v = 510 / 4 =
// 127 and so the colour 0x7F8079. Up to 256 entries the step is at least 1, so no two entries are
// alike. A count of 1 divides by 1 instead of 0.
std::vector<std::uint32_t> Palette(int count) {
  std::vector<std::uint32_t> colours;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t v = static_cast<std::uint32_t>(i * 255 / (count > 1 ? count - 1 : 1));
    colours.push_back((v << 16) | ((255 - v) << 8) | ((v * 7) & 0xFF));
  }
  return colours;
}

// A width x height pattern of values below `limit`, top row first.
Rows Pattern(int width, int height, std::uint32_t limit, std::uint32_t salt = 0) {
  // The values come from position and salt alone, so each run gives the same files. The product
  // wraps in unsigned 32-bit arithmetic, and the remainder brings it below `limit`, which must not
  // be 0. The top left value is salt % limit.
  Rows rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rows[y].push_back((static_cast<std::uint32_t>(x * 31 + y * 17) * 2654435761u + salt) % limit);
  return rows;
}

// A well-formed file of `bits` per pixel; paletted depths get `colours`
// entries (0: the full table) and indices below that.
BmpSpec Image(int bits, int width, int height, int colours = 0, bool topDown = false) {
  BmpSpec s;
  s.width = width;
  // A negative height is how a BMP says that its rows are stored top first. PackRows gets the same
  // flag below, so header and row order agree.
  s.height = topDown ? -height : height;
  s.bitCount = static_cast<std::uint16_t>(bits);
  // Held in 64 bits because 2^32, the limit at 32 bits per pixel, does not fit in 32.
  std::uint64_t limit = bits >= 32 ? 0x100000000ull : std::uint64_t{1} << bits;
  if (bits <= 8) {
    const int count = colours != 0 ? colours : 1 << bits;
    // The header gets the 0 as it was passed, which in a BMP stands for the full table, while the
    // palette below still receives all 1 << bits entries.
    s.colorsUsed = static_cast<std::uint32_t>(colours);
    s.palette = Palette(count);
    limit = static_cast<std::uint64_t>(count);
  }
  // At 32 bits the limit cannot be passed as a 32-bit number, so the largest one that fits stands
  // in. The salt makes the first pixel 0x80402010, with something in each of its four bytes.
  const Rows rows = bits >= 32 ? Pattern(width, height, 0xFFFFFFFFu, 0x80402010u)
                               : Pattern(width, height, static_cast<std::uint32_t>(limit));
  s.pixels = tavrel::test::PackRows(bits, rows, topDown);
  return s;
}

BmpSpec BitFields(int bits, int width, int height, std::vector<std::uint32_t> masks, std::uint32_t headerSize = 40,
                  std::uint32_t compression = kBiBitFields) {
  // The pixels are the plain pattern for the depth, whatever the masks say. Any value is a valid
  // pixel under bit fields, so only masks, header size, compression and depth decide the outcome.
  BmpSpec s = Image(bits, width, height);
  s.headerSize = headerSize;
  s.compression = compression;
  s.masks = std::move(masks);
  return s;
}

// A header that claims a size and nothing behind it.
BmpSpec Claim(std::int32_t width, std::int32_t height, int bits = 24) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bitCount = static_cast<std::uint16_t>(bits);
  // Sixteen filler bytes whatever the size claimed, so a claim of 2^32 pixels still makes a tiny
  // file. No colour table is set; a caller that wants one adds it.
  s.pixels = Bytes(16, 0x55);
  return s;
}

// Every cut of `file` at the given offsets, each as a corrupt seed.
void Truncations(std::vector<Seed>& seeds, const std::string& kind, const Bytes& file,
                 const std::vector<std::size_t>& offsets) {
  for (std::size_t at : offsets) {
    // An offset is the number of bytes kept. One equal to the file's size would keep the whole
    // file, which is not corrupt, so it is left out along with larger ones.
    if (at >= file.size()) continue;
    seeds.push_back(
        {"corrupt-truncated-" + kind + "-at-" + std::to_string(at), Bytes(file.begin(), file.begin() + at)});
  }
}

// The order counts when two seeds have equal bytes: main keeps the first and drops the later name.
// The empty file, for instance, comes from all three Truncations calls and is written only as the
// info-8bit cut at 0.
std::vector<Seed> MakeSeeds() {
  using tavrel::test::BuildBmp;
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, const BmpSpec& spec) { seeds.push_back({name, BuildBmp(spec)}); };

  // Accepted: every depth and header form, with rows that need padding.
  add("valid-1bit", Image(1, 13, 3));
  {
    BmpSpec s = Image(1, 9, 2);
    s.headerSize = 12;
    add("valid-1bit-core", s);
  }
  add("valid-4bit", Image(4, 7, 3));
  add("valid-4bit-colors-used", Image(4, 5, 2, 5));
  add("valid-8bit", Image(8, 5, 4));
  add("valid-8bit-topdown", Image(8, 6, 3, 4, true));
  {
    BmpSpec s = Image(8, 3, 3, 3);
    s.headerSize = 124;
    add("valid-8bit-v5", s);
  }
  add("valid-16bit-555", Image(16, 3, 2));
  add("valid-16bit-565-bitfields", BitFields(16, 5, 2, {0xF800, 0x07E0, 0x001F}));
  add("valid-16bit-4444-v3-alpha", BitFields(16, 3, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 56));
  add("valid-24bit", Image(24, 3, 3));
  {
    BmpSpec s = Image(24, 2, 2);
    s.headerSize = 12;
    add("valid-24bit-core", s);
  }
  add("valid-24bit-topdown", Image(24, 5, 2, 0, true));
  // No masks here, so the top byte is not alpha: the first pixel is 0x80402010, yet the picture
  // fuzzer demands an opaque picture.
  add("valid-32bit", Image(32, 3, 2));
  add("valid-32bit-bitfields", BitFields(32, 3, 2, {0x00FF0000, 0x0000FF00, 0x000000FF}));
  add("valid-32bit-alphabitfields",
      BitFields(32, 2, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 40, kBiAlphaBitFields));
  add("valid-32bit-v4-argb", BitFields(32, 4, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 108));
  // Red and blue trade places against the other 32-bit seeds, so a reader that assumed a fixed
  // channel order would mix them up.
  add("valid-32bit-v2-bitfields", BitFields(32, 2, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, 52));
  // Three channels of ten bits and an alpha of two fill the 32 bits, so none of them is the usual
  // eight bits wide.
  add("valid-32bit-v5-10bit-channels", BitFields(32, 3, 2, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, 124));
  add("valid-1x1", Image(24, 1, 1));
  {
    BmpSpec s = Image(24, 2, 2);
    // Two rows of 6 bytes, padded to 8, make 16 bytes; these seven come after the last row and
    // must not lead to a refusal.
    s.pixels.insert(s.pixels.end(), {1, 2, 3, 4, 5, 6, 7});
    add("valid-trailing-bytes", s);
  }
  {
    BmpSpec s = Image(8, 2, 2, 2);
    const Bytes file = BuildBmp(s);
    // File size less pixel size is where the rows would start: 14 + 40 + 2 * 4 = 62, and the gap
    // moves that to 70. This has to come before the insert below, which makes s.pixels eight bytes
    // longer.
    s.pixelOffset = static_cast<std::uint32_t>(file.size() - s.pixels.size() + 8);
    s.pixels.insert(s.pixels.begin(), 8, 0xEE);  // a gap between the table and the rows
    add("valid-gap-before-pixels", s);
  }

  // Refused: the signature and the sizes.
  {
    Bytes file = BuildBmp(Image(24, 2, 2));
    file[1] = 'A';
    seeds.push_back({"corrupt-signature", file});
  }
  add("corrupt-zero-width", Claim(0, 4));
  add("corrupt-zero-height", Claim(4, 0));
  add("corrupt-negative-width", Claim(-4, 4));
  // INT32_MIN has no positive counterpart in 32 bits, so a reader must not simply negate it to
  // count the rows.
  add("corrupt-height-int-min", Claim(1, INT32_MIN));
  // This one does negate cleanly, to 2147483647 rows, and has to fail on its size.
  add("corrupt-topdown-height-int-max", Claim(1, -INT32_MAX));
  {
    BmpSpec s = Claim(0, 3);
    s.headerSize = 12;
    add("corrupt-core-zero-width", s);
  }
  add("corrupt-width-over-side", Claim(kbt::kMaxBmpSide + 1, 1));
  add("corrupt-height-over-side", Claim(1, kbt::kMaxBmpSide + 1));
  // Each side is exactly at its cap, so the seed is aimed at the limit on the product.
  add("corrupt-pixels-over-cap", Claim(kbt::kMaxBmpSide, kbt::kMaxBmpSide));
  add("corrupt-area-wraps-32bit", Claim(0x10000, 0x10000));  // 2^32 pixels: 0 in 32 bits
  // 65537 * 65535 is 2^32 - 1, which is -1 when taken as a signed 32-bit number.
  add("corrupt-area-wraps-32bit-odd", Claim(0x10001, 0xFFFF, 8));
  add("corrupt-width-int-max", Claim(INT32_MAX, 1, 1));
  // With the product wrapped to 0, a row would seem to take (0 + 31) / 32 * 4 = 0 bytes and the
  // file would look long enough. A row really takes 536870912.
  add("corrupt-stride-wraps-32bit", Claim(0x08000000, 1, 32));  // width * 32 bits = 2^32
  add("corrupt-huge-both-core", [] {
    BmpSpec s = Claim(0xFFFF, 0xFFFF);
    s.headerSize = 12;
    return s;
  }());
  add("corrupt-rows-short-of-height", [] {
    BmpSpec s = Image(24, 4, 4);
    s.height = 400;  // the rows of four
    return s;
  }());

  // Colour tables.
  {
    BmpSpec s = Image(1, 8, 1, 1);
    s.pixels = {0x80, 0, 0, 0};  // index 1 of a one-entry table
    add("corrupt-palette-index-past-1bit", s);
  }
  {
    BmpSpec s = Image(4, 2, 1, 5);
    // The high half of the byte is the left pixel, index 1, which is in range; only the second
    // pixel is at fault.
    s.pixels = {0x19, 0, 0, 0};  // index 9 of five
    add("corrupt-palette-index-past-4bit", s);
  }
  {
    BmpSpec s = Image(8, 3, 1, 3);
    // The fourth byte pads the row and is no pixel.
    s.pixels = {0, 1, 200, 0};
    add("corrupt-palette-index-past-8bit", s);
  }
  add("corrupt-colors-used-257", [] {
    BmpSpec s = Image(8, 2, 2);
    s.colorsUsed = 257;
    return s;
  }());
  add("corrupt-colors-used-3-on-1bit", [] {
    BmpSpec s = Image(1, 2, 2, 2);
    s.colorsUsed = 3;
    return s;
  }());
  add("corrupt-colors-used-huge", [] {
    BmpSpec s = Image(8, 2, 2, 4);
    s.colorsUsed = 0xFFFFFFFF;
    return s;
  }());
  add("corrupt-colors-used-wraps-32bit", [] {
    BmpSpec s = Image(8, 2, 2, 4);
    s.colorsUsed = 0x40000000;  // four bytes each: 2^32
    return s;
  }());
  add("corrupt-palette-past-offset", [] {
    BmpSpec s = Image(8, 2, 2);
    // The offset is 70, while 256 entries of four bytes reach from 54 to 1078.
    s.pixelOffset = 14 + 40 + 16;  // inside the 256-entry table
    return s;
  }());
  {
    const Bytes file = BuildBmp(Image(8, 2, 2));
    // Keeps 301 of the table's 1024 bytes, which ends inside its 76th entry.
    seeds.push_back({"corrupt-palette-truncated", Bytes(file.begin(), file.begin() + 14 + 40 + 301)});
  }

  // Depths and planes.
  for (int bits : {0, 2, 3, 7, 12, 15, 31, 48, 64, 0xFFFF}) {
    BmpSpec s = Claim(2, 2, bits);
    // Four entries are what two bits can index, so the seed of depth 2 does not fail for want of a
    // table.
    s.palette = Palette(4);
    add("corrupt-depth-" + std::to_string(bits), s);
  }
  for (int planes : {0, 2}) {
    BmpSpec s = Image(24, 2, 2);
    s.planes = static_cast<std::uint16_t>(planes);
    add("corrupt-planes-" + std::to_string(planes), s);
  }

  // Run-length files (not read at all), with runs that would overrun.
  const auto rle = [&](const std::string& name, int bits, std::uint32_t compression, Bytes codes) {
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bitCount = static_cast<std::uint16_t>(bits);
    s.compression = compression;
    s.palette = Palette(1 << bits);
    s.pixels = std::move(codes);
    add(name, s);
  };
  // Codes are pairs of a count and a value; after a 0 comes 0 for end of row, 1 for end of
  // picture, 2 for a jump, or a larger count of literal pixels. Here a run of 200 meets a row of
  // 4.
  rle("corrupt-rle8-run-past-row", 8, kBiRle8, {200, 1, 0, 0, 4, 2, 0, 1});
  rle("corrupt-rle8-run-past-last-row", 8, kBiRle8, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 255, 3, 0, 1});
  rle("corrupt-rle8-delta-past-end", 8, kBiRle8, {0, 2, 100, 100, 4, 1, 0, 1});
  rle("corrupt-rle8-absolute-past-row", 8, kBiRle8, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1});
  rle("corrupt-rle8-no-end", 8, kBiRle8, {4, 1, 4, 2});
  rle("corrupt-rle4-run-past-row", 4, kBiRle4, {99, 0x12, 0, 0, 4, 0x34, 0, 1});
  rle("corrupt-rle4-on-8bit", 8, kBiRle4, {4, 0x12, 0, 1});

  // Other compressions and compressions on the wrong depth.
  for (const auto& [name, compression] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"jpeg", kBiJpeg}, {"png", kBiPng}, {"unknown", 0xFFFFFFFF}}) {
    BmpSpec s = Image(24, 2, 2);
    s.compression = compression;
    add("corrupt-compression-" + name, s);
  }
  add("corrupt-bitfields-on-24bit", BitFields(24, 2, 2, {0xFF0000, 0x00FF00, 0x0000FF}));
  // The masks are sound for eight bits, 3 + 3 + 2, so the depth is what does not go with this
  // compression.
  add("corrupt-bitfields-on-8bit", BitFields(8, 2, 2, {0xE0, 0x1C, 0x03}));
  // The same masks and compression are accepted above behind a 40-byte header; only the header
  // size differs.
  add("corrupt-alphabitfields-on-v5",
      BitFields(32, 2, 2, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124, kBiAlphaBitFields));

  // Offsets.
  const auto offset = [&](const std::string& name, const BmpSpec& base, std::uint32_t at) {
    BmpSpec s = base;
    s.pixelOffset = at;
    add(name, s);
  };
  offset("corrupt-offset-past-end", Image(24, 2, 2), 4096);
  offset("corrupt-offset-max", Image(24, 2, 2), 0xFFFFFFFF);
  offset("corrupt-offset-zero", Image(24, 2, 2), 0);
  offset("corrupt-offset-inside-header", Image(24, 2, 2), 20);
  offset("corrupt-offset-into-masks", BitFields(32, 2, 2, {0xFF0000, 0xFF00, 0xFF}), 14 + 40 + 4);
  // The rows start at 54, so an offset of 55 leaves 35 of the 36 bytes they need.
  offset("corrupt-offset-leaves-rows-short", Image(24, 3, 3), 14 + 40 + 1);
  {
    const Bytes file = BuildBmp(Image(24, 3, 3));
    // The lost byte is padding of the last stored row, 9 bytes of pixels in 12. No pixel is
    // missing, and the file must still be refused.
    seeds.push_back({"corrupt-rows-one-byte-short", Bytes(file.begin(), file.end() - 1)});
  }
  add("corrupt-rows-without-padding", [] {
    BmpSpec s = Image(24, 3, 3);
    s.pixels.resize(27);  // 9 bytes a row, where rows take 12
    return s;
  }());

  // Header sizes.
  for (std::uint32_t size : {0u, 11u, 13u, 39u, 41u, 64u, 125u, 0xFFFFFFFFu}) {
    // Several sizes sit one off a size accepted above: 11 and 13 around 12, 39 and 41 around 40,
    // 125 after 124.
    BmpSpec s = Image(24, 2, 2);
    s.headerSize = size;
    add("corrupt-header-size-" + std::to_string(size), s);
  }
  {
    const Bytes file = BuildBmp(BitFields(32, 2, 2, {0xFF0000, 0xFF00, 0xFF}, 124));
    seeds.push_back({"corrupt-header-past-end", Bytes(file.begin(), file.begin() + 60)});
  }

  // Bit-field masks.
  add("corrupt-mask-empty-red", BitFields(16, 2, 2, {0, 0x07E0, 0x001F}));
  // The masks share no bit, so the gap inside red is the only fault.
  add("corrupt-mask-not-contiguous", BitFields(16, 2, 2, {0xF0F0, 0x0F00, 0x000F}));
  // Each mask is one unbroken run, but red and green both claim bit 16.
  add("corrupt-mask-overlap", BitFields(32, 2, 2, {0x00FF0000, 0x0001FF00, 0x000000FF}));
  add("corrupt-mask-wider-than-pixel", BitFields(16, 2, 2, {0x1F0000, 0x07E0, 0x001F}));
  add("corrupt-mask-alpha-overlaps", BitFields(32, 2, 2, {0xFF0000, 0xFF00, 0xFF, 0xFF0000FF}, 56));
  {
    const Bytes file = BuildBmp(BitFields(32, 2, 2, {0xFF0000, 0xFF00, 0xFF}));
    // Keeps 6 of the 12 mask bytes, so the cut falls inside the green mask.
    seeds.push_back({"corrupt-masks-truncated", Bytes(file.begin(), file.begin() + 14 + 40 + 6)});
  }

  // Cuts at every field of the file header and of three header forms, and
  // inside the table and the rows.
  const std::vector<std::size_t> fileHeader = {0, 1, 2, 4, 6, 8, 10, 12, 14, 16};
  std::vector<std::size_t> info = fileHeader;
  for (std::size_t at : {18, 20, 22, 24, 26, 28, 30, 32, 34, 38, 42, 46, 50, 52, 54}) info.push_back(at);
  info.push_back(14 + 40 + 6);       // inside the colour table
  info.push_back(14 + 40 + 16 + 3);  // inside the rows
  Truncations(seeds, "info-8bit", BuildBmp(Image(8, 3, 2, 4)), info);

  std::vector<std::size_t> v5 = fileHeader;
  // The header ends at 14 + 124 = 138, so the last of these cuts keeps all of it and no pixel; 139
  // and 150 then fall inside the 16 bytes of rows.
  for (std::size_t at = 18; at <= 138; at += 4) v5.push_back(at);
  v5.push_back(139);
  v5.push_back(138 + 12);
  Truncations(seeds, "v5-32bit", BuildBmp(BitFields(32, 2, 2, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124)), v5);

  std::vector<std::size_t> core = fileHeader;
  // The short header ends at 26: the last three cuts are one byte before its end, at its end, and
  // one byte into the rows.
  for (std::size_t at : {18, 20, 22, 24, 25, 26, 27}) core.push_back(at);
  {
    BmpSpec s = Image(24, 2, 2);
    s.headerSize = 12;
    Truncations(seeds, "core-24bit", BuildBmp(s), core);
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int wrong = 0;
  std::set<Bytes> written;  // cuts of different files can give the same bytes
  for (const Seed& seed : MakeSeeds()) {
    if (!written.insert(seed.bytes).second) continue;
    const bool accepted = !kbt::DecodeBmp(seed.bytes.data(), seed.bytes.size()).empty();
    const bool meant = seed.name.rfind("valid-", 0) == 0;
    if (accepted != meant) {
      std::fprintf(stderr, "%s: the reader %s it\n", seed.name.c_str(), accepted ? "accepts" : "refuses");
      // The seed is not written, but the loop goes on, so one run names every mismatch; the count
      // turns the exit status to 1 at the end.
      ++wrong;
      continue;
    }
    const std::string path = folder + "/" + seed.name + ".bmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // The close is checked too, since buffered bytes may reach the disk only then. The folder must
    // exist already, as fopen does not create it.
    if (!out || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out) != seed.bytes.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      return 1;
    }
  }
  return wrong == 0 ? 0 : 1;
}
