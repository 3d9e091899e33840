// What every text renderer does, whichever system draws the glyphs; the
// platform's own cases are in tests/gfx/TextRendererTest.cpp (FreeType) and
// tests/win32/TextRendererTest.cpp and ShapedTextTest.cpp (Windows).
#include <climits>
#include <string>
#include <utility>

#include "tests/gfx/TextRendererFixture.h"

namespace tavrel::test {
namespace {

using namespace kbt;

#ifdef _WIN32
// GDI's face for the system's code page, which may sit a little taller; the
// sample stays ASCII because narrow text is read in that code page.
constexpr int kMaxAscender = 15, kMaxLineHeight = 20;
constexpr const char* kSample = "Hello, World";
#else
constexpr int kMaxAscender = 14, kMaxLineHeight = 18;
constexpr const char* kSample = "Hello, W\xC3\xB6rld";
#endif

TEST_F(TextRendererTest, InkStaysInsideTheTextBox) {
  TextRenderer& r = *s_renderer;
  EXPECT_GE(r.Ascender(), 9);
  EXPECT_LE(r.Ascender(), kMaxAscender);
  EXPECT_GE(r.LineHeight(), r.Ascender());
  EXPECT_LE(r.LineHeight(), kMaxLineHeight);

  for (const char* text : {kSample, "gjpqy|", "folder.bmp", "C:\\"}) {
    SCOPED_TRACE(text);
    const Canvas canvas = Draw(text, 160, 40, 20, 10);
    const Ink ink = FindInk(canvas);
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, 20 - 1);
    EXPECT_LE(ink.right, 20 + r.MeasureText(text));
    EXPECT_GE(ink.top, 10);
    EXPECT_LT(ink.bottom, 10 + r.LineHeight() + 1);
  }
}

TEST_F(TextRendererTest, ColourAlphaScalesCoverage) {
  const Canvas full = Draw("Alpha", 60, 24);
  const Canvas half = Draw("Alpha", 60, 24, 4, 8, 0x80FFFFFF);
  bool partial = false;
  for (int y = 0; y < full.Height(); ++y)
    for (int x = 0; x < full.Width(); ++x) {
      const std::uint32_t coverage = full.Pixel(x, y) & 0xFF;
      const std::uint32_t v = (coverage * 128 + 127) / 255;
      ASSERT_EQ(half.Pixel(x, y), 0xFF000000 | (v << 16) | (v << 8) | v) << x << "," << y;
      partial = partial || (coverage > 0 && coverage < 255);
    }
  EXPECT_TRUE(partial) << "the glyphs are antialiased";

  EXPECT_EQ(FindInk(Draw("Alpha", 60, 24, 4, 8, 0x00FFFFFF)).count, 0);

  const Canvas red = Draw("Alpha", 60, 24, 4, 8, 0xFFFF0000);
  for (int y = 0; y < red.Height(); ++y)
    for (int x = 0; x < red.Width(); ++x) ASSERT_EQ(red.Pixel(x, y) & 0xFFFF, 0u);
  EXPECT_GT(FindInk(red).count, 0);
}

TEST_F(TextRendererTest, IsClippedAtEveryEdge) {
  const std::string text = "Clipped text";
  const Canvas whole = Draw(text, 100, 30, 0, 8);
  ASSERT_GT(FindInk(whole).count, 0);

  // Drawn 20 pixels further left and 5 further up: the same pixels, shifted.
  const Canvas shifted = Draw(text, 100, 30, -20, 3);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(shifted.Pixel(x, y), whole.Pixel(x + 20, y + 5)) << x << "," << y;

  for (const auto& [x, y] : {std::pair{INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {0, INT_MIN}, {INT_MIN, INT_MIN}})
    EXPECT_EQ(FindInk(Draw(text, 100, 30, x, y)).count, 0) << x << "," << y;

  Canvas clipped(100, 30);
  clipped.SetClip({10, 10, 30, 14});
  s_renderer->DrawText(clipped, 0, 8, text, kWhite);
  const Ink ink = FindInk(clipped);
  ASSERT_GT(ink.count, 0);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 14);
}

TEST_F(TextRendererTest, MeasuresTheSumOfAdvances) {
  TextRenderer& r = *s_renderer;
  EXPECT_EQ(r.MeasureText(""), 0);
  EXPECT_GT(r.MeasureText("a"), 0);
  EXPECT_EQ(r.MeasureText("ab"), r.MeasureText("a") + r.MeasureText("b"));
  EXPECT_GT(r.MeasureText("WWW"), r.MeasureText("iii"));
}

}  // namespace
}  // namespace tavrel::test
