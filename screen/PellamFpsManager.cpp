/*
 * Measures the frame rate from a ring buffer of frame times, which OnFrame fills through
 * RecordFrame and GetAveFps reads from its oldest to its newest entry.
 */
#include "screen/PellamFpsManager.h"

namespace {
constexpr auto kWindow = std::chrono::seconds(1);
}  // namespace

CPellamFpsManager::CPellamFpsManager() = default;

CPellamFpsManager::~CPellamFpsManager() = default;

bool CPellamFpsManager::OnFrame() {
  RecordFrame(Clock::now());
  return true;
}

void CPellamFpsManager::RecordFrame(Clock::time_point time) {
  // A full ring gives up its oldest time, and the new one takes that slot.
  if (m_count == kCapacity) {
    m_first = (m_first + 1) % kCapacity;
    --m_count;
  }
  m_times[(m_first + m_count) % kCapacity] = time;
  ++m_count;
  // Drop what fell out of the second before this frame.
  while (m_count > 1 && time - m_times[m_first] > kWindow) {
    m_first = (m_first + 1) % kCapacity;
    --m_count;
  }
}

float CPellamFpsManager::GetAveFps() const {
  if (m_count < 2) return 0.0f;
  const Clock::time_point newest = m_times[(m_first + m_count - 1) % kCapacity];
  const std::chrono::duration<double> span = newest - m_times[m_first];
  if (span.count() <= 0.0) return 0.0f;
  // Intervals are counted, not frames: 61 times spanning one second give 60.
  return static_cast<float>(static_cast<double>(m_count - 1) / span.count());
}
