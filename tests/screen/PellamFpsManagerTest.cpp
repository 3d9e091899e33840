#include <gtest/gtest.h>

#include <chrono>

#include "screen/PellamFpsManager.h"
#include "tests/screen/ScreenProbes.h"

namespace tavrel::test {
namespace {

using namespace kbt;

using namespace std::chrono_literals;
using Clock = CPellamFpsManager::Clock;

TEST(PellamFpsManager, AveragesTheFramesOfTheLastSecond) {
  CPellamFpsManager fps;
  const Clock::time_point start{};
  EXPECT_EQ(fps.GetAveFps(), 0.0f);
  fps.RecordFrame(start);
  EXPECT_EQ(fps.GetAveFps(), 0.0f);  // one frame has no rate

  for (int i = 1; i <= 10; ++i) fps.RecordFrame(start + i * 10ms);
  EXPECT_FLOAT_EQ(fps.GetAveFps(), 100.0f);

  // Two seconds later at 50 frames a second: the old frames no longer count.
  for (int i = 0; i <= 100; ++i) fps.RecordFrame(start + 2s + i * 20ms);
  EXPECT_FLOAT_EQ(fps.GetAveFps(), 50.0f);

  // A long pause leaves one frame in the second: no rate.
  fps.RecordFrame(start + 10s);
  EXPECT_EQ(fps.GetAveFps(), 0.0f);

  // Faster than the meter holds: the latest frames give the rate.
  for (int i = 1; i <= 1000; ++i) fps.RecordFrame(start + 10s + i * 100us);
  EXPECT_NEAR(fps.GetAveFps(), 10000.0f, 1.0f);
}

TEST(PellamFpsManager, TheLoopsRestIsNoFramesTime) {
  CPellamFpsManager fps;
  const Clock::time_point start{};
  for (int i = 0; i <= 50; ++i) fps.RecordFrame(start + i * 20ms);
  ASSERT_FLOAT_EQ(fps.GetAveFps(), 50.0f);
  // Five seconds of rest: the rate stays, then the frames go on from it.
  fps.Rested();
  EXPECT_FLOAT_EQ(fps.GetAveFps(), 50.0f);
  fps.RecordFrame(start + 6s);
  EXPECT_FLOAT_EQ(fps.GetAveFps(), 50.0f);
  for (int i = 1; i <= 25; ++i) fps.RecordFrame(start + 6s + i * 10ms);
  // 25 gaps of 10 ms and the latest 37 of 20 ms: the other 13 fell out of the second.
  EXPECT_NEAR(fps.GetAveFps(), 62.0f / (0.25f + 0.74f), 0.01f);
}

TEST(PellamFpsManager, CountsTheScreensFrames) {
  CProbeScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(4, 4));
  EXPECT_EQ(screen.m_fpsManager.GetAveFps(), 0.0f);
  for (int i = 0; i < 3; ++i) screen.RunFrame();
  EXPECT_GT(screen.m_fpsManager.GetAveFps(), 0.0f);
}

}  // namespace
}  // namespace tavrel::test
