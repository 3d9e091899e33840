// frame: one frame (pointer input, frame walk, the draw walk recorded, and
// what changed drawn and presented into an off-screen canvas) with 10,000,
// 100,000 and 1,000,000 entries in the list, scrolled to the middle, against
// a frame of an empty list, and the pixels presented while the pointer
// lights a row a frame; and the walks one by one, which visit only what is
// in the frame (or fading), so that they take as long at 1,000,000 entries
// as at 10,000.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MyFrame.h"
#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"
#include "gfx/OffscreenPresenter.h"
#include "gfx/Presenter.h"

namespace bench {

namespace {

constexpr int kWarmupFrames = 20;
constexpr int kFrames = 300;
constexpr int kWalkRepetitions = 300;
// Still frames paced as the program's, 60 a second.
constexpr int kPacedFrames = 120;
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

// Over the entries from kPointerY down, a row a frame (as a hand moves it),
// and back up: each frame lights another entry while those before fade.
std::function<void(int)> PointerSweepingRows(CMyFrame& frame) {
  return [&frame](int i) {
    const int row = i % 40 < 20 ? i % 20 : 19 - i % 20;
    frame.m_graphicsManager.QueuePointerEvent(
        kbt::PointerEvent{kbt::PointerEvent::Kind::Motion, 0, kOverX, kPointerY + 17 * row});
  };
}

// Still frames 60 a second, as the program runs them (the caches cool
// between two), of which those that change nothing: the median time of
// those, and how many of the frames they were (the others show a new
// frame-rate text).
struct Paced {
  double unchanged = 0;
  int unchangedCount = 0;
};
Paced PacedStillFrames(CMyFrame& frame) {
  Paced paced;
  std::vector<double> times;
  std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
  for (int i = 0; i < kPacedFrames; ++i) {
    next += std::chrono::nanoseconds(1000000000LL / 60);
    std::this_thread::sleep_until(next);
    const double seconds = TimeOnce([&] { frame.RunFrame(); });
    if (frame.GetLastDamage().empty()) times.push_back(seconds);
  }
  paced.unchangedCount = static_cast<int>(times.size());
  if (!times.empty()) paced.unchanged = Median(times);
  return paced;
}

// Medians of one list's frames and walks, in seconds.
struct ListFigures {
  std::size_t entries = 0;
  double moving = 0;
  double movingP95 = 0;
  double over = 0;
  double still = 0;
  Paced paced;
  double sweeping = 0;
  // Pixels presented a frame while the pointer sweeps the rows.
  double sweepingPixels = 0;
  double dragging = 0;
  double draggingP95 = 0;
  double paging = 0;
  double redrawing = 0;
  double frameWalk = 0;
  double drawWalk = 0;
  double hitTest = 0;
  // An edit of the list that moves every entry below a row: one entry added
  // after "..", and one removed there again.
  double edit = 0;
  // The longest frame while a new listing of the folder is compared with the
  // view and swapped in, and how many frames that took; 0 when none came.
  double relistLongest = 0;
  int relistFrames = 0;
};

ListFigures MeasureList(CMyFrame& frame, const std::string& folder, const std::string& linuxFolder, double emptyWhole) {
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
  figures.paced = PacedStillFrames(frame);
  const kbt::OffscreenPresenter& presenter = *frame.m_graphicsManager.GetOffscreenPresenter();
  const long long pixelsBefore = presenter.PresentedPixels();
  figures.sweeping = Median(FrameTimes(frame, kFrames, PointerSweepingRows(frame)));
  figures.sweepingPixels =
      static_cast<double>(presenter.PresentedPixels() - pixelsBefore) / static_cast<double>(kWarmupFrames + kFrames);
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
  // And what is left of it once the texts are laid out: the list put back and
  // forth between two places nine screenfuls apart, so that each frame draws
  // 34 rows again whose texts the renderer has laid out before.
  figures.redrawing = Median(FrameTimes(
      frame, kFrames, [&frame, most](int i) { frame.ScrollTo(static_cast<long long>(i & 1) * 9 * 578 % (most + 1)); }));
  frame.ScrollTo(static_cast<long long>(figures.entries / 2 * 17 / 51 * 51));
  // The frame walk, and the hit test of a click beside the entries (it finds
  // nothing, so the click does nothing else).
  std::vector<double> frameWalk, drawWalk, hitTest;
  kbt::Canvas whole(800, 600);
  for (int i = 0; i < kWalkRepetitions; ++i) {
    frameWalk.push_back(TimeOnce([&] { frame.DoFrame(); }));
    drawWalk.push_back(TimeOnce([&] { frame.DrawWhole(whole); }));
    hitTest.push_back(TimeOnce([&] { frame.OnClick(kBesideX, kPointerY); }));
  }
  figures.frameWalk = Median(frameWalk);
  // The clear and the draw walk of a whole frame, beyond an empty list's.
  figures.drawWalk = Median(drawWalk) - emptyWhole;
  figures.hitTest = Median(hitTest);
  // What a folder change at the top costs the frame that takes it (the
  // program's path from the watch's batch to the list's one edit).
  auto& list = const_cast<CFileItemArray&>(frame.GetFileList());
  std::vector<double> edits;
  for (int i = 0; i < 10; ++i) {
    edits.push_back(TimeOnce([&] { list.Edit({}, {{1, folder + "\\!added", CFileItem::Kind::File}}, 22); }));
    edits.push_back(TimeOnce([&] { list.Edit({1}, {}, 22); }));
  }
  figures.edit = Median(edits);
  // A new listing, as after changes the watch could not follow: the folder
  // modified after its listing began, before its watch starts.
  frame.ShowFolder(folder.c_str());
  while (frame.IsBuilding()) frame.RunFrame();
  const std::string mark = linuxFolder + "/relist-mark";
  std::fclose(std::fopen(mark.c_str(), "w"));
  std::remove(mark.c_str());
  bool began = false;
  for (int i = 0; i < 100000 && (!began || frame.IsRelisting()); ++i) {
    const double seconds = TimeOnce([&] { frame.RunFrame(); });
    if (!frame.IsRelisting() && !began) continue;
    began = true;
    figures.relistLongest = std::max(figures.relistLongest, seconds);
    ++figures.relistFrames;
  }
  return figures;
}

// One list's frames drawn at `dpi` (the canvas that many device pixels),
// medians in seconds: the whole frame drawn, a frame with the pointer over
// another row, and one with 34 rows never drawn before.
struct ScaleFigures {
  double whole = 0;
  double sweeping = 0;
  double paging = 0;
};

ScaleFigures MeasureScale(CMyFrame& frame, const std::string& folder, int dpi) {
  ScaleFigures figures;
  frame.InitOffscreen(800, 600, dpi);
  frame.ShowFolder(folder.c_str());
  while (frame.IsBuilding()) frame.RunFrame();
  const long long middle = static_cast<long long>(frame.GetFileList().GetCount() / 2 * 17 / 51 * 51);
  frame.ScrollTo(middle);
  kbt::Canvas whole(kbt::Canvas::DeviceEdge(800, dpi), kbt::Canvas::DeviceEdge(600, dpi));
  whole.SetDpi(dpi);
  std::vector<double> wholes;
  for (int i = 0; i < kWalkRepetitions; ++i) wholes.push_back(TimeOnce([&] { frame.DrawWhole(whole); }));
  figures.whole = Median(wholes);
  figures.sweeping = Median(FrameTimes(frame, kFrames, PointerSweepingRows(frame)));
  const long long most = frame.GetScrollBar().GetMaxOffset();
  figures.paging = Median(FrameTimes(
      frame, kFrames, [&frame, most](int i) { frame.ScrollTo(static_cast<long long>(i) * 9 * 578 % (most + 1)); }));
  frame.ScrollTo(middle);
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
  std::vector<double> wholes;
  kbt::Canvas whole(800, 600);
  for (int i = 0; i < kWalkRepetitions; ++i) wholes.push_back(TimeOnce([&] { frame->DrawWhole(whole); }));
  const double emptyWhole = Median(wholes);

  ListFigures smallest;
  for (const Size& size : kSizes) {
    const ListFigures f = MeasureList(*frame, std::string("E:\\") + size.name,
                                      DiskFolder(size.name, size.files, size.digits), emptyWhole);
    const bool first = &size == &kSizes[0];
    if (first) smallest = f;
    const std::string list = Thousands(f.entries) + " entries";
    char spread[64];
    std::snprintf(spread, sizeof spread, " (p95 %.1f)", f.movingP95 * 1e6);
    Emit({"frame, " + list + ", pointer moving", Us(f.moving, 1) + spread, "empty list " + Us(emptyMoving, 1),
          "<= 8 ms median", Verdict(f.moving <= 0.008)});
    Emit({"  pointer over an entry / still (a new frame-rate text)", Us(f.over, 1) + " / " + Us(f.still, 1),
          "empty list " + Us(emptyStill, 1), "", ""});
    char unchanged[64];
    std::snprintf(unchanged, sizeof unchanged, " (%d of %d frames)", f.paced.unchangedCount, kPacedFrames);
    Emit({"  still, 60 a second: a frame that changes nothing", Us(f.paced.unchanged, 1) + unchanged, "", "", ""});
    char pixels[64];
    std::snprintf(pixels, sizeof pixels, "%.0f pixels a frame", f.sweepingPixels);
    Emit({"  pointer over a row a frame: frame / presented", Ms(f.sweeping) + " / " + pixels,
          "whole frame 480000 pixels", "fewer", Verdict(f.sweepingPixels < 480000)});
    std::snprintf(spread, sizeof spread, " (p95 %.2f)", f.draggingP95 * 1e3);
    // Compared with the pointer moving over the rows: the frame beside them
    // presents the frame-rate text alone.
    Emit({"  dragging the scroll bar's thumb", Ms(f.dragging) + spread, "pointer over a row a frame " + Ms(f.sweeping),
          "<= pointer over the rows", Verdict(f.dragging <= f.sweeping)});
    Emit(
        {"  34 new rows a frame, pointer still", Ms(f.paging), "the same rows drawn again " + Ms(f.redrawing), "", ""});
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
    walkRow("  draw walk of a whole frame (- empty list's)", f.drawWalk, smallest.drawWalk);
    walkRow("  hit test of a click (GetHitControl)", f.hitTest, smallest.hitTest);
    Emit({"  a change at the top of the list: its edit", Ms(f.edit), "", "", ""});
    Emit({"  a new listing swapped in: the longest frame", Ms(f.relistLongest),
          std::to_string(f.relistFrames) + " frames while it was read and compared", "", ""});
  }

  // At twice the pixels each way (a 192 dpi screen) a frame has four times
  // the pixels to draw, and its text is shaped at twice the size.
  const std::string folder = std::string("E:\\") + kSizes[0].name;
  const ScaleFigures one = MeasureScale(*frame, folder, 96);
  const ScaleFigures two = MeasureScale(*frame, folder, 192);
  const auto scaleRow = [](const std::string& name, double atTwo, double atOne) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, " (%.2fx)", atTwo / atOne);
    Emit({name, Us(atTwo, 1) + ratio, "scale 1 " + Us(atOne, 1), "<= 4x scale 1", Verdict(atTwo <= 4 * atOne)});
  };
  scaleRow("scale 2 (1600 by 1200), 10,000 entries: whole frame", two.whole, one.whole);
  scaleRow("  pointer over a row a frame", two.sweeping, one.sweeping);
  scaleRow("  34 new rows a frame, pointer still", two.paging, one.paging);
}

}  // namespace bench
