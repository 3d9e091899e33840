// The FreeType text renderer's own cases: UTF-8, the fallback face, no fonts.
// What every renderer does is in TextRendererContractTest.cpp.
#include <cstdlib>
#include <string>

#include "tests/gfx/TextRendererFixture.h"
#include "tests/support/TempDir.h"

namespace kbt::text_test {
namespace {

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
}  // namespace kbt::text_test
