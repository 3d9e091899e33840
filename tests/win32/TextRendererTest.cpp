// The Windows text renderer's own cases: narrow text in the system's code
// page. Its shaping and direction are in ShapedTextTest.cpp, which runs
// with UTF-8 as its code page.
// What every renderer does is in tests/gfx/TextRendererContractTest.cpp,
// which this program also runs.
#include "platform/win32.h"
#include "tests/gfx/TextRendererFixture.h"

namespace tavrel::test {
namespace {

using namespace kbt;

// Narrow text is read in the system's ANSI code page.
TEST_F(TextRendererTest, ReadsTextInTheAnsiCodePage) {
  if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP() << "; scripts/test-windows.sh also runs 932";
  const Canvas nichi = Draw("\x93\xfa");  // 日 in code page 932
  const Canvas hon = Draw("\x96\x7b");    // 本
  EXPECT_GT(FindInk(nichi).count, 0);
  EXPECT_FALSE(SamePixels(nichi, hon)) << "both drawn as the missing-glyph box";
  EXPECT_GE(s_renderer->MeasureText("\x93\xfa\x96\x7b"), 2 * 10);
  // Latin text still comes out, whichever face the system picked first.
  EXPECT_GT(FindInk(Draw("C:\\")).count, 0);
}

}  // namespace
}  // namespace tavrel::test
