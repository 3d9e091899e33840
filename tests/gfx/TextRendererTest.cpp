// The FreeType text renderer's own cases: UTF-8, the fallback face, shaping
// and direction, the backslash of Linux names, no fonts. What every renderer
// does is in TextRendererContractTest.cpp.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/gfx/TextRendererFixture.h"
#include "tests/support/Printable.h"
#include "tests/support/TempDir.h"
#include "unicode/Utf8.h"

namespace tavrel::test {
namespace {

using namespace kbt;

std::string Utf8Of(char32_t c) {
  std::string out;
  tavrel::unicode::AppendUtf8(c, out);
  return out;
}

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

// Whether `drawn` holds, and holds only, what DrawShapedByHarfBuzz draws of
// `segments` at (6, 8) on a canvas of its size.
::testing::AssertionResult DrawnAsShaped(const Canvas& drawn, std::vector<Segment> segments) {
  Canvas expected(drawn.Width(), drawn.Height());
  if (::testing::AssertionResult made = DrawShapedByHarfBuzz(expected, 6, 8, std::move(segments)); !made) return made;
  if (FindInk(expected).count == 0) return ::testing::AssertionFailure() << "HarfBuzz's shaping draws nothing";
  if (!SamePixels(drawn, expected)) return ::testing::AssertionFailure() << "drawn unlike HarfBuzz's shaping";
  return ::testing::AssertionSuccess();
}

// Characters that would draw as nothing, alike or move the rest of the line,
// bytes that are not UTF-8, the backslash stand-in, characters no face has,
// a mark the letter before it would compose with and a letter of another
// script in a word each draw as a box of their own, on the one line; no two
// of these texts draw alike.
TEST_F(TextRendererTest, HiddenCharactersAndBadBytesDrawAsMarksOfTheirOwn) {
  std::vector<std::string> texts = {
      "ab",
      "a\xEF\xBF\xBD"
      "b",  // U+FFFD itself
      "a\xFF"
      "b",
      "a\xFE"
      "b",
      "a\xC0\xAF"
      "b",
      "a\xC3"
      "b",
      "a\xED\xA0\x80"
      "b",
      "a\x01"
      "b",
      "a\n"
      "b",
      "a\x1B"
      "b",
      "a\x7F"
      "b",
      "a\xC2\x80"
      "b",
      "a\xC2\x9B"
      "b",
      "a\xC2\xAD"
      "b",  // soft hyphen
      "a\xD8\x9C"
      "b",  // Arabic letter mark
      "a\xEF\xBB\xBF"
      "b",  // byte order mark
      "a\xEF\x81\x9C"
      "b",  // the backslash stand-in
      "a\xEF\x81\x9D\xEF\x81\x9C"
      "b",  // a U+F05C of the name itself, as listed
      "a\xE2\x88\x96"
      "b",  // U+2216
      "a\\b",
      "a\xEE\x80\x80"
      "b",
      "a\xEE\x80\x81"
      "b",  // private use, no face has them
      "a\xF4\x8F\xBF\xBD"
      "b",  // U+10FFFD
      "caf\xC3\xA9",
      "cafe\xCC\x81",  // composed, and not
      "paypal",
      "p\xD0\xB0ypal",  // a Cyrillic а
  };
  for (char32_t c = 0x200B; c <= 0x200F; ++c) texts.push_back("a" + Utf8Of(c) + "b");
  for (char32_t c = 0x2028; c <= 0x202E; ++c) texts.push_back("a" + Utf8Of(c) + "b");
  for (char32_t c = 0x2060; c <= 0x2069; ++c) texts.push_back("a" + Utf8Of(c) + "b");

  std::vector<Canvas> drawn;
  for (const std::string& text : texts) {
    drawn.push_back(Draw(text, 160, 40));
    const Ink ink = FindInk(drawn.back());
    EXPECT_LT(ink.bottom, 8 + s_renderer->LineHeight() + 1) << Printable(text);
    EXPECT_GE(ink.top, 8) << Printable(text);
    EXPECT_LE(ink.right, 4 + s_renderer->MeasureText(text)) << Printable(text);
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(SamePixels(drawn[i], drawn[j])) << Printable(texts[i]) << " and " << Printable(texts[j]);
}

// A bidirectional control is a mark, not a control: what follows it draws
// as it would alone, in its own order.
TEST_F(TextRendererTest, BidiControlsDoNotReorderTheRest) {
  for (const std::string control : {"\xE2\x80\xAE", "\xE2\x80\xAB", "\xE2\x81\xA7", "\xE2\x80\x8F"}) {
    const std::string head = "rlo" + control;
    const Canvas drawn = Draw(head + "gpj.sh", 200);
    Canvas pieces(200, 32);
    s_renderer->DrawText(pieces, 4, 8, head, kWhite);
    s_renderer->DrawText(pieces, 4 + s_renderer->MeasureText(head), 8, "gpj.sh", kWhite);
    EXPECT_TRUE(SamePixels(drawn, pieces)) << Printable(control);
  }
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
      "\xD7\x97\xD7\x93\xD7\xA9\xD7\x99\xD7\x9D";  // מסמכים חדשים
  // Marks with no composed form: q with an acute, x with a ring.
  constexpr std::string_view kDecomposed = "Caq\xCC\x81 x\xCC\x8A";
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
    EXPECT_TRUE(DrawnAsShaped(drawn, c.expected));
    EXPECT_FALSE(SamePixels(drawn, Draw(c.text, 200, 32, 7, 8)));
  }
  // Shaped once, the same every time: measured and drawn from the cache.
  EXPECT_EQ(s_renderer->MeasureText(kArabic), s_renderer->MeasureText(std::string(kArabic)));
  EXPECT_TRUE(SamePixels(Draw(kHebrew, 200, 32, 6, 8), Draw(std::string(kHebrew), 200, 32, 6, 8)));
}

// Rows of a folder share their prefix and mostly hold letters, digits and
// punctuation that the face neither substitutes nor moves but by pairs: such
// a text is laid out without shaping it whole, and must draw exactly as
// HarfBuzz shapes it, kerned pairs, ligatures (ff, fi) and elided paths
// included; and so must the texts beside them that need shaping (Arabic,
// right to left, combining marks), drawn after them with the caches warm.
TEST_F(TextRendererTest, TextsWithoutShapingOfTheirOwnDrawAsShaped) {
  // Kerned pairs: the face moves these letters closer than their advances.
  ASSERT_LT(s_renderer->MeasureText("AVAVAVAVTo"), 4 * (s_renderer->MeasureText("A") + s_renderer->MeasureText("V")) +
                                                       s_renderer->MeasureText("T") + s_renderer->MeasureText("o"));
  constexpr std::string_view kArabic = "\xD9\x85\xD8\xB3\xD8\xAA\xD9\x86\xD8\xAF\xD8\xA7\xD8\xAA";  // مستندات
  constexpr std::string_view kHebrew = "\xD7\xAA\xD7\x9E\xD7\x95\xD7\xA0\xD7\x95\xD7\xAA";          // תמונות
  const struct {
    std::string text;
    std::vector<Segment> expected;
  } cases[] = {
      {"E:\\1m\\f0500123", {{"E:\\1m\\f0500123", HB_DIRECTION_LTR}}},
      {"C:\\AVATAR To Wave\\Yellow LTA.bmp", {{"C:\\AVATAR To Wave\\Yellow LTA.bmp", HB_DIRECTION_LTR}}},
      {"C:\\photos\\\xE2\x80\xA6\\cat.bmp", {{"C:\\photos\\\xE2\x80\xA6\\cat.bmp", HB_DIRECTION_LTR}}},
      {"\xE2\x80\xA6"
       "at.bmp",
       {{"\xE2\x80\xA6"
         "at.bmp",
         HB_DIRECTION_LTR}}},
      {"C:\\office\\fifty fluffy files", {{"C:\\office\\fifty fluffy files", HB_DIRECTION_LTR}}},
      {"2024-01-02 (3).txt", {{"2024-01-02 (3).txt", HB_DIRECTION_LTR}}},
      {"C:\\\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCE\xA4\xCE\xBF",  // Αθήνα Το
       {{"C:\\\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCE\xA4\xCE\xBF", HB_DIRECTION_LTR}}},
      {"C:\\\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.doc",  // Привет.doc
       {{"C:\\\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.doc", HB_DIRECTION_LTR}}},
      {"C:\\photos\\" + std::string(kArabic) + ".bmp",
       {{"C:\\photos\\", HB_DIRECTION_LTR}, {std::string(kArabic), HB_DIRECTION_RTL}, {".bmp", HB_DIRECTION_LTR}}},
      {std::string(kHebrew) + " 12", {{"12", HB_DIRECTION_LTR}, {std::string(kHebrew) + " ", HB_DIRECTION_RTL}}},
      {"C:\\photos\\Caq\xCC\x81 x\xCC\x8A", {{"C:\\photos\\Caq\xCC\x81 x\xCC\x8A", HB_DIRECTION_LTR}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(DrawnAsShaped(Draw(c.text, 300, 32, 6, 8), c.expected));
  }
}

// Many names of one script each, of letters, digits and punctuation drawn at
// random (a fixed seed): every one draws as HarfBuzz shapes it whole, those
// laid out from their pairs and those that need shaping (ligatures, the
// dotted i) alike.
TEST_F(TextRendererTest, RandomNamesOfEachScriptDrawAsShaped) {
  std::u32string common;
  for (char32_t c = U'!'; c <= U'~'; ++c)
    if ((c < U'A' || c > U'Z') && (c < U'a' || c > U'z')) common += c;
  common += U" \u2026\u2013\u00AB\u00BB";
  std::u32string latin;
  for (char32_t c = U'A'; c <= U'Z'; ++c) latin += {c, static_cast<char32_t>(c + 32)};
  for (char32_t c = 0xC0; c <= 0xFF; ++c) latin += c;
  std::u32string greek, cyrillic;
  for (char32_t c = 0x391; c <= 0x3C9; ++c)
    if (c != 0x3A2) greek += c;
  for (char32_t c = 0x410; c <= 0x44F; ++c) cyrillic += c;
  std::mt19937 random(7);
  for (const std::u32string* letters : {&latin, &greek, &cyrillic}) {
    for (int n = 0; n < 120; ++n) {
      std::string name;
      const int length = 1 + static_cast<int>(random() % 16);
      for (int i = 0; i < length; ++i) {
        const bool letter = i + 1 == length || random() % 3 != 0;
        const std::u32string& from = letter ? *letters : common;
        tavrel::unicode::AppendUtf8(from[random() % from.size()], name);
      }
      SCOPED_TRACE(name);
      EXPECT_TRUE(DrawnAsShaped(Draw(name, 300, 32, 6, 8), {{name, HB_DIRECTION_LTR}}));
    }
  }
}

// A fontconfig that lists no font: the renderer says so in one line and
// draws with the face file it finds by path (install-deps installs DejaVu).
TEST(TextRendererWithoutFonts, SaysSoAndDrawsWithAFaceFoundByPath) {
  tavrel::test::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
  const char* previous = std::getenv("FONTCONFIG_FILE");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  TextRenderer renderer;
  ::testing::internal::CaptureStderr();
  const bool ready = renderer.Ready();  // the configuration is read here
  const std::string said = ::testing::internal::GetCapturedStderr();
  if (previous != nullptr)
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");

  EXPECT_TRUE(ready);
  EXPECT_EQ(said,
            "kbt: fontconfig gives no usable font; text is drawn with "
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n");
  Canvas canvas(80, 20);
  renderer.DrawText(canvas, 0, 0, "drawn", kWhite);
  EXPECT_GT(FindInk(canvas).count, 0);
  EXPECT_GT(renderer.MeasureText("drawn"), 0);
  EXPECT_GT(renderer.LineHeight(), 0);
  // Marks need no face of fontconfig's either.
  EXPECT_GT(renderer.MeasureText("a\xE2\x80\xAE"), renderer.MeasureText("a"));
}

}  // namespace
}  // namespace tavrel::test
