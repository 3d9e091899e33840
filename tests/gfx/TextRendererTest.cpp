// The FreeType text renderer's own cases: UTF-8, the fallback face, shaping
// and direction, the backslash of Linux names, no fonts. What every renderer
// does is in TextRendererContractTest.cpp.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gfx/TextRendererFixture.h"
#include "tests/support/TempDir.h"

namespace tavrel::test {
namespace {

using namespace kbt;

// A stretch of text and the direction HarfBuzz is to shape it in.
struct Segment {
  std::string text;
  hb_direction_t direction;
};

// What the renderer should draw, worked out without it: each segment shaped
// by HarfBuzz over the system's sans-serif face, the segments laid side by
// side from the left, each glyph rendered by FreeType at the pixel nearest
// its pen position plus offset. The face is loaded hinted, as the renderer
// draws it, so that advances are whole pixels. Fails when the face lacks a
// character of the text: the expected glyphs would then come from elsewhere.
::testing::AssertionResult DrawShapedByHarfBuzz(Canvas& canvas, int x, int y, std::vector<Segment> segments) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, TextRenderer::kDefaultPixelSize);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  const std::string path = file != nullptr ? reinterpret_cast<const char*>(file) : "";
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), index, &face) != 0)
    return ::testing::AssertionFailure() << "cannot open " << path;
  FT_Set_Pixel_Sizes(face, 0, TextRenderer::kDefaultPixelSize);
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_ft_font_set_load_flags(font, FT_LOAD_DEFAULT);
  const int baseline = y + static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  hb_buffer_t* buffer = hb_buffer_create();
  long long pen = 0;
  ::testing::AssertionResult outcome = ::testing::AssertionSuccess();
  for (const Segment& segment : segments) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, segment.text.data(), static_cast<int>(segment.text.size()), 0, -1);
    hb_buffer_set_direction(buffer, segment.direction);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    for (unsigned g = 0; g < count; ++g) {
      if (infos[g].codepoint == 0) outcome = ::testing::AssertionFailure() << path << " lacks a glyph";
      FT_Load_Glyph(face, infos[g].codepoint, FT_LOAD_DEFAULT | FT_LOAD_RENDER);
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      if (bitmap.width > 0 && bitmap.rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        canvas.BlendMask(bitmap.buffer, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), bitmap.pitch,
                         x + static_cast<int>((pen + positions[g].x_offset + 32) >> 6) + face->glyph->bitmap_left,
                         baseline - static_cast<int>((positions[g].y_offset + 32) >> 6) - face->glyph->bitmap_top,
                         kWhite);
      pen += positions[g].x_advance;
    }
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return outcome;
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

// Arabic joins its letters and runs right to left, Hebrew runs right to left,
// combining marks sit where the face's mark positioning puts them, and a
// path that starts left to right keeps its right-to-left folder name in
// place: each as HarfBuzz shapes the same text, at the text's own position.
TEST_F(TextRendererTest, ShapesMarksAndOrdersRightToLeftText) {
  constexpr std::string_view kArabic =
      "\xD9\x85\xD8\xB3\xD8\xAA\xD9\x86\xD8\xAF\xD8\xA7\xD8\xAA "
      "\xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF\xD8\xA9";  // مستندات جديدة
  constexpr std::string_view kHebrew =
      "\xD7\x9E\xD7\xA1\xD7\x9E\xD7\x9B\xD7\x99\xD7\x9D "
      "\xD7\x97\xD7\x93\xD7\xA9\xD7\x99\xD7\x9D";                     // מסמכים חדשים
  constexpr std::string_view kDecomposed = "Cafe\xCC\x81 A\xCC\x8A";  // é and Å as base and combining mark
  constexpr std::string_view kFolder = "\xD7\xAA\xD7\x9E\xD7\x95\xD7\xA0\xD7\x95\xD7\xAA";  // תמונות
  constexpr std::string_view kFolder2 = "\xD7\x97\xD7\x93\xD7\xA9\xD7\x99\xD7\x9D";         // חדשים
  const std::string path = "C:\\" + std::string(kFolder) + "\\notes.txt";
  const struct {
    std::string text;
    std::vector<Segment> expected;
  } cases[] = {
      {std::string(kArabic), {{std::string(kArabic), HB_DIRECTION_RTL}}},
      {std::string(kHebrew), {{std::string(kHebrew), HB_DIRECTION_RTL}}},
      {std::string(kDecomposed), {{std::string(kDecomposed), HB_DIRECTION_LTR}}},
      // A number in a right-to-left name stays left to right, one level up.
      {std::string(kFolder) + " 2024 " + std::string(kFolder2),
       {{" " + std::string(kFolder2), HB_DIRECTION_RTL},
        {"2024", HB_DIRECTION_LTR},
        {std::string(kFolder) + " ", HB_DIRECTION_RTL}}},
      {path, {{"C:\\", HB_DIRECTION_LTR}, {std::string(kFolder), HB_DIRECTION_RTL}, {"\\notes.txt", HB_DIRECTION_LTR}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Canvas drawn = Draw(c.text, 200, 32, 6, 8);
    Canvas expected(200, 32);
    ASSERT_TRUE(DrawShapedByHarfBuzz(expected, 6, 8, c.expected));
    ASSERT_GT(FindInk(expected).count, 0);
    EXPECT_TRUE(SamePixels(drawn, expected));
    EXPECT_FALSE(SamePixels(drawn, Draw(c.text, 200, 32, 7, 8)));
  }
  // Shaped once, the same every time: measured and drawn from the cache.
  EXPECT_EQ(s_renderer->MeasureText(kArabic), s_renderer->MeasureText(std::string(kArabic)));
  EXPECT_TRUE(SamePixels(Draw(kHebrew, 200, 32, 6, 8), Draw(std::string(kHebrew), 200, 32, 6, 8)));
}

// A Linux name's backslash, carried as U+F05C, draws as a reverse solidus
// from an installed face, not as the box of a missing glyph.
TEST_F(TextRendererTest, BackslashStandInDrawsAsALookAlike) {
  const Canvas standIn = Draw(
      "a\xEF\x81\x9C"
      "b");
  bool lookAlike = false;
  for (const char* c : {"\xE2\xA7\xB5", "\xE2\x88\x96", "\xEF\xB9\xA8", "\xEF\xBC\xBC"})  // U+29F5 U+2216 U+FE68 U+FF3C
    lookAlike = lookAlike || SamePixels(standIn, Draw("a" + std::string(c) + "b"));
  EXPECT_TRUE(lookAlike);
  EXPECT_FALSE(SamePixels(standIn, Draw("a\xF4\x8F\xBF\xBD"
                                        "b")))
      << "drawn as the missing-glyph box";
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
}  // namespace tavrel::test
