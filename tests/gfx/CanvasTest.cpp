#include "gfx/Canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tavrel::test {
namespace {

using namespace kbt;

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;

// Every pixel of the canvas must be `inside` where in(x, y) holds and
// `outside` elsewhere.
template <typename In>
void ExpectPixels(const Canvas& canvas, In in, std::uint32_t inside, std::uint32_t outside, const std::string& what) {
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      ASSERT_EQ(canvas.Pixel(x, y), in(x, y) ? inside : outside) << what << " at " << x << "," << y;
}

TEST(Canvas, BlendsWithExactRoundedValues) {
  struct Case {
    std::uint32_t dst, src, expected;
  };
  const Case cases[] = {
      {kBlack, 0x00FFFFFF, kBlack},      // alpha 0 leaves the pixel
      {kBlack, 0xFF123456, 0xFF123456},  // alpha 255 copies
      {kBlack, 0x80FFFFFF, 0xFF808080},  // 255 * 128 / 255 = 128
      {kWhite, 0x80000000, 0xFF7F7F7F},  // 255 * 127 / 255 = 127
      {kBlack, 0x01FFFFFF, 0xFF010101},  // 255 / 255 = 1: the smallest opacity still shows
      {kWhite, 0xFE000000, 0xFF010101},
      {0xFF0000FF, 0x40FF8000, 0xFF4020BF},  // 64.5 -> 64, 32.6 -> 32, 191.5 -> 191
      {0x00336699, 0x00FFFFFF, 0x00336699},  // nothing drawn, nothing changed
      {0x00336699, 0x01000000, 0xFF336698},  // what is drawn on becomes opaque; 152.9 -> 152
  };
  for (const Case& c : cases) {
    Canvas canvas(1, 1);
    canvas.Pixels()[0] = c.dst;
    canvas.FillRect(0, 0, 0, 0, c.src);
    EXPECT_EQ(canvas.Pixel(0, 0), c.expected) << std::hex << c.src << " over " << c.dst;
  }
}

// The blend is computed without divisions; it must agree with the
// documented formula for every source, destination and opacity.
TEST(Canvas, BlendMatchesTheFormulaForEveryValue) {
  Canvas canvas(256, 1);
  for (std::uint32_t a = 0; a < 256; ++a)
    for (std::uint32_t src = 0; src < 256; ++src) {
      // Destination channels run through every value; red, green and blue differ.
      for (std::uint32_t d = 0; d < 256; ++d) canvas.Pixels()[d] = (d << 16) | ((255 - d) << 8) | (d ^ 0x5A);
      canvas.FillRect(0, 0, 255, 0, (a << 24) | (src << 16) | (src << 8) | src);
      for (std::uint32_t d = 0; d < 256; ++d) {
        const auto blend = [&](std::uint32_t dst) { return (src * a + dst * (255 - a) + 127) / 255; };
        const std::uint32_t expected = a == 0 ? (d << 16) | ((255 - d) << 8) | (d ^ 0x5A)
                                              : 0xFF000000 | (blend(d) << 16) | (blend(255 - d) << 8) | blend(d ^ 0x5A);
        ASSERT_EQ(canvas.Pixel(d, 0), expected) << "a " << a << " src " << src << " dst " << d;
      }
    }
}

TEST(Canvas, FillRectIsClippedToTheFrame) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"inside", 2, 1, 4, 3},
      {"one pixel", 3, 3, 3, 3},
      {"over the left and top edges", -3, -2, 1, 0},
      {"over the right and bottom edges", 6, 4, 12, 9},
      {"the whole int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {"left of the frame", -10, 0, -1, 5},
      {"below the frame", 0, 6, 7, 6},
      {"far away", INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX},
      {"inverted", 4, 1, 2, 3},
      {"inverted across the whole range", INT_MAX, 0, INT_MIN, 5},
  };
  for (const Case& c : cases) {
    Canvas canvas(8, 6);
    canvas.FillRect(c.left, c.top, c.right, c.bottom, kRed);
    ExpectPixels(
        canvas, [&](int x, int y) { return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom; }, kRed, kBlack,
        c.name);
  }
}

