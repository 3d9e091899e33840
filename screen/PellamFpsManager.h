#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "controls/ControlBase.h"

// The screen's frame-rate meter: a non-visual control, registered under the
// screen, whose per-frame hook notes the time of each frame. Frame thread.
class CPellamFpsManager : public tov::CControlBase {
 public:
  using Clock = std::chrono::steady_clock;

  CPellamFpsManager();
  ~CPellamFpsManager() override;
  CPellamFpsManager(const CPellamFpsManager&) = delete;

  // Notes this frame's time; returns true.
  bool OnFrame() override;
  // The average frame rate over the second before the latest frame, in
  // frames per second: the frames of that second, less one, over the time
  // they span. 0 before two frames.
  float GetAveFps() const;
  // Notes a frame at `time` (OnFrame passes the clock's time; times are
  // expected in order).
  void RecordFrame(Clock::time_point time);

 private:
  // Enough for a second at any usual rate; beyond it the average covers the
  // latest kCapacity frames.
  static constexpr std::size_t kCapacity = 256;

  std::array<Clock::time_point, kCapacity> m_times{};
  std::size_t m_first = 0;  // index of the oldest time kept
  std::size_t m_count = 0;
};
