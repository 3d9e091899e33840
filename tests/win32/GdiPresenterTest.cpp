#include "gfx/win32/GdiPresenter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/Wait.h"
#include "tests/win32/TestWindow.h"

namespace tavrel::test {
namespace {

using namespace kbt;

TEST(GdiPresenter, ShowsTheCanvasInTheWindow) {
  TestWindow window(120, 80);
  ASSERT_NE(window.hwnd(), nullptr);
  // A size of 0 by 0 takes the window's client area, which the canvas size is compared with below.
  const auto presenter = GdiPresenter::Create(window.hwnd(), 0, 0);
  ASSERT_NE(presenter, nullptr);
  EXPECT_TRUE(presenter->ReadsPointer());
  Canvas& canvas = presenter->GetCanvas();
  RECT client{};
  ASSERT_TRUE(GetClientRect(window.hwnd(), &client));
  ASSERT_EQ(canvas.Width(), client.right);
  ASSERT_EQ(canvas.Height(), client.bottom);
  EXPECT_EQ(canvas.Stride(), canvas.Width());
  const int right = canvas.Width() - 1, bottom = canvas.Height() - 1;

  // Two frames: the second must replace the first everywhere it drew.
  for (const std::uint32_t colour : {0xFF204060u, 0xFF80C010u}) {
    presenter->BeginFrame();
    canvas.Clear(colour);
    // The right and bottom edges belong to the rectangle: (29, 39) is still red and (30, 40) shows
    // the background again.
    canvas.FillRect(10, 20, 29, 39, 0xFFFF0000);
    ASSERT_TRUE(presenter->Present());
    TestWindow::Pump();
    // Window pixels carry no alpha, so 0xFF204060 is compared as 0x204060. Only the first pixel is
    // waited for; once it has changed, the others are read directly.
    EXPECT_TRUE(WaitUntil([&] { return window.PixelAt(0, 0) == (colour & 0xFFFFFF); })) << std::hex << colour;
    EXPECT_EQ(window.PixelAt(right, bottom), colour & 0xFFFFFF);
    EXPECT_EQ(window.PixelAt(10, 20), 0xFF0000u);
    EXPECT_EQ(window.PixelAt(29, 39), 0xFF0000u);
    EXPECT_EQ(window.PixelAt(30, 40), colour & 0xFFFFFF);
  }
}

// Parts shown leave the rest as it was; a paint of the window (uncovered,
// restored) says that it lost what the frames showed, once it is painted.
TEST(GdiPresenter, ShowsPartsAndTellsOfPaints) {
  TestWindow window(120, 80);
  ASSERT_NE(window.hwnd(), nullptr);
  const auto presenter = GdiPresenter::Create(window.hwnd(), 0, 0);
  ASSERT_NE(presenter, nullptr);
  Canvas& canvas = presenter->GetCanvas();
  canvas.Clear(0xFF204060);
  ASSERT_TRUE(presenter->Present());
  canvas.Clear(0xFF00FF00);
  ASSERT_TRUE(presenter->PresentParts({Rect{30, 20, 39, 29}}));
  TestWindow::Pump();
  EXPECT_TRUE(WaitUntil([&] { return window.PixelAt(30, 20) == 0x00FF00u; }));
  EXPECT_EQ(window.PixelAt(39, 29), 0x00FF00u);
  EXPECT_EQ(window.PixelAt(40, 29), 0x204060u);
  EXPECT_EQ(window.PixelAt(29, 20), 0x204060u);

  presenter->TakeLostFrame();  // the window's first paint, if it came
  ASSERT_TRUE(InvalidateRect(window.hwnd(), nullptr, TRUE));
  TestWindow::Pump();
  EXPECT_TRUE(presenter->TakeLostFrame());
}

// A window larger than the frame asked for: the frame keeps its size, and
// the surround colour fills the rest.
TEST(GdiPresenter, AWindowLargerThanTheFrameShowsTheSurroundAroundIt) {
  TestWindow window(120, 80);
  ASSERT_NE(window.hwnd(), nullptr);
  const auto presenter = GdiPresenter::Create(window.hwnd(), 60, 40);
  ASSERT_NE(presenter, nullptr);
  EXPECT_EQ(presenter->GetCanvas().Width(), 60);
  EXPECT_EQ(presenter->GetCanvas().Height(), 40);
  presenter->SetSurround(0xFF0000FF);
  presenter->BeginFrame();
  presenter->GetCanvas().Clear(0xFF00FF00);
  ASSERT_TRUE(presenter->Present());
  TestWindow::Pump();
  // The frame lies at the window's top left, so (59, 39) is its last pixel. Column 60 and row 40
  // are the first ones outside it and show the surround.
  EXPECT_TRUE(WaitUntil([&] { return window.PixelAt(59, 39) == 0x00FF00u; }));
  EXPECT_EQ(window.PixelAt(60, 0), 0x0000FFu);
  EXPECT_EQ(window.PixelAt(0, 40), 0x0000FFu);
  EXPECT_EQ(window.PixelAt(119, 79), 0x0000FFu);
}

// The Shown mark comes behind the events the window's thread has taken,
// with the tick count of its making; events taken later come behind it.
TEST(GdiPresenter, MarksAFrameShownAmongThePointerEvents) {
  TestWindow window(60, 40);
  const auto presenter = GdiPresenter::Create(window.hwnd(), 60, 40);
  ASSERT_NE(presenter, nullptr);
  TestWindow::Pump();
  std::vector<PointerEvent> events;
  // Drops what creating the window may have queued, so that the count of three below holds.
  presenter->TakePointerEvents(events);
  events.clear();
  using Kind = PointerEvent::Kind;
  PostMessageA(window.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  TestWindow::Pump();
  // Taken after the press has been pumped and before the frame; together with the later reading it
  // encloses the time at which the mark is made.
  const DWORD before = GetTickCount();
  presenter->BeginFrame();
  ASSERT_TRUE(presenter->Present());
  presenter->MarkShown(3);
  const DWORD after = GetTickCount();
  // Posted only after MarkShown, so the release must come out behind the mark.
  PostMessageA(window.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  TestWindow::Pump();
  presenter->TakePointerEvents(events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Kind::Press);
  EXPECT_EQ(events[1].kind, Kind::Shown);
  EXPECT_EQ(events[1].mark, 3u);
  EXPECT_FALSE(EarlierThan(events[1].time, before));
  EXPECT_FALSE(EarlierThan(after, events[1].time));
  EXPECT_EQ(events[2].kind, Kind::Release);
}

TEST(GdiPresenter, NoWindowNoPresenterAndAGoneWindowEndsPresenting) {
  EXPECT_EQ(GdiPresenter::Create(nullptr, 0, 0), nullptr);
  TestWindow gone;
  // The handle is copied before Destroy, to get a value that once named a window and no longer
  // does.
  const HWND stale = gone.hwnd();
  gone.Destroy();
  EXPECT_EQ(GdiPresenter::Create(stale, 0, 0), nullptr);

  TestWindow window;
  const auto presenter = GdiPresenter::Create(window.hwnd(), 0, 0);
  ASSERT_NE(presenter, nullptr);
  // Presenting works first, so the failure below comes from the window's end and not from the
  // setup.
  ASSERT_TRUE(presenter->Present());
  window.Destroy();
  EXPECT_FALSE(presenter->Present());
  EXPECT_FALSE(presenter->Present()) << "stays false";
}

}  // namespace
}  // namespace tavrel::test
