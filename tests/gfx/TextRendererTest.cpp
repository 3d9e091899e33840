#include "gfx/TextRenderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "gfx/Canvas.h"
#include "tests/support/TempDir.h"

namespace kbt {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

struct Ink {
  int count = 0;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// Where a canvas cleared to black has been drawn on.
Ink FindInk(const Canvas& canvas) {
  Ink ink;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (canvas.Pixel(x, y) != kBlack) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

bool SamePixels(const Canvas& a, const Canvas& b) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

class TextRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_renderer = new TextRenderer(); }
  static void TearDownTestSuite() {
    delete s_renderer;
    s_renderer = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_renderer->Ready()) << "no sans-serif face found"; }

  static Canvas Draw(std::string_view text, int width = 160, int height = 32, int x = 4, int y = 8,
                     std::uint32_t color = kWhite) {
    Canvas canvas(width, height);
    s_renderer->DrawText(canvas, x, y, text, color);
    return canvas;
  }

  static TextRenderer* s_renderer;
};

TextRenderer* TextRendererTest::s_renderer = nullptr;

TEST_F(TextRendererTest, InkStaysInsideTheTextBox) {
  TextRenderer& r = *s_renderer;
  EXPECT_GE(r.Ascender(), 9);
  EXPECT_LE(r.Ascender(), 14);
  EXPECT_GE(r.LineHeight(), r.Ascender());
  EXPECT_LE(r.LineHeight(), 18);

  for (const char* text : {"Hello, W\xC3\xB6rld", "gjpqy|", "folder.bmp", "C:\\"}) {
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

TEST_F(TextRendererTest, UndecodableBytesAndControlsDrawAsReplacementOnOneLine) {
  const Canvas replacement = Draw("\xEF\xBF\xBD");
  EXPECT_GT(FindInk(replacement).count, 0);
  EXPECT_TRUE(SamePixels(Draw("\xFF"), replacement));
  EXPECT_TRUE(SamePixels(Draw("\xC3"), replacement)) << "a sequence cut short";

  const Canvas newline = Draw("one\ntwo\r\t", 160, 60);
  EXPECT_TRUE(SamePixels(newline, Draw("one\xEF\xBF\xBDtwo\xEF\xBF\xBD\xEF\xBF\xBD", 160, 60)));
  EXPECT_LT(FindInk(newline).bottom, 8 + s_renderer->LineHeight() + 1);
  EXPECT_EQ(s_renderer->MeasureText("\n"), s_renderer->MeasureText("\xEF\xBF\xBD"));
}

TEST_F(TextRendererTest, JapaneseNamesAreDrawnFromTheFallbackFace) {
  const Canvas nichi = Draw("\xE6\x97\xA5");  // 日
  const Canvas hon = Draw("\xE6\x9C\xAC");    // 本
  EXPECT_GT(FindInk(nichi).count, 0);
  EXPECT_FALSE(SamePixels(nichi, hon)) << "both drawn as the missing-glyph box";
  EXPECT_GE(s_renderer->MeasureText("\xE6\x97\xA5\xE6\x9C\xAC"), 2 * 10);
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

TEST(TextRendererWithoutFonts, DrawsNothing) {
  tavrel::test::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
  const char* previous = std::getenv("FONTCONFIG_FILE");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  TextRenderer renderer;
  const bool ready = renderer.Ready();  // the configuration is read here
  if (previous != nullptr)
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");

  EXPECT_FALSE(ready);
  Canvas canvas(40, 20);
  renderer.DrawText(canvas, 0, 0, "nothing", kWhite);
  EXPECT_EQ(FindInk(canvas).count, 0);
  EXPECT_EQ(renderer.MeasureText("nothing"), 0);
  EXPECT_EQ(renderer.LineHeight(), 0);
}

}  // namespace
}  // namespace kbt
