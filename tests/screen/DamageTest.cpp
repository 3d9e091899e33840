#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gfx/Damage.h"
#include "gfx/OffscreenPresenter.h"
#include "controls/VisualControlBase.h"
#include "gfx/Picture.h"
#include "screen/Pellam2dSquare2.h"
#include "screen/PellamImage2.h"
#include "screen/PellamText2.h"
#include "screen/PellamVisualControlBaseT.h"
#include "tests/screen/ScreenProbes.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeRedraw.h"

namespace tavrel::test {
namespace {

using kbt::Rect;

TEST(Damage, RectanglesStayApartAndCoverWhatWasAdded) {
  kbt::Damage damage(100, 50);
  damage.Add(Rect{10, 10, 19, 19});
  damage.Add(Rect{20, 10, 29, 19});  // touches the first: one rectangle
  ASSERT_EQ(damage.Rects().size(), 1u);
  EXPECT_EQ(damage.Rects()[0], (Rect{10, 10, 29, 19}));
  damage.Add(Rect{50, 40, 200, 200});  // clipped to the frame
  EXPECT_EQ(damage.Rects().back(), (Rect{50, 40, 99, 49}));
  damage.Add(Rect{5, 5, 4, 4});  // empty
  EXPECT_EQ(damage.Rects().size(), 2u);

  // Past the cap every pixel added is still covered, and no two overlap.
  std::mt19937 random(7);
  std::vector<Rect> added;
  kbt::Damage many(100, 50);
  for (int i = 0; i < 200; ++i) {
    const int x = static_cast<int>(random() % 100), y = static_cast<int>(random() % 50);
    added.push_back(Rect{x, y, x + static_cast<int>(random() % 6), y + static_cast<int>(random() % 6)});
    many.Add(added.back());
  }
  EXPECT_LE(many.Rects().size(), kbt::Damage::kMaxRects);
  for (const Rect& r : added) {
    for (int y = r.top; y <= std::min(r.bottom, 49); ++y) {
      for (int x = r.left; x <= std::min(r.right, 99); ++x) {
        int covering = 0;
        for (const Rect& d : many.Rects()) covering += d.left <= x && x <= d.right && d.top <= y && y <= d.bottom;
        ASSERT_EQ(covering, 1) << x << "," << y;
      }
    }
  }
}

// A control that draws its own picture and coverage mask, which the test
// changes in place between frames.
class CPatch : public CPellamVisualControlBaseT<tov::CVisualControlBase> {
 public:
  CPatch() {
    picture.width = 4;
    picture.height = 3;
    picture.pixels.assign(12, 0x80FF8000u);
    coverage.assign(5 * 4, 0x90);
  }
  void OnDraw() override {
    kbt::Canvas* canvas = FrameCanvas();
    if (canvas == nullptr) return;
    const tov::rect r = DrawRect();
    canvas->DrawPicture(picture, r.left, r.top);
    canvas->BlendMask(coverage.data(), 5, 4, 5, r.left + 2, r.top + 2, 0xC0102030u);
  }
  kbt::Picture picture;
  std::vector<std::uint8_t> coverage;
};

// A screen of 120 by 60 with a square, a text, a picture and a patch, at
// 96 dots an inch unless a test says otherwise.
class DamageTest : public ::testing::Test {
 protected:
  virtual int Dpi() const { return kbt::Canvas::kLogicalDpi; }
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      BmpSpec spec;
      spec.width = 3 + i;
      spec.height = 2 + i;
      std::vector<std::vector<std::uint32_t>> rows(spec.height, std::vector<std::uint32_t>(spec.width));
      for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) rows[y][x] = 0x305070u * static_cast<std::uint32_t>(x + y + i + 1);
      spec.pixels = PackRows(24, rows, false);
      const Bytes bytes = BuildBmp(spec);
      const std::string name = "p" + std::to_string(i) + ".bmp";
      ASSERT_TRUE(dir.WriteFile(name, std::string(bytes.begin(), bytes.end())));
      pictures.push_back(dir / name);
    }
    pictures.push_back(dir / "missing.bmp");
    screen.SetColor(0xFF204060);
    screen.onInit = [this] {
      screen.RegistControl(&square);
      screen.RegistControl(&text);
      screen.RegistControl(&image);
      screen.RegistControl(&patch);
      square.RegistControl(&child);
      return true;
    };
    ASSERT_TRUE(screen.InitOffscreen(120, 60, Dpi()));
    square.SetRect(10, 10, 30, 20);
    square.SetColor(0xFFC8C8C8);
    child.SetRect(2, 2, 6, 6);
    child.SetColor(0x80FF0000);
    text.SetPos(40, 30);
    text.SetStr("text");
    text.SetColor(0x80000000);
    image.SetPos(80, 5);
    image.Load(pictures[0].c_str());
    patch.SetPos(50, 45);
  }
  kbt::OffscreenPresenter& Presenter() { return *screen.m_graphicsManager.GetOffscreenPresenter(); }

  TempDir dir;
  std::vector<std::string> pictures;
  CProbeScreen screen;
  CPellam2dSquare2 square;
  CPellam2dSquare2 child;
  CPellamText2 text;
  CPellamImage2 image;
  CPatch patch;
};

