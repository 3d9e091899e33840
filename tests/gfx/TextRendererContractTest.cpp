// What every text renderer does, whichever system draws the glyphs; the
// platform's own cases are in tests/gfx/TextRendererTest.cpp (FreeType) and
// tests/win32/TextRendererTest.cpp and ShapedTextTest.cpp (Windows).
#include <climits>
#include <string>
#include <utility>
#include <vector>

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
// The escaped bytes are ö in UTF-8; the second escape ends at the r, which is no hex digit.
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
    // An Ink that found nothing keeps left and top at INT_MAX and right and bottom at INT_MIN,
    // which would pass the four bounds below.
    ASSERT_GT(ink.count, 0);
    // A glyph may reach one pixel left of the pen. Right and bottom are the last inked pixels, so
    // their bounds also leave one column and one row beyond the box.
    EXPECT_GE(ink.left, 20 - 1);
    EXPECT_LE(ink.right, 20 + r.MeasureText(text));
    EXPECT_GE(ink.top, 10);
    EXPECT_LT(ink.bottom, 10 + r.LineHeight() + 1);
  }
}

// On a scaled canvas the text is drawn at the device size from the device
// point of its place, not scaled up: its ink spans about the scale times the
// logical ink (hinting may move an edge a pixel), and its edges are as
// sharp, while the measures stay the logical ones.
TEST_F(TextRendererTest, IsDrawnAtTheDeviceSizeOnAScaledCanvas) {
  TextRenderer& r = *s_renderer;
  const Ink logical = FindInk(Draw(kSample, 160, 40, 20, 10));
  ASSERT_GT(logical.count, 0);
  const int measure = r.MeasureText(kSample);
  for (const int dpi : {144, 192}) {
    SCOPED_TRACE(dpi);
    Canvas canvas(Canvas::DeviceEdge(160, dpi), Canvas::DeviceEdge(40, dpi));
    canvas.SetDpi(dpi);
    ASSERT_EQ(canvas.Width(), 160);
    ASSERT_EQ(canvas.Height(), 40);
    r.DrawText(canvas, 20, 10, kSample, kWhite);
    const Ink ink = FindInk(canvas);
    const double scale = dpi / 96.0;
    const auto expectScaled = [scale](int device, int logicalSpan, const char* what) {
      EXPECT_NEAR(device, logicalSpan * scale, 2 + logicalSpan * scale * 0.08) << what;
    };
    expectScaled(ink.bottom - ink.top + 1, logical.bottom - logical.top + 1, "height");
    expectScaled(ink.right - ink.left + 1, logical.right - logical.left + 1, "width");
    EXPECT_NEAR(ink.top, Canvas::DeviceEdge(logical.top, dpi), 2);
    EXPECT_NEAR(ink.left, Canvas::DeviceEdge(logical.left, dpi), 2);
    EXPECT_EQ(r.MeasureText(kSample), measure);
    if (dpi != 192) continue;
    // Rendered, not stretched: a text doubled up would be made of 2 by 2
    // blocks of one value each.
    int mixedBlocks = 0;
    for (int y = 0; y + 1 < canvas.DeviceHeight(); y += 2)
      for (int x = 0; x + 1 < canvas.DeviceWidth(); x += 2) {
        const std::uint32_t p = canvas.Pixel(x, y);
        mixedBlocks += canvas.Pixel(x + 1, y) != p || canvas.Pixel(x, y + 1) != p || canvas.Pixel(x + 1, y + 1) != p;
      }
    EXPECT_GT(mixedBlocks, logical.count / 4);
  }
}