TEST(Canvas, ClipRectLimitsEveryOperationButClear) {
  Canvas canvas(8, 6);
  canvas.SetClip({2, 1, 5, 3});
  const auto inClip = [](int x, int y) { return x >= 2 && x <= 5 && y >= 1 && y <= 3; };
  canvas.FillRect(0, 0, 7, 5, kRed);
  ExpectPixels(canvas, inClip, kRed, kBlack, "fill");

  Picture white{8, 6, std::vector<std::uint32_t>(48, kWhite)};
  canvas.Clear(kBlack);
  canvas.DrawPicture(white, 0, 0);
  ExpectPixels(canvas, inClip, kWhite, kBlack, "picture");

  const std::vector<std::uint8_t> full(48, 255);
  canvas.Clear(kBlack);
  canvas.BlendMask(full.data(), 8, 6, 8, 0, 0, kWhite);
  ExpectPixels(canvas, inClip, kWhite, kBlack, "mask");

  canvas.Clear(0x00123456);
  ExpectPixels(
      canvas, [](int, int) { return true; }, 0xFF123456, 0, "clear ignores the clip and is opaque");

  canvas.ResetClip();
  canvas.FillRect(0, 0, 7, 5, kRed);
  ExpectPixels(
      canvas, [](int, int) { return true; }, kRed, 0, "clip reset");
}

TEST(Canvas, LaterDrawsGoOverEarlierOnes) {
  Canvas canvas(4, 1);
  canvas.FillRect(0, 0, 2, 0, kRed);
  canvas.FillRect(1, 0, 3, 0, 0x800000FF);
  EXPECT_EQ(canvas.Pixel(0, 0), kRed);
  EXPECT_EQ(canvas.Pixel(1, 0), 0xFF7F0080);  // half blue over red
  EXPECT_EQ(canvas.Pixel(2, 0), 0xFF7F0080);
  EXPECT_EQ(canvas.Pixel(3, 0), 0xFF000080);  // half blue over black
}

TEST(Canvas, WrappedMemoryKeepsItsRowPadding) {
  constexpr std::uint32_t kGuard = 0x12345678;
  std::vector<std::uint32_t> memory(5 * 3, kGuard);  // 3 by 3 pixels, stride 5
  Canvas canvas(memory.data(), 3, 3, 5);
  ASSERT_EQ(canvas.Stride(), 5);
  canvas.Clear(kBlack);
  canvas.FillRect(-100, -100, 100, 100, kRed);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(memory[y * 5 + x], x < 3 ? kRed : kGuard) << x << "," << y;

  Canvas invalid(memory.data(), 6, 3, 5);  // stride shorter than a row
  EXPECT_EQ(invalid.Width(), 0);
  invalid.FillRect(0, 0, 10, 10, kWhite);
  Canvas moved(std::move(canvas));
  EXPECT_EQ(canvas.Width(), 0);
  moved.FillRect(0, 0, 0, 0, kWhite);
  EXPECT_EQ(memory[0], kWhite);
}

// A 2 by 2 picture: opaque red, half-transparent green, transparent blue,
// quarter-opaque white.
Picture Quad() { return Picture{2, 2, {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x40FFFFFF}}; }
constexpr std::uint32_t kQuadOverBlack[] = {0xFFFF0000, 0xFF008000, kBlack, 0xFF404040};

