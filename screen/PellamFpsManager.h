#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "controls/ControlBase.h"

// The screen's frame-rate meter: a non-visual control, registered under the
// screen, whose per-frame hook notes the time of each frame. The rate is
// that of the frames the loop runs back to back: the time the loop waited
// while nothing moved (Rested) is no frame's. Frame thread.
class CPellamFpsManager : public tov::CControlBase {
 public:
  using Clock = std::chrono::steady_clock;

  CPellamFpsManager();
  ~CPellamFpsManager() override;
  CPellamFpsManager(const CPellamFpsManager&) = delete;

  // Notes this frame's time; returns true.
  bool OnFrame() override;
  // The average frame rate over the second of frames before the latest
  // one, in frames per second: the gaps between them that fall in that
  // second, counted over the time they span. 0 before two frames.
  float GetAveFps() const;
  // Notes a frame at `time` (OnFrame passes the clock's time; times are
  // expected in order).
  void RecordFrame(Clock::time_point time);
  // The loop waits now, until something comes: the gap up to the next frame
  // is not counted, and the rate stays what it was until the frames go on.
  void Rested() { m_rested = true; }

 private:
  // Enough for a second at any usual rate; beyond it the average covers the
  // latest kCapacity gaps.
  static constexpr std::size_t kCapacity = 256;

  std::array<Clock::duration, kCapacity> m_gaps{};
  std::size_t m_first = 0;  // index of the oldest gap kept
  std::size_t m_count = 0;
  Clock::duration m_span{};  // the gaps kept, together
  Clock::time_point m_last{};
  bool m_haveLast = false;
  bool m_rested = false;
};
