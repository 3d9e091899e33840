// frame: one frame (pointer input, frame walk, draw walk, present into an
// off-screen canvas) with 10,000, 100,000 and 1,000,000 entries in the list,
// scrolled to the middle, against a frame of an empty list; and the walks one
// by one, which visit only what is in the frame (or fading), so that they
// take as long at 1,000,000 entries as at 10,000.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MyFrame.h"
#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"
#include "gfx/Presenter.h"

namespace bench {

namespace {

constexpr int kWarmupFrames = 20;
constexpr int kFrames = 300;
constexpr int kWalkRepetitions = 300;
// Where the pointer moves: right of the entries (a hover that finds no
// entry), and over an entry in view (a hover that lights it).
constexpr int kBesideX = 600;
constexpr int kOverX = 100;
constexpr int kPointerY = 300;
// The scroll bar's middle column.
constexpr int kBarX = 794;
// The folders on the disk (DiskFolder), drive E:'s subfolders.
struct Size {
  const char* name;
  std::size_t files;
  int digits;
};
constexpr Size kSizes[] = {{"10k", 10000, 6}, {"100k", 100000, 6}, {"1m", 1000000, 7}};

// Frame times of `count` frames, each after `input(i)` has queued its events.
std::vector<double> FrameTimes(CMyFrame& frame, int count, const std::function<void(int)>& input) {
  std::vector<double> times;
  for (int i = 0; i < kWarmupFrames + count; ++i) {
    if (input) input(i);
    const double seconds = TimeOnce([&] { frame.RunFrame(); });
    if (i >= kWarmupFrames) times.push_back(seconds);
  }
  return times;
}

std::function<void(int)> PointerMovingAt(CMyFrame& frame, int x) {
  return [&frame, x](int i) {
    frame.m_graphicsManager.QueuePointerEvent(
        kbt::PointerEvent{kbt::PointerEvent::Kind::Motion, 0, x, kPointerY + (i & 1)});
  };
}

// Medians of one list's frames and walks, in seconds.
struct ListFigures {
  std::size_t entries = 0;
  double moving = 0;
  double movingP95 = 0;
  double over = 0;
  double still = 0;
  double dragging = 0;
  double draggingP95 = 0;
  double paging = 0;
  double frameWalk = 0;
  double drawWalk = 0;
  double hitTest = 0;
};

ListFigures MeasureList(CMyFrame& frame, const std::string& folder, double emptyStill) {
  ListFigures figures;
  frame.ShowFolder(folder.c_str());
  while (frame.IsBuilding()) frame.RunFrame();
  figures.entries = frame.GetFileList().GetCount();
  // Scrolled by the wheel to the middle of the folder.
  frame.ScrollTo(static_cast<long long>(figures.entries / 2 * 17 / 51 * 51));
  const std::vector<double> moving = FrameTimes(frame, kFrames, PointerMovingAt(frame, kBesideX));
  figures.moving = Median(moving);
  figures.movingP95 = Percentile(moving, 0.95);
  figures.over = Median(FrameTimes(frame, kFrames, PointerMovingAt(frame, kOverX)));
  figures.still = Median(FrameTimes(frame, kFrames, nullptr));
  // The scroll bar's thumb grabbed and dragged 7 rows of the track a frame,
  // down and up again: every frame shows rows it has not drawn before.
  const int grabY = frame.GetScrollBar().GetThumbTop() + 2;
  frame.m_graphicsManager.QueuePointerEvent(kbt::PointerEvent{kbt::PointerEvent::Kind::Motion, 0, kBarX, grabY});
  frame.m_graphicsManager.QueuePointerEvent(kbt::PointerEvent{kbt::PointerEvent::Kind::Press, 1, kBarX, grabY});
  frame.RunFrame();
  const std::vector<double> dragging = FrameTimes(frame, kFrames, [&frame](int i) {
    const int y = 20 + (i * 7) % 1120;
    frame.m_graphicsManager.QueuePointerEvent(
        kbt::PointerEvent{kbt::PointerEvent::Kind::Motion, 0, kBarX, y < 580 ? y : 1140 - y});
  });
  figures.dragging = Median(dragging);
  figures.draggingP95 = Percentile(dragging, 0.95);
  frame.m_graphicsManager.QueuePointerEvent(kbt::PointerEvent{kbt::PointerEvent::Kind::Release, 1, kBarX, 300});
  frame.RunFrame();
  // Its floor: the list put nine screenfuls further each frame, the pointer
  // still, so that each frame draws 34 rows it has not drawn before, as a
  // drag does.
  const long long most = frame.GetScrollBar().GetMaxOffset();
  figures.paging = Median(FrameTimes(
      frame, kFrames, [&frame, most](int i) { frame.ScrollTo(static_cast<long long>(i) * 9 * 578 % (most + 1)); }));
  frame.ScrollTo(static_cast<long long>(figures.entries / 2 * 17 / 51 * 51));
  // The frame walk, and the hit test of a click beside the entries (it finds
  // nothing, so the click does nothing else).
  std::vector<double> frameWalk, hitTest;
  for (int i = 0; i < kWalkRepetitions; ++i) {
    frameWalk.push_back(TimeOnce([&] { frame.DoFrame(); }));
    hitTest.push_back(TimeOnce([&] { frame.OnClick(kBesideX, kPointerY); }));
  }
  figures.frameWalk = Median(frameWalk);
  // The draw walk runs inside a frame, where the library hands it the canvas:
  // what a still frame takes beyond its frame walk and an empty list's frame.
  figures.drawWalk = figures.still - figures.frameWalk - emptyStill;
  figures.hitTest = Median(hitTest);
  return figures;
}

}  // namespace

void FrameBenchmark(const std::string& fixture) {
  for (const Size& size : kSizes) {
    if (DiskFolder(size.name, size.files, size.digits).empty()) {
      Note(std::string("frame: cannot make the folder ") + size.name + " under " + DiskDataRoot());
      return;
    }
  }
  if (!EnterFixture(fixture)) {
    Note("frame: cannot enter the fixture folder or the picture folder");
    return;
  }
  auto frame = std::make_unique<CMyFrame>();
  frame->InitOffscreen(800, 600);

  frame->ShowFolder("D:\\empty");
  while (frame->IsBuilding()) frame->RunFrame();
  const double emptyStill = Median(FrameTimes(*frame, kFrames, nullptr));
  const double emptyMoving = Median(FrameTimes(*frame, kFrames, PointerMovingAt(*frame, kBesideX)));

  ListFigures smallest;
  for (const Size& size : kSizes) {
    const ListFigures f = MeasureList(*frame, std::string("E:\\") + size.name, emptyStill);
    const bool first = &size == &kSizes[0];
    if (first) smallest = f;
    const std::string list = Thousands(f.entries) + " entries";
    char spread[64];
    std::snprintf(spread, sizeof spread, " (p95 %.2f)", f.movingP95 * 1e3);
    Emit({"frame, " + list + ", pointer moving", Ms(f.moving) + spread, "empty list " + Ms(emptyMoving),
          "<= 8 ms median", Verdict(f.moving <= 0.008)});
    Emit({"  pointer over an entry / still", Ms(f.over) + " / " + Ms(f.still), "empty list " + Ms(emptyStill), "", ""});
    std::snprintf(spread, sizeof spread, " (p95 %.2f)", f.draggingP95 * 1e3);
    Emit({"  dragging the scroll bar's thumb", Ms(f.dragging) + spread, "pointer moving " + Ms(f.moving),
          "<= pointer moving", Verdict(f.dragging <= f.moving)});
    Emit({"  34 new rows a frame, pointer still", Ms(f.paging), "", "", ""});
    // The walks follow the frame, not the folder: at every size about what
    // they take at the smallest (a margin for a shared machine's noise).
    const auto walkRow = [&](const std::string& name, double seconds, double atSmallest) {
      if (first) {
        Emit({name, Us(seconds, 1), "", "", ""});
        return;
      }
      const double limit = 2 * atSmallest + 20e-6;
      Emit({name, Us(seconds, 1), Thousands(smallest.entries) + " entries " + Us(atSmallest, 1), "<= 2x that + 20 us",
            Verdict(seconds <= limit)});
    };
    walkRow("  frame walk (DoFrame)", f.frameWalk, smallest.frameWalk);
    walkRow("  draw walk (still frame - frame walk - empty)", f.drawWalk, smallest.drawWalk);
    walkRow("  hit test of a click (GetHitControl)", f.hitTest, smallest.hitTest);
  }
}

}  // namespace bench