TEST_F(DamageTest, AFrameShowsOnlyWhatChanged) {
  ASSERT_TRUE(screen.RunFrame());  // the first frame is shown whole
  ASSERT_EQ(screen.GetLastDamage().Rects(), (std::vector<Rect>{Rect{0, 0, 119, 59}}));
  const std::size_t presents = Presenter().PresentCount();
  ASSERT_TRUE(screen.RunFrame());
  EXPECT_TRUE(screen.GetLastDamage().empty());
  EXPECT_EQ(Presenter().PresentCount(), presents);

  // A colour shows in the square's pixels alone; a move where it was and
  // where it is (its child with it).
  square.SetAlpha(0x80);
  ASSERT_TRUE(screen.RunFrame());
  EXPECT_EQ(screen.GetLastDamage().Rects(), (std::vector<Rect>{Rect{10, 10, 29, 19}}));
  EXPECT_EQ(Presenter().PresentCount(), presents + 1);
  square.SetPos(60, 40);
  ASSERT_TRUE(screen.RunFrame());
  EXPECT_EQ(screen.GetLastDamage().Area(), 2 * 20 * 10);
  // A text's change within the pixels of its glyphs, old and new.
  text.SetStr("texts");
  ASSERT_TRUE(screen.RunFrame());
  ASSERT_FALSE(screen.GetLastDamage().empty());
  for (const Rect& r : screen.GetLastDamage().Rects()) {
    EXPECT_GE(r.left, 40);
    EXPECT_LT(r.right, 100);
  }
  // Setting what is there already changes nothing.
  text.SetStr("texts");
  square.SetAlpha(0x80);
  ASSERT_TRUE(screen.RunFrame());
  EXPECT_TRUE(screen.GetLastDamage().empty());
  EXPECT_EQ(DiffersFromWholeRedraw(screen), "");
}

// The same screen at a scale: logical 120 by 60 on a canvas of more pixels.
class ScaledDamageTest : public DamageTest, public ::testing::WithParamInterface<int> {
 protected:
  int Dpi() const override { return GetParam(); }
};

// Random changes of every kind a control has (a control's own picture and
// mask changed in place among them), several at a time, some frames with
// none: every frame shows what drawing the tree whole shows, at every scale
// (where the device edges of neighbouring logical pixels meet halfway too).
TEST_P(ScaledDamageTest, RandomChangesShowAsWholeRedrawsDo) {
  const std::vector<std::string> texts = {"", "a", "text", "texts", "Wide WWW", "\xCE\xB2 beta", "right"};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int frame = 0; frame < 150; ++frame) {
      for (int change = pick(4); change > 0; --change) {
        switch (pick(12)) {
          case 0: square.SetPos(pick(130) - 10, pick(70) - 10); break;
          case 1: square.SetColor(static_cast<std::uint32_t>(random()) | (pick(2) ? 0xFF000000u : 0u)); break;
          case 2: child.SetRect(pick(20) - 5, pick(20) - 5, pick(30), pick(30)); break;
          case 3: child.SetAlpha(static_cast<std::uint8_t>(pick(4) * 85)); break;
          case 4: text.SetStr(texts[pick(static_cast<int>(texts.size()))].c_str()); break;
          case 5:
            text.SetRect(pick(120) - 20, pick(60) - 10, 0, 0);
            text.SetRect(text.GetRect().left, text.GetRect().top, text.GetRect().left + pick(60),
                         text.GetRect().top + 15);
            text.Align(pick(3));
            break;
          case 6: text.PaintBackground(pick(2) ? 0x40FFFF00u : 0u); break;
          case 7: image.Load(pictures[pick(static_cast<int>(pictures.size()))].c_str()); break;
          case 8: image.SetPos(pick(130) - 10, pick(70) - 10); break;
          case 9: patch.picture.pixels[pick(12)] = static_cast<std::uint32_t>(random()); break;
          case 10: patch.coverage[pick(20)] = static_cast<std::uint8_t>(random()); break;
          case 11: patch.SetPos(pick(130) - 10, pick(70) - 10); break;
        }
      }
      ASSERT_TRUE(screen.RunFrame());
      ASSERT_EQ(DiffersFromWholeRedraw(screen), "") << "seed " << seed << ", frame " << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledDamageTest, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// At twice the pixels a change is shown over twice its logical rectangle.
TEST_F(DamageTest, AtAScaleTheDamageIsInDevicePixels) {
  ASSERT_TRUE(screen.InitOffscreen(120, 60, 192));
  ASSERT_TRUE(screen.RunFrame());
  ASSERT_EQ(screen.GetLastDamage().Rects(), (std::vector<Rect>{Rect{0, 0, 239, 119}}));
  square.SetAlpha(0x80);
  ASSERT_TRUE(screen.RunFrame());
  EXPECT_EQ(screen.GetLastDamage().Rects(), (std::vector<Rect>{Rect{20, 20, 59, 39}}));
}

}  // namespace
}  // namespace tavrel::test