TEST(Canvas, DrawPictureBlendsEachPixelTimesTheMultiplier) {
  Canvas canvas(2, 2);
  canvas.DrawPicture(Quad(), 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(canvas.Pixel(i % 2, i / 2), kQuadOverBlack[i]) << i;

  canvas.Clear(kBlack);
  canvas.DrawPicture(Quad(), 0, 0, 128);  // opacities 128, 64, 0, 32
  EXPECT_EQ(canvas.Pixel(0, 0), 0xFF800000);
  EXPECT_EQ(canvas.Pixel(1, 0), 0xFF004000);
  EXPECT_EQ(canvas.Pixel(0, 1), kBlack);
  EXPECT_EQ(canvas.Pixel(1, 1), 0xFF202020);

  canvas.Clear(kBlack);
  canvas.DrawPicture(Quad(), 0, 0, 0);
  ExpectPixels(
      canvas, [](int, int) { return false; }, 0, kBlack, "multiplier 0");
}

TEST(Canvas, DrawPictureIsClipped) {
  struct Case {
    const char* name;
    int x, y;
  };
  // Where the picture's opaque red top-left pixel lands, if anywhere.
  const Case cases[] = {{"inside", 1, 1},          {"over the left edge", -1, 0}, {"over the bottom edge", 2, 2},
                        {"far right", INT_MAX, 0}, {"far up", 0, INT_MIN},        {"far left", INT_MIN, INT_MIN}};
  for (const Case& c : cases) {
    Canvas canvas(3, 3);
    canvas.DrawPicture(Quad(), c.x, c.y);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const long long px = static_cast<long long>(x) - c.x, py = static_cast<long long>(y) - c.y;
        const bool covered = px >= 0 && px < 2 && py >= 0 && py < 2;
        const std::uint32_t expected = covered ? kQuadOverBlack[py * 2 + px] : kBlack;
        ASSERT_EQ(canvas.Pixel(x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(Canvas, DrawPictureIgnoresInconsistentPictures) {
  Canvas canvas(2, 2);
  canvas.DrawPicture(Picture{}, 0, 0);
  canvas.DrawPicture(Picture{2, 2, {kWhite, kWhite, kWhite}}, 0, 0);  // one pixel short
  canvas.DrawPicture(Picture{-2, 2, {kWhite, kWhite, kWhite, kWhite}}, 0, 0);
  ExpectPixels(
      canvas, [](int, int) { return false; }, 0, kBlack, "nothing drawn");
}

TEST(Canvas, BlendMaskScalesCoverageByTheColoursAlpha) {
  // A 3 by 2 mask in a buffer with a pitch of 4; the fourth column must not be read as a pixel.
  const std::uint8_t mask[] = {0,   128, 255, 99,  //
                               255, 64,  1,   99};
  Canvas canvas(3, 2);
  canvas.BlendMask(mask, 3, 2, 4, 0, 0, kWhite);
  const std::uint32_t full[] = {kBlack, 0xFF808080, kWhite, kWhite, 0xFF404040, 0xFF010101};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.Pixel(i % 3, i / 3), full[i]) << i;

  canvas.Clear(kBlack);
  canvas.BlendMask(mask, 3, 2, 4, 0, 0, 0x80FFFFFF);  // opacities 0, 64, 128, 128, 32, 1
  const std::uint32_t half[] = {kBlack, 0xFF404040, 0xFF808080, 0xFF808080, 0xFF202020, 0xFF010101};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.Pixel(i % 3, i / 3), half[i]) << i;

  canvas.Clear(kBlack);
  canvas.BlendMask(mask, 3, 2, 4, -2, 1, kRed);  // only the mask's top-right pixel lands
  ExpectPixels(
      canvas, [](int x, int y) { return x == 0 && y == 1; }, kRed, kBlack, "clipped mask");

  canvas.Clear(kBlack);
  canvas.BlendMask(mask, 3, 2, 4, INT_MAX, INT_MAX, kRed);
  canvas.BlendMask(mask, 3, 2, 2, 0, 0, kRed);  // pitch shorter than a row
  canvas.BlendMask(nullptr, 3, 2, 4, 0, 0, kRed);
  canvas.BlendMask(mask, 3, 2, 4, 0, 0, 0x00FF0000);
  ExpectPixels(
      canvas, [](int, int) { return false; }, 0, kBlack, "nothing drawn");
}

// BlendMask against the arithmetic it promises, pixel by pixel: masks of
// every width from 1 to 13 (glyphs are a few pixels wide, drawn in groups of
// four pixels), at the canvas's edges and clipped, in opaque and translucent
// colours, over pixels of any alpha; nothing outside the mask may change.
TEST(Canvas, BlendMaskMatchesItsArithmeticAtEveryWidthAndPlace) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto blend = [](std::uint32_t dst, std::uint32_t src, unsigned a) {
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const unsigned d = (dst >> shift) & 0xFFu;
      const unsigned c = (src >> shift) & 0xFFu;
      out |= ((c * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
  };
  constexpr int kWidth = 17;
  constexpr int kHeight = 5;
  const std::uint32_t colours[] = {0xFF000000u, 0x80000000u, 0xFFC8C8C8u, 0x40FF8000u, 0x01FFFFFFu};
  for (std::uint32_t colour : colours) {
    for (int width = 1; width <= 13; ++width) {
      for (int x = -3; x <= kWidth - width + 3; ++x) {
        const int height = 1 + static_cast<int>(next() % 4);
        const int pitch = width + static_cast<int>(next() % 3);
        const int y = static_cast<int>(next() % 4) - 1;
        // Coverage mostly 0 or 255, as a glyph's; the padding beyond each
        // row holds values that must not be drawn, and the buffer ends with
        // the last row's last byte (so that a read past it shows under the
        // address sanitizer).
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(pitch) * (height - 1) + width);
        for (std::uint8_t& m : mask) {
          const unsigned r = next() % 8;
          m = static_cast<std::uint8_t>(r < 3 ? 0 : r < 5 ? 255 : next() % 256);
        }
        Canvas canvas(kWidth, kHeight);
        std::vector<std::uint32_t> expected(kWidth * kHeight);
        for (int py = 0; py < kHeight; ++py) {
          for (int px = 0; px < kWidth; ++px) {
            const std::uint32_t pixel = next() * 2654435761u;
            canvas.Pixels()[py * kWidth + px] = pixel;
            expected[py * kWidth + px] = pixel;
            const int mx = px - x;
            const int my = py - y;
            if (mx < 0 || mx >= width || my < 0 || my >= height) continue;
            const unsigned a = (mask[my * pitch + mx] * (colour >> 24) + 127) / 255;
            if (a != 0) expected[py * kWidth + px] = blend(pixel, colour, a);
          }
        }
        canvas.BlendMask(mask.data(), width, height, pitch, x, y, colour);
        for (int i = 0; i < kWidth * kHeight; ++i)
          ASSERT_EQ(canvas.Pixels()[i], expected[i])
              << std::hex << "colour " << colour << std::dec << ", width " << width << " at " << x << "," << y
              << ": pixel " << i % kWidth << "," << i / kWidth;
      }
    }
  }
}

// Logical edges map to the nearest device edge; every device pixel belongs
// to the one logical pixel whose device edges hold it, negative ones too.
TEST(CanvasScale, LogicalPixelsTileTheDevicePixels) {
  struct Case {
    int dpi;
    std::vector<int> edges;  // DeviceEdge of 0, 1, 2, ...
  };
  const Case cases[] = {
      {96, {0, 1, 2, 3, 4}},
      {120, {0, 1, 3, 4, 5, 6, 8}},  // 1.25: 0, 1.25, 2.5 (halves up), 3.75, 5, 6.25, 7.5
      {144, {0, 2, 3, 5, 6}},        // 1.5
      {192, {0, 2, 4, 6, 8}},
  };
  for (const Case& c : cases) {
    for (std::size_t v = 0; v < c.edges.size(); ++v)
      EXPECT_EQ(Canvas::DeviceEdge(static_cast<int>(v), c.dpi), c.edges[v]) << c.dpi << " dpi, edge " << v;
    for (int v = -40; v <= 40; ++v) {
      const int from = Canvas::DeviceEdge(v, c.dpi);
      const int to = Canvas::DeviceEdge(v + 1, c.dpi);
      ASSERT_LT(from, to) << c.dpi << " dpi: logical pixel " << v << " covers a device pixel";
      for (int d = from; d < to; ++d) ASSERT_EQ(Canvas::LogicalPixel(d, c.dpi), v) << c.dpi << " dpi, device " << d;
    }
  }
  // Far edges neither overflow nor wrap.
  EXPECT_EQ(Canvas::DeviceEdge(INT_MAX, 192), INT_MAX);
  EXPECT_EQ(Canvas::DeviceEdge(INT_MIN, 192), INT_MIN);
}

// A canvas of 1.5 times the pixels: its size, fills, clips and pictures in
// logical pixels, each covering exactly its device pixels.
TEST(CanvasScale, DrawsLogicalPixelsOntoTheirDevicePixels) {
  Canvas canvas(15, 9);
  canvas.SetDpi(144);
  ASSERT_EQ(canvas.Width(), 10);
  ASSERT_EQ(canvas.Height(), 6);
  ASSERT_EQ(canvas.DeviceWidth(), 15);
  const auto inDevice = [](int left, int top, int right, int bottom) {
    return [=](int x, int y) {
      return x >= Canvas::DeviceEdge(left, 144) && x < Canvas::DeviceEdge(right + 1, 144) &&
             y >= Canvas::DeviceEdge(top, 144) && y < Canvas::DeviceEdge(bottom + 1, 144);
    };
  };
  const auto expect = [&](auto in, std::uint32_t inside, const char* what) {
    for (int y = 0; y < canvas.DeviceHeight(); ++y)
      for (int x = 0; x < canvas.DeviceWidth(); ++x)
        ASSERT_EQ(canvas.Pixel(x, y), in(x, y) ? inside : kBlack) << what << " at device " << x << "," << y;
  };
  canvas.FillRect(1, 1, 3, 4, kRed);
  expect(inDevice(1, 1, 3, 4), kRed, "fill");

  canvas.Clear(kBlack);
  canvas.SetClip({2, 0, 4, 2});
  canvas.FillRect(0, 0, 9, 5, kRed);
  expect(inDevice(2, 0, 4, 2), kRed, "clipped fill");
  canvas.ResetClip();

  // A device clip limits as well, in device pixels.
  canvas.Clear(kBlack);
  canvas.SetDeviceClip({4, 2, 7, 3});
  canvas.FillRect(0, 0, 9, 5, kRed);
  expect([](int x, int y) { return x >= 4 && x <= 7 && y >= 2 && y <= 3; }, kRed, "device clip");
  canvas.ResetDeviceClip();

  canvas.Clear(kBlack);
  const Picture white{2, 2, std::vector<std::uint32_t>(4, kWhite)};
  canvas.DrawPicture(white, 3, 1);
  expect(inDevice(3, 1, 4, 2), kWhite, "picture");

  // In ink mode the box is in device pixels.
  Rect ink;
  canvas.SetInkBox(&ink);
  canvas.FillRect(1, 1, 1, 1, kRed);
  canvas.SetInkBox(nullptr);
  EXPECT_EQ(ink, (Rect{2, 2, 2, 2}));
}

// Pictures keep their pixels sharp at a whole factor and blend them
// smoothly otherwise; a transparent pixel lends no colour to its neighbour.
TEST(CanvasScale, PicturesAreScaledNearestAtWholeFactorsAndBilinearOtherwise) {
  constexpr std::uint32_t kBlue = 0xFF0000FF;
  Picture picture{2, 1, {kRed, kBlue}};
  Canvas twice(4, 2);
  twice.SetDpi(192);
  twice.DrawPicture(picture, 0, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(twice.Pixel(x, y), x < 2 ? kRed : kBlue) << x << "," << y;

  Picture wide{4, 1, {kRed, kRed, kBlue, kBlue}};
  Canvas between(10, 2);
  between.SetDpi(240);  // 2.5
  between.DrawPicture(wide, 0, 0);
  EXPECT_EQ(between.Pixel(0, 0), kRed);
  EXPECT_EQ(between.Pixel(9, 0), kBlue);
  bool blended = false;
  for (int x = 0; x < 10; ++x) {
    const std::uint32_t p = between.Pixel(x, 0);
    blended |= (p & 0xFF0000) != 0 && (p & 0xFF) != 0;
  }
  EXPECT_TRUE(blended) << "the edge between red and blue is smoothed";

  Picture half{2, 1, {kRed, 0x0000FF00}};
  Canvas edge(5, 2);
  edge.SetDpi(240);
  edge.DrawPicture(half, 0, 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(edge.Pixel(x, 0) & 0x00FF00, 0u) << "no green at " << x;
}

}  // namespace
}  // namespace tavrel::test
