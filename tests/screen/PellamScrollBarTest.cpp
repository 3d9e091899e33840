#include <gtest/gtest.h>

#include <cstdint>

#include "screen/PellamScrollBar.h"
#include "tests/screen/ScreenProbes.h"

namespace tavrel::test {
namespace {

constexpr std::uint32_t kBackground = 0xFF102030;

// An off-screen screen of 100 by 200 with a bar along its right edge, rows
// 20 to 199: a 180-row track.
struct BarScene {
  CProbeScreen screen;
  CPellamScrollBar bar;

  BarScene() {
    screen.SetColor(kBackground);
    screen.onInit = [this] {
      screen.RegistControl(&bar);
      bar.SetRect(88, 20, 100, 200);
      return true;
    };
    EXPECT_TRUE(screen.InitOffscreen(100, 200));
  }
  // Runs `frames` frames; whether the bar's column shows anything at row y.
  bool ShowsAt(int y, int frames = 1) {
    for (int i = 0; i < frames; ++i) EXPECT_TRUE(screen.RunFrame());
    return screen.GetFrameCanvas()->Pixel(93, y) != kBackground;
  }
};

TEST(PellamScrollBar, TheThumbShowsThePlaceAndShareOfTheView) {
  BarScene scene;
  CPellamScrollBar& bar = scene.bar;
  struct Case {
    long long content, view, offset;
    int top, length;  // the thumb's absolute top and length
  };
  const Case cases[] = {
      {360, 180, 0, 20, 90},       // half the content: half the track
      {360, 180, 180, 110, 90},    // at the end
      {360, 180, 90, 65, 90},      // halfway
      {360, 180, 1000, 110, 90},   // an offset past the end is the end
      {360, 180, -5, 20, 90},      // and one before the top the top
      {17000015, 583, 0, 20, 24},  // a million rows: the thumb keeps its least length
      {17000015, 583, 17000015 - 583, 200 - 24, 24},
      {180, 180, 0, 20, 180},  // no use
  };
  for (const Case& c : cases) {
    bar.SetScroll(c.content, c.view, c.offset);
    EXPECT_EQ(bar.GetThumbTop(), c.top) << c.content << " " << c.offset;
    EXPECT_EQ(bar.GetThumbLength(), c.length) << c.content << " " << c.offset;
  }
  // A shorter track places the thumb again.
  bar.SetScroll(360, 180, 180);
  bar.SetRect(88, 20, 100, 110);
  EXPECT_EQ(bar.GetThumbTop(), 65);
  EXPECT_EQ(bar.GetThumbLength(), 45);
}

TEST(PellamScrollBar, PressesPageOrDragAndTheDragIsContinuous) {
  BarScene scene;
  CPellamScrollBar& bar = scene.bar;
  using Press = CPellamScrollBar::Press;
  const long long content = 17000015, view = 583, most = content - view;
  bar.SetScroll(content, view, 0);
  EXPECT_EQ(bar.PressAt(tov::point{80, 100}), Press::kNone) << "left of the bar";
  EXPECT_EQ(bar.PressAt(tov::point{93, 100}), Press::kPageDown);
  bar.SetScroll(content, view, most);
  EXPECT_EQ(bar.PressAt(tov::point{93, 30}), Press::kPageUp);
  EXPECT_FALSE(bar.IsDragging());

  // Grabbed 10 rows into the thumb at the top, the drag follows the pointer
  // row by row to the end and back.
  bar.SetScroll(content, view, 0);
  ASSERT_EQ(bar.PressAt(tov::point{93, 30}), Press::kThumb);
  EXPECT_TRUE(bar.IsDragging());
  EXPECT_EQ(bar.DragTo(30), 0);
  EXPECT_EQ(bar.DragTo(0), 0) << "above the track";
  long long before = 0;
  for (int y = 31; y <= 30 + 156; ++y) {
    const long long offset = bar.DragTo(y);
    EXPECT_GT(offset, before) << y;
    before = offset;
  }
  EXPECT_EQ(before, most) << "the thumb's bottom at the track's";
  EXPECT_EQ(bar.DragTo(500), most) << "below the window";
  bar.EndDrag();
  EXPECT_FALSE(bar.IsDragging());

  bar.SetScroll(view, view, 0);
  EXPECT_EQ(bar.PressAt(tov::point{93, 100}), Press::kNone) << "while the content fits";
}

TEST(PellamScrollBar, FadesInWhileWokenNearOrDraggedAndOutAfter) {
  BarScene scene;
  CPellamScrollBar& bar = scene.bar;
  bar.SetScroll(3600, 180, 0);
  EXPECT_FALSE(scene.ShowsAt(25, 20)) << "not woken yet";
  bar.Wake();
  EXPECT_TRUE(scene.ShowsAt(25, 8));
  EXPECT_EQ(bar.GetFade(), 255);
  EXPECT_TRUE(scene.ShowsAt(25, CPellamScrollBar::kAwakeFrames - 10)) << "still awake";
  EXPECT_FALSE(scene.ShowsAt(25, 20)) << "faded out";
  EXPECT_EQ(bar.GetFade(), 0);

  bar.SetNear(true);
  EXPECT_TRUE(scene.ShowsAt(25, 100)) << "while the pointer is near";
  bar.SetNear(false);
  ASSERT_EQ(bar.PressAt(tov::point{93, 25}), CPellamScrollBar::Press::kThumb);
  EXPECT_TRUE(scene.ShowsAt(25, 100)) << "while dragged";
  bar.EndDrag();
  EXPECT_FALSE(scene.ShowsAt(25, CPellamScrollBar::kAwakeFrames + 10));

  // A list that fits never shows its bar.
  bar.SetScroll(180, 180, 0);
  bar.Wake();
  bar.SetNear(true);
  EXPECT_FALSE(scene.ShowsAt(25, 10));
}

}  // namespace
}  // namespace tavrel::test