TEST_F(TextRendererTest, ColourAlphaScalesCoverage) {
  const Canvas full = Draw("Alpha", 60, 24);
  const Canvas half = Draw("Alpha", 60, 24, 4, 8, 0x80FFFFFF);
  bool partial = false;
  for (int y = 0; y < full.Height(); ++y)
    for (int x = 0; x < full.Width(); ++x) {
      const std::uint32_t coverage = full.Pixel(x, y) & 0xFF;
      // White on black makes the blue channel equal the coverage. Adding 127 rounds to the nearest
      // value: full coverage 255 at alpha 128 gives 32767 / 255 = 128.
      const std::uint32_t v = (coverage * 128 + 127) / 255;
      ASSERT_EQ(half.Pixel(x, y), 0xFF000000 | (v << 16) | (v << 8) | v) << x << "," << y;
      // With only 0 and 255 in the glyphs, the scaling of edge pixels would go untested.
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
  // Only the overlap is compared: 100 - 20 columns and 30 - 5 rows, so x + 20 and y + 5 stay
  // inside the whole canvas.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(shifted.Pixel(x, y), whole.Pixel(x + 20, y + 5)) << x << "," << y;

  // At these positions, adding a glyph's offset or advance in plain int could overflow and wrap
  // back into view.
  for (const auto& [x, y] : {std::pair{INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {0, INT_MIN}, {INT_MIN, INT_MIN}})
    EXPECT_EQ(FindInk(Draw(text, 100, 30, x, y)).count, 0) << x << "," << y;

  Canvas clipped(100, 30);
  // The text starts left of and above this clip. The checks count column 30 and row 14 as inside
  // it.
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
  // Holds only while no kerning is applied between this pair.
  EXPECT_EQ(r.MeasureText("ab"), r.MeasureText("a") + r.MeasureText("b"));
  EXPECT_GT(r.MeasureText("WWW"), r.MeasureText("iii"));
}

// Control characters draw as marks of their own, on the one line.
TEST_F(TextRendererTest, ControlCharactersDrawAsMarksOfTheirOwnOnOneLine) {
  const Canvas newline = Draw("one\ntwo\r\t", 160, 60);
  EXPECT_LT(FindInk(newline).bottom, 8 + s_renderer->LineHeight() + 1);
  EXPECT_EQ(s_renderer->MeasureText("\n"), s_renderer->MeasureText("\x01"));
  const std::vector<std::string> texts = {"ab",
                                          "a\nb",
                                          "a\rb",
                                          "a\x1B"
                                          "b",
                                          "a\x7F"
                                          "b",
                                          "a\x01"
                                          "b"};
  std::vector<Canvas> drawn;
  for (const std::string& text : texts) drawn.push_back(Draw(text));
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(SamePixels(drawn[i], drawn[j])) << i << " and " << j;
}

// A path also boxes the spaces and dots that end its parts, "." and ".."
// aside; plain text does not.
TEST_F(TextRendererTest, PathsMarkTheSpacesAndDotsThatEndTheirParts) {
  using tavrel::unicode::TextKind;
  const auto drawPath = [](std::string_view text) {
    Canvas canvas(200, 32);
    s_renderer->DrawText(canvas, 4, 8, text, kWhite, TextKind::kPath);
    return canvas;
  };
  const std::vector<std::string> texts = {"D:\\trail", "D:\\trail ", "D:\\trail.", "D:\\trail. ", "D:\\..",
                                          "D:\\.. ",   "D:\\. ",     "D:\\.",      "D:\\a \\b",   "D:\\a\\b"};
  std::vector<Canvas> drawn;
  for (const std::string& text : texts) drawn.push_back(drawPath(text));
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(SamePixels(drawn[i], drawn[j])) << texts[i] << " and " << texts[j];
  for (const char* same : {"..", ".", "D:\\a.b\\c d", "D:\\"}) EXPECT_TRUE(SamePixels(drawPath(same), Draw(same, 200)));
  EXPECT_TRUE(SamePixels(Draw("trail.", 200), Draw(std::string("trail."), 200)));
  EXPECT_GT(s_renderer->MeasureText("D:\\trail ", TextKind::kPath), s_renderer->MeasureText("D:\\trail "));
}

}  // namespace
}  // namespace tavrel::test
