// The Windows text renderer's shaping, direction and fallback, with UTF-8 as
// the program's code page (the explorer's manifest, which this program
// carries too): what a line holds is drawn as its pieces drawn one by one
// and laid side by side in the order they are seen.
#include <string>
#include <vector>

#include "tests/gfx/TextRendererFixture.h"

namespace tavrel::test {
namespace {

using namespace kbt;

constexpr const char* kPictures = "\xD7\xAA\xD7\x9E\xD7\x95\xD7\xA0\xD7\x95\xD7\xAA";  // תמונות
constexpr const char* kNew = "\xD7\x97\xD7\x93\xD7\xA9\xD7\x99\xD7\x9D";               // חדשים
constexpr const char* kHello = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";             // مرحبا
constexpr const char* kWelcome = "\xD8\xA3\xD9\x87\xD9\x84\xD8\xA7";                   // أهلا
// An ideographic comma: a neutral that the Latin, Hebrew and Arabic face
// lacks, so it comes from a fallback face and takes the direction around it.
constexpr const char* kComma = "\xE3\x80\x81";
// A noncharacter no face has: the primary face's missing-glyph box.
constexpr const char* kNoGlyph = "\xEF\xB7\x90";  // U+FDD0

class ShapedTextTest : public TextRendererTest {
 protected:
  // `pieces` drawn one by one from (x, y), each where the one before ends.
  static Canvas SideBySide(const std::vector<std::string>& pieces, int x, int y, int width = 200, int height = 32) {
    Canvas canvas(width, height);
    for (const std::string& piece : pieces) {
      s_renderer->DrawText(canvas, x, y, piece, kWhite);
      x += s_renderer->MeasureText(piece);
    }
    return canvas;
  }
};

// A right-to-left line comes out in visual order, a run drawn from two
// faces too, with a number and a left-to-right path kept in place.
TEST_F(ShapedTextTest, OrdersRunsAsTheyAreSeen) {
  ASSERT_FALSE(SamePixels(Draw(kComma), Draw(kNoGlyph))) << "no fallback face has the ideographic comma";
  const std::string mixedHebrew = std::string(kPictures) + kComma + kNew;
  const std::string mixedArabic = std::string(kHello) + kComma + kWelcome;
  const struct {
    std::string text;
    std::vector<std::string> seen;     // left to right
    std::vector<std::string> logical;  // what an unordered line would show
  } cases[] = {
      {mixedHebrew, {kNew, kComma, kPictures}, {kPictures, kComma, kNew}},
      {mixedArabic, {kWelcome, kComma, kHello}, {kHello, kComma, kWelcome}},
      {std::string(kPictures) + " 2024 " + kNew, {kNew, " ", "2024", " ", kPictures}, {}},
      {std::string(kHello) + ".txt", {"txt", ".", kHello}, {kHello, ".txt"}},
      {"C:\\" + std::string(kPictures) + "\\notes.txt", {"C:\\", kPictures, "\\notes.txt"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Canvas drawn = Draw(c.text, 200, 32, 6, 8);
    ASSERT_GT(FindInk(drawn).count, 0);
    EXPECT_TRUE(SamePixels(drawn, SideBySide(c.seen, 6, 8)));
    if (!c.logical.empty()) {
      EXPECT_FALSE(SamePixels(drawn, SideBySide(c.logical, 6, 8)));
    }
    int advance = 0;
    for (const std::string& piece : c.seen) advance += s_renderer->MeasureText(piece);
    EXPECT_EQ(s_renderer->MeasureText(c.text), advance);
  }
}

// Arabic letters join, a combining mark sits on its base without an advance
// of its own, and a character beyond the BMP is one glyph.
TEST_F(ShapedTextTest, ShapesLettersMarksAndCharactersBeyondTheBmp) {
  // مرحبا letter by letter, right to left: each in its isolated form.
  const std::vector<std::string> isolated = {"\xD8\xA7", "\xD8\xA8", "\xD8\xAD", "\xD8\xB1", "\xD9\x85"};
  EXPECT_FALSE(SamePixels(Draw(kHello, 200, 32, 6, 8), SideBySide(isolated, 6, 8)));

  const Canvas plain = Draw("Cafe");
  const Canvas marked = Draw("Cafe\xCC\x81");
  EXPECT_EQ(s_renderer->MeasureText("Cafe\xCC\x81"), s_renderer->MeasureText("Cafe"));
  const int baseLeft = 4 + s_renderer->MeasureText("Caf"), baseRight = 4 + s_renderer->MeasureText("Cafe");
  int added = 0;
  for (int y = 0; y < plain.Height(); ++y)
    for (int x = 0; x < plain.Width(); ++x)
      if (marked.Pixel(x, y) != plain.Pixel(x, y)) {
        ++added;
        EXPECT_GE(x, baseLeft - 2) << "the mark is off its base";
        EXPECT_LE(x, baseRight + 1) << "the mark is off its base";
      }
  EXPECT_GT(added, 0) << "no mark drawn";

  // U+10FFFD, which no face has: one box, not one for each surrogate.
  EXPECT_EQ(s_renderer->MeasureText("\xF4\x8F\xBF\xBD"), s_renderer->MeasureText(kNoGlyph));
  EXPECT_TRUE(SamePixels(Draw("a\xF4\x8F\xBF\xBD"
                              "b"),
                         SideBySide({"a", kNoGlyph, "b"}, 4, 8, 160, 32)));
}

}  // namespace
}  // namespace tavrel::test
