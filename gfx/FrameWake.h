#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kbt {

// What wakes a frame loop that waits while nothing moves: any thread calls
// Wake after it has made something for the frames to take (pointer events,
// a lost frame, a worker's results, a stop); the loop's thread waits in
// WaitUntil. A wake that comes while nobody waits is kept for the next wait,
// so one made after the loop looked and before it waits is not lost.
class FrameWake {
 public:
  using Clock = std::chrono::steady_clock;

  FrameWake() = default;
  FrameWake(const FrameWake&) = delete;
  FrameWake& operator=(const FrameWake&) = delete;

  // Any thread.
  void Wake() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_woken = true;
    }
    m_changed.notify_one();
  }

  // Waits until a Wake that came since the last wait, or until `deadline`
  // (Clock::time_point::max() for none); true when woken. Either way the
  // wake is taken.
  bool WaitUntil(Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (deadline == Clock::time_point::max())
      m_changed.wait(hold, [this] { return m_woken; });
    else
      m_changed.wait_until(hold, deadline, [this] { return m_woken; });
    const bool woken = m_woken;
    m_woken = false;
    return woken;
  }

  // Forgets a wake that came while the loop was running anyway.
  void Forget() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_woken = false;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_woken = false;
};

}  // namespace kbt
