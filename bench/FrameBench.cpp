// frame: one frame (pointer input, frame walk, draw walk, present into an
// off-screen canvas) with 100,000 entries in the list, against an empty frame
// and against a bare loop making one virtual call on each of as many heap
// objects as the tree holds controls.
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
constexpr int kFloorLoops = 300;
// Where the pointer moves: right of the entries, so that each hover's hit
// test asks every entry (the worst case), and over an entry in view.
constexpr int kBesideX = 600;
constexpr int kOverX = 100;
constexpr int kPointerY = 300;
// The list is scrolled to put this entry in view: the middle of the folder.
constexpr int kMiddleEntry = 50000;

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

std::size_t CountControls(tov::CControlBase& control) {
  std::size_t count = 1;
  control.ForEachChild([&](tov::CControlBase* child) {
    count += CountControls(*child);
    return true;
  });
  return count;
}

// The floor's objects: a vtable pointer and one cache line's worth of data,
// each allocated by itself. One class: a loop that alternates classes would
// pay for mispredicted calls, and make the floor look higher than it is.
struct FloorObject {
  virtual ~FloorObject() = default;
  virtual void Visit(std::uint64_t& sum) const = 0;
  std::uint64_t payload[7] = {1, 2, 3, 4, 5, 6, 7};
};
struct FloorLeaf final : FloorObject {
  void Visit(std::uint64_t& sum) const override { sum += payload[0]; }
};

// The floor: `count` heap objects, allocated one after another, and one loop
// that calls each through its vtable.
class BareLoop {
 public:
  explicit BareLoop(std::size_t count) {
    m_objects.reserve(count);
    for (std::size_t i = 0; i < count; ++i) m_objects.push_back(std::make_unique<FloorLeaf>());
  }
  // Seconds that one loop takes.
  double Time() {
    return TimeOnce([&] {
      for (const std::unique_ptr<FloorObject>& object : m_objects) object->Visit(m_sum);
    });
  }
  // What the loops added up, so that their work is not optimised away.
  std::uint64_t Sum() const { return m_sum; }

 private:
  std::vector<std::unique_ptr<FloorObject>> m_objects;
  std::uint64_t m_sum = 0;
};

}  // namespace

void FrameBenchmark(const std::string& fixture) {
  if (!EnterFixture(fixture)) {
    Note("frame: cannot enter the fixture folder or the picture folder");
    return;
  }
  auto frame = std::make_unique<CMyFrame>();
  frame->InitOffscreen(800, 600);

  frame->ShowFolder("D:\\empty");
  const double emptyStill = Median(FrameTimes(*frame, kFrames, nullptr));
  const double emptyMoving = Median(FrameTimes(*frame, kFrames, PointerMovingAt(*frame, kBesideX)));

  frame->ShowFolder("D:\\big");
  while (frame->IsBuilding()) frame->RunFrame();
  const std::size_t entries = frame->GetFileList().GetCount();
  for (int i = 0; i < kMiddleEntry * 17 / 51; ++i) frame->OnWheel(-1, 0);
  const std::vector<double> moving = FrameTimes(*frame, kFrames, PointerMovingAt(*frame, kBesideX));
  const std::vector<double> over = FrameTimes(*frame, kFrames, PointerMovingAt(*frame, kOverX));
  const std::vector<double> still = FrameTimes(*frame, kFrames, nullptr);
  // The walks one by one, each beside a floor loop so that both see the same
  // machine: the frame walk, and the hit test of a click beside the entries
  // (it finds nothing, so the click does nothing else).
  const std::size_t controls = CountControls(*frame);
  BareLoop bareLoop(controls);
  std::vector<double> frameWalk, hitTest, floors;
  for (int i = 0; i < kFloorLoops; ++i) {
    floors.push_back(bareLoop.Time());
    frameWalk.push_back(TimeOnce([&] { frame->DoFrame(); }));
    hitTest.push_back(TimeOnce([&] { frame->OnClick(kBesideX, kPointerY); }));
  }
  if (bareLoop.Sum() == 0) Note("floor: no object visited");
  const double floor = Median(floors);

  const std::string list = Thousands(entries) + " entries";
  const double worst = Median(moving);
  char spread[64];
  std::snprintf(spread, sizeof spread, " (p95 %.2f)", Percentile(moving, 0.95) * 1e3);
  Emit({"frame, " + list + ", pointer moving", Ms(worst) + spread, "empty list " + Ms(emptyMoving), "<= 8 ms median",
        Verdict(worst <= 0.008)});
  Emit({"frame, " + list + ", pointer over an entry", Ms(Median(over)), "empty list " + Ms(emptyMoving), "", ""});
  Emit({"frame, " + list + ", pointer still", Ms(Median(still)), "empty list " + Ms(emptyStill), "", ""});
  // Each walk visits every control once, as the bare loop visits every object.
  const auto walkRow = [&](const std::string& name, double seconds) {
    Emit({name, Ms(seconds), "bare loop " + Ms(floor) + ", " + Thousands(controls) + " obj",
          "<= 4x floor: " + Ratio(seconds / floor), Verdict(seconds <= 4 * floor)});
  };
  walkRow("  frame walk (DoFrame)", Median(frameWalk));
  // The draw walk runs inside a frame, where the library hands it the canvas:
  // what a still frame takes beyond its frame walk and an empty list's frame.
  walkRow("  draw walk (still frame - frame walk - empty)", Median(still) - Median(frameWalk) - emptyStill);
  walkRow("  hit test of the pointer (GetHitControl)", Median(hitTest));
}

}  // namespace bench
