// The GDI text renderer: narrow text in the system's code page.
#include "gfx/TextRenderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "gfx/Canvas.h"
#include "platform/win32.h"

namespace kbt {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

struct Ink {
  int count = 0;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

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

class GdiTextRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_renderer.Ready()) << "no face"; }

  Canvas Draw(std::string_view text, int width = 160, int height = 32, int x = 4, int y = 8,
              std::uint32_t color = kWhite) {
    Canvas canvas(width, height);
    m_renderer.DrawText(canvas, x, y, text, color);
    return canvas;
  }

  TextRenderer m_renderer;
};

TEST_F(GdiTextRendererTest, InkStaysInsideTheTextBox) {
  EXPECT_GE(m_renderer.Ascender(), 9);
  EXPECT_LE(m_renderer.Ascender(), 15);
  EXPECT_GE(m_renderer.LineHeight(), m_renderer.Ascender());
  EXPECT_LE(m_renderer.LineHeight(), 20);
  for (const char* text : {"Hello, World", "gjpqy|", "folder.bmp", "C:\\"}) {
    SCOPED_TRACE(text);
    const Canvas canvas = Draw(text, 160, 40, 20, 10);
    const Ink ink = FindInk(canvas);
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, 20 - 1);
    EXPECT_LE(ink.right, 20 + m_renderer.MeasureText(text));
    EXPECT_GE(ink.top, 10);
    EXPECT_LT(ink.bottom, 10 + m_renderer.LineHeight() + 1);
  }
}

TEST_F(GdiTextRendererTest, ColourAlphaScalesAntialiasedCoverage) {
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

TEST_F(GdiTextRendererTest, ControlCharactersDrawAsReplacementOnOneLine) {
  const Canvas newline = Draw("one\ntwo\r\t", 160, 60);
  EXPECT_LT(FindInk(newline).bottom, 8 + m_renderer.LineHeight() + 1);
  EXPECT_EQ(m_renderer.MeasureText("\n"), m_renderer.MeasureText("\x01"));
  EXPECT_TRUE(SamePixels(Draw("a\nb"), Draw("a\rb")));
}

TEST_F(GdiTextRendererTest, IsClippedAtEveryEdge) {
  const std::string text = "Clipped text";
  const Canvas whole = Draw(text, 100, 30, 0, 8);
  ASSERT_GT(FindInk(whole).count, 0);
  const Canvas shifted = Draw(text, 100, 30, -20, 3);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(shifted.Pixel(x, y), whole.Pixel(x + 20, y + 5)) << x << "," << y;
  for (const auto& [x, y] : {std::pair{INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {0, INT_MIN}, {INT_MIN, INT_MIN}})
    EXPECT_EQ(FindInk(Draw(text, 100, 30, x, y)).count, 0) << x << "," << y;

  Canvas clipped(100, 30);
  clipped.SetClip({10, 10, 30, 14});
  m_renderer.DrawText(clipped, 0, 8, text, kWhite);
  const Ink ink = FindInk(clipped);
  ASSERT_GT(ink.count, 0);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 14);
}

TEST_F(GdiTextRendererTest, MeasuresTheSumOfAdvances) {
  EXPECT_EQ(m_renderer.MeasureText(""), 0);
  EXPECT_GT(m_renderer.MeasureText("a"), 0);
  EXPECT_EQ(m_renderer.MeasureText("ab"), m_renderer.MeasureText("a") + m_renderer.MeasureText("b"));
  EXPECT_GT(m_renderer.MeasureText("WWW"), m_renderer.MeasureText("iii"));
}

// Narrow text is read in the system's ANSI code page.
TEST_F(GdiTextRendererTest, ReadsTextInTheAnsiCodePage) {
  if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP() << "; scripts/test-windows.sh also runs 932";
  const Canvas nichi = Draw("\x93\xfa");  // 日 in code page 932
  const Canvas hon = Draw("\x96\x7b");    // 本
  EXPECT_GT(FindInk(nichi).count, 0);
  EXPECT_FALSE(SamePixels(nichi, hon)) << "both drawn as the missing-glyph box";
  EXPECT_GE(m_renderer.MeasureText("\x93\xfa\x96\x7b"), 2 * 10);
  // Latin text still comes out, whichever face the system picked first.
  EXPECT_GT(FindInk(Draw("C:\\")).count, 0);
}

}  // namespace
}  // namespace kbt
