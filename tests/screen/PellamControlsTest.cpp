/*
 * Checks squares, pictures and text by drawing them into an off-screen frame and reading back its
 * pixels. The drawing tests set onInit to register the controls, call InitOffscreen, place the
 * controls, call RunFrame and then look at the frame canvas. Expected positions are sums of a
 * parent's and a child's offsets, and translucent colours are worked out by a separate blend
 * function. Text is judged by the bounds of its ink, because glyph shapes depend on the installed
 * font, and those tests are skipped when no font is ready. The last test stores and copies
 * settings without a screen.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/PictureCache.h"
#include "gfx/TextRenderer.h"
#include "screen/Pellam2dSquare2.h"
#include "screen/PellamImage2.h"
#include "screen/PellamText2.h"
#include "tests/screen/ScreenProbes.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TempDir.h"

namespace tavrel::test {
namespace {

using namespace kbt;

// Colours are 0xAARRGGBB. The frame's pixels are compared with their alpha byte included, so an
// expected background is opaque.
constexpr std::uint32_t kBackground = 0xFF102030;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kGreen = 0xFF00FF00;

// The canvas's blend of one channel, as documented: (src*a + dst*(255-a) + 127) / 255.
std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, unsigned a) {
  // The result is opaque whatever alpha src carries; the strength comes from `a` alone, so callers
  // may pass a plain 0xRRGGBB.
  std::uint32_t out = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    const unsigned s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    // Adding 127 rounds to the nearest value. White at 0x80 over a red channel of 0x10 gives
    // (255*128 + 16*127 + 127) / 255 = 136, which is 0x88.
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// An off-screen screen of 40 by 30 with members in declaration (and address) order.
struct Scene {
  CProbeScreen screen;
  CPellam2dSquare2 lower;
  CPellam2dSquare2 upper;
  CPellam2dSquare2 parent;
  CPellam2dSquare2 child;
  CPellam2dSquare2 half;
  CPellam2dSquare2 invisible;
  CPellam2dSquare2 empty;
  // Sized once and not grown afterwards, because the screen is given pointers to these elements.
  std::vector<CPellam2dSquare2> faraway = std::vector<CPellam2dSquare2>(4);

  Scene() {
    screen.SetColor(kBackground);
    // The lambda holds `this` and registers addresses of members, so a Scene has to stay where it
    // was built.
    screen.onInit = [this] {
      for (CPellam2dSquare2* s : {&lower, &upper, &parent, &half, &invisible, &empty}) screen.RegistControl(s);
      // The child is registered with the parent and not with the screen, which makes its rectangle
      // relative to the parent.
      parent.RegistControl(&child);
      for (CPellam2dSquare2& s : faraway) screen.RegistControl(&s);
      return true;
    };
    // A fatal ASSERT cannot be used in a constructor, so a failure is recorded here and the test
    // goes on.
    EXPECT_TRUE(screen.InitOffscreen(40, 30));
  }
  const Canvas& Frame() { return *screen.GetFrameCanvas(); }
};

TEST(PellamControls, SquaresDrawInTreeOrderAtTheirAbsolutePositions) {
  Scene scene;
  scene.lower.SetRect(2, 2, 12, 12);
  scene.lower.SetColor(kRed);
  scene.upper.SetRect(6, 6, 16, 16);
  scene.upper.SetColor(kBlue);
  scene.parent.SetRect(20, 10, 30, 20);
  scene.parent.SetColor(0x00FFFFFF);  // alpha 0: the parent draws nothing, its child does
  // With the parent at (20, 10) this covers x 21 to 22 and y 11 to 12, as right and bottom are
  // exclusive.
  scene.child.SetRect(1, 1, 3, 3);
  scene.child.SetColor(kGreen);
  scene.half.SetRect(30, 0, 40, 5);
  scene.half.SetColor(0x80FFFFFF);
  scene.invisible.SetRect(0, 20, 10, 30);
  scene.invisible.SetColor(0x00FF0000);
  scene.empty.SetRect(12, 22, 12, 28);  // no width
  scene.empty.SetColor(kRed);
  // Rectangles beyond each kind of edge, two of them at the limits of int, where careless
  // arithmetic on coordinates would overflow. There must be no more of them than Scene has faraway
  // squares.
  const std::vector<tov::rect> outside = {{-100, -100, -90, -90},
                                          {1000, 0, 1010, 10},
                                          {INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN + 5},
                                          {INT_MAX - 5, 0, INT_MAX, 10}};
  for (std::size_t i = 0; i < outside.size(); ++i) {
    scene.faraway[i].SetRect(outside[i]);
    scene.faraway[i].SetColor(kRed);
  }
  ASSERT_TRUE(scene.screen.RunFrame());
  const Canvas& frame = scene.Frame();

  struct Probe {
    int x, y;
    std::uint32_t colour;
  };
  // The probes sit on both sides of the edges: x 11 is still red for a rectangle ending at 12,
  // while x 12 is background.
  const std::vector<Probe> probes = {
      {0, 0, kBackground},
      {2, 2, kRed},
      {11, 3, kRed},
      {12, 3, kBackground},
      {3, 12, kBackground},
      {8, 8, kBlue},  // the sibling at the higher address is drawn later
      {15, 15, kBlue},
      {16, 15, kBackground},
      {20, 10, kBackground},
      {21, 11, kGreen},
      {22, 12, kGreen},
      {23, 13, kBackground},  // child at parent + (1, 1)
      {30, 0, Blend(kBackground, 0xFFFFFF, 0x80)},
      {39, 4, Blend(kBackground, 0xFFFFFF, 0x80)},
      {0, 20, kBackground},
      {12, 25, kBackground},
  };
  for (const Probe& p : probes) EXPECT_EQ(frame.Pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";

  // Moving the parent moves what its child draws.
  scene.parent.SetPos(0, 0);
  ASSERT_TRUE(scene.screen.RunFrame());
  // The child now covers (1, 1) to (2, 2). The probe avoids (2, 2), where the red square also
  // lies. The old place must show background again, so nothing of the previous frame may remain.
  EXPECT_EQ(scene.Frame().Pixel(1, 1), kGreen);
  EXPECT_EQ(scene.Frame().Pixel(21, 11), kBackground);
}

class PellamImageTest : public ::testing::Test {
 protected:
  // A 2 by 2 picture: red, green / blue, white (24-bit, bottom-up rows).
  std::string WritePicture(const std::string& name) {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.pixels = PackRows(24, {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}}, false);
    const Bytes bytes = BuildBmp(spec);
    EXPECT_TRUE(dir.WriteFile(name, std::string(bytes.begin(), bytes.end())));
    return dir / name;
  }
  tavrel::test::TempDir dir;
};

TEST_F(PellamImageTest, DrawsThePictureAtItsPositionWithTheColoursAlpha) {
  const std::string path = WritePicture("two.bmp");
  CProbeScreen screen;
  screen.SetColor(kBackground);
  CPellam2dSquare2 parent;
  CPellamImage2 opaque;
  CPellamImage2 faint;
  screen.onInit = [&] {
    screen.RegistControl(&parent);
    parent.RegistControl(&opaque);
    screen.RegistControl(&faint);
    return true;
  };
  ASSERT_TRUE(screen.InitOffscreen(20, 10));
  // The parent has no area and lends just its position, so the picture must also show outside its
  // parent's rectangle.
  parent.SetRect(5, 3, 5, 3);
  opaque.SetPos(2, 1);
  // The cache is shared by the whole process and other tests may have read files, so the count is
  // compared with this starting value.
  const std::size_t readsBefore = PictureCache::Shared().ReadCount();
  ASSERT_TRUE(opaque.Load(path.c_str()));
  ASSERT_TRUE(faint.Load(path.c_str()));
  // Two loads of one path cost a single read, and both controls then hold the same picture.
  EXPECT_EQ(PictureCache::Shared().ReadCount(), readsBefore + 1);
  EXPECT_EQ(opaque.GetPicture(), faint.GetPicture());
  EXPECT_EQ(opaque.GetRect(), (tov::rect{2, 1, 4, 3}));  // takes the picture's size
  faint.SetPos(12, 0);
  faint.SetAlpha(64);
  ASSERT_TRUE(screen.RunFrame());

  const Canvas& frame = *screen.GetFrameCanvas();
  // The corner is at (5 + 2, 3 + 1) = (7, 4). The four pixels checked here also prove that the
  // rows are not upside down and that red and blue are not swapped.
  EXPECT_EQ(frame.Pixel(7, 4), 0xFFFF0000u);
  EXPECT_EQ(frame.Pixel(8, 4), 0xFF00FF00u);
  EXPECT_EQ(frame.Pixel(7, 5), 0xFF0000FFu);
  EXPECT_EQ(frame.Pixel(8, 5), 0xFFFFFFFFu);
  EXPECT_EQ(frame.Pixel(9, 4), kBackground);
  // For red this is (255*64 + 16*191 + 127) / 255 = 76, so the alpha set on the control scales an
  // opaque picture.
  EXPECT_EQ(frame.Pixel(12, 0), Blend(kBackground, 0xFF0000, 64));
  EXPECT_EQ(frame.Pixel(13, 1), Blend(kBackground, 0xFFFFFF, 64));

  // A copy shares the picture and draws the same.
  CPellamImage2 copy(opaque);
  EXPECT_EQ(copy.GetPicture(), opaque.GetPicture());
  EXPECT_EQ(PictureCache::Shared().ReadCount(), readsBefore + 1);
}

TEST_F(PellamImageTest, MissingOrBrokenFilesDrawNothing) {
  // The text begins with the BMP signature "BM", so a check of the first two bytes is not enough
  // to reject it.
  ASSERT_TRUE(dir.WriteFile("broken.bmp", "BM not really"));
  CProbeScreen screen;
  screen.SetColor(kBackground);
  CPellamImage2 missing, broken, none;
  screen.onInit = [&] {
    for (CPellamImage2* image : {&missing, &broken, &none}) screen.RegistControl(image);
    return true;
  };
  ASSERT_TRUE(screen.InitOffscreen(8, 8));
  // Gives the control an area, so that anything drawn after the failed load would show; the
  // rectangle must also survive that load.
  missing.SetRect(1, 1, 3, 3);
  EXPECT_FALSE(missing.Load((dir / "missing.bmp").c_str()));
  EXPECT_FALSE(broken.Load((dir / "broken.bmp").c_str()));
  EXPECT_FALSE(none.Load(nullptr));
  EXPECT_EQ(missing.GetRect(), (tov::rect{1, 1, 3, 3}));
  ASSERT_TRUE(screen.RunFrame());
  const Canvas& frame = *screen.GetFrameCanvas();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(frame.Pixel(x, y), kBackground) << x << ", " << y;
}

// Where the frame differs from the background.
tov::rect InkOf(const Canvas& frame, std::uint32_t background) {
  // Starts inside out, so the first differing pixel sets all four sides. Without ink, left stays
  // INT_MAX, which callers use as the sign of an empty frame.
  tov::rect ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      if (frame.Pixel(x, y) != background) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        // Right and bottom are the last inked pixels, so they are inclusive, unlike those of a
        // control's rectangle.
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

TEST(PellamText, DrawsItsTextBelowAndRightOfItsAbsolutePosition) {
  if (!TextRenderer::Shared().Ready()) GTEST_SKIP() << "no font";
  CProbeScreen screen;
  screen.SetColor(0xFF000000);
  CPellam2dSquare2 parent;
  CPellamText2 text;
  screen.onInit = [&] {
    screen.RegistControl(&parent);
    parent.RegistControl(&text);
    return true;
  };
  ASSERT_TRUE(screen.InitOffscreen(120, 60));
  parent.SetRect(30, 20, 30, 20);
  parent.SetColor(0);
  text.SetText("Hello");
  text.SetPos(4, 5);
  ASSERT_TRUE(screen.RunFrame());
  const tov::rect ink = InkOf(*screen.GetFrameCanvas(), 0xFF000000);
  const int line = TextRenderer::Shared().LineHeight();
  // The text starts at 30 + 4 = 34 and 20 + 5 = 25. Two pixels of room allow for the blank space a
  // font may leave before the "H".
  EXPECT_GE(ink.left, 34);
  EXPECT_LE(ink.left, 36);
  EXPECT_GE(ink.top, 25);
  EXPECT_LE(ink.bottom, 25 + line);
  EXPECT_LE(ink.right, 34 + TextRenderer::Shared().MeasureText("Hello"));

  // Transparent text, empty text, and text outside the frame leave no ink.
  for (const auto& [content, colour, x, y] : std::vector<std::tuple<const char*, std::uint32_t, int, int>>{
           {"Hello", 0x00FFFFFF, 4, 5},
           {"", 0xFFFFFFFF, 4, 5},
           {"Hello", 0xFFFFFFFF, 4, 200},
           {"Hello", 0xFFFFFFFF, 4, -100},
           {"Hello", 0xFFFFFFFF, 500, 5},
           {"Hello", 0xFFFFFFFF, INT_MAX - 10, INT_MAX - 10}}) {
    text.SetText(content);
    text.SetColor(colour);
    // The position is still relative to the parent at (30, 20), so INT_MAX - 10 leads to a sum
    // that does not fit an int.
    text.SetPos(x, y);
    ASSERT_TRUE(screen.RunFrame());
    EXPECT_EQ(InkOf(*screen.GetFrameCanvas(), 0xFF000000).left, INT_MAX) << content << " at " << x << ", " << y;
  }
}

TEST(PellamText, AlignsAndPaintsItsBackgroundWithinItsRectangle) {
  if (!TextRenderer::Shared().Ready()) GTEST_SKIP() << "no font";
  CProbeScreen screen;
  screen.SetColor(0xFF000000);
  CPellamText2 text;
  screen.onInit = [&] {
    screen.RegistControl(&text);
    return true;
  };
  ASSERT_TRUE(screen.InitOffscreen(200, 30));
  text.SetRect(10, 5, 190, 25);
  text.SetText("ab");
  const int width = TextRenderer::Shared().MeasureText("ab");

  text.Align(CPellamText2::kAlignRight);
  ASSERT_TRUE(screen.RunFrame());
  tov::rect ink = InkOf(*screen.GetFrameCanvas(), 0xFF000000);
  // The text should end at the right side, 190, so its ink begins about one text width before it;
  // the extra pixel allows for rounding.
  EXPECT_GE(ink.left, 190 - width - 1);
  EXPECT_LE(ink.right, 190);

  text.Align(CPellamText2::kAlignCentre);
  ASSERT_TRUE(screen.RunFrame());
  ink = InkOf(*screen.GetFrameCanvas(), 0xFF000000);
  // The middle of the rectangle is (10 + 190) / 2 = 100. The tolerance of half the text's width is
  // wide, but it still tells centred text from text at either side.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, width / 2.0 + 1);

  text.Align(7);  // unknown: left
  EXPECT_EQ(text.GetAlignment(), CPellamText2::kAlignLeft);
  text.PaintBackground(0xFF00FF00);
  // With no glyphs, the painted background is the sole source of ink, so the bounds below measure
  // it exactly.
  text.SetText("");
  ASSERT_TRUE(screen.RunFrame());
  ink = InkOf(*screen.GetFrameCanvas(), 0xFF000000);
  // The rectangle ends at 190 and 25, both exclusive, so the last painted pixel is (189, 24).
  EXPECT_EQ(ink, (tov::rect{10, 5, 189, 24}));
  EXPECT_EQ(screen.GetFrameCanvas()->Pixel(10, 5), 0xFF00FF00u);
}

TEST(PellamText, StoresItsSettingsAndCopiesThem) {
  CPellamText2 text;
  EXPECT_STREQ(text.GetText(), "");
  text.SetStr("path\\to");
  EXPECT_STREQ(text.GetStr(), "path\\to");
  EXPECT_STREQ(text.GetText(), "path\\to");
  // A null pointer counts as empty text, and the getter returns an empty string rather than null.
  text.SetText(nullptr);
  EXPECT_STREQ(text.GetStr(), "");
  text.SetText("x");
  text.SetFontName("Mono");
  text.SetFontPoint(9);
  text.SetOption(0x55);
  text.SetColor(std::uint32_t{0x80102030});
  EXPECT_EQ(text.GetColor(), 0x80102030u);
  const CPellamText2 copy(text);
  EXPECT_STREQ(copy.GetText(), "x");
  EXPECT_STREQ(copy.GetFontName(), "Mono");
  EXPECT_EQ(copy.GetFontPoint(), 9);
  EXPECT_EQ(copy.GetOption(), 0x55u);
  EXPECT_EQ(copy.GetColor(), 0x80102030u);
  // Changing the source after the copy shows that the copy keeps text of its own.
  text.SetText("changed");
  EXPECT_STREQ(copy.GetText(), "x");
}

}  // namespace
}  // namespace tavrel::test
