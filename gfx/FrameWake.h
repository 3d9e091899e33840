#pragma once

#include <condition_variable>
#include <mutex>

namespace kbt {

// What wakes a frame loop that waits while nothing moves: any thread calls
// Wake after it has made something for the frames to take (pointer events,
// a lost frame, a worker's results, a stop); the loop's thread waits in
// Wait. A wake that comes while nobody waits is kept for the next wait,
// so one made after the loop looked and before it waits is not lost.
class FrameWake {
 public:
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

  // Waits until a Wake has come since the last wait or Forget, and takes it.
  void Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_woken; });
    m_woken = false;
  }

  // Forgets the wakes so far: the frame about to run answers them.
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
