/*
 * Keeps the latest gaps between frames in a ring with their running sum, so the average rate needs
 * no pass over them.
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
  // The first frame, and the first after a rest, only sets the start of the next gap.
  const bool counted = m_haveLast && !m_rested;
  const Clock::duration gap = time - m_last;
  m_last = time;
  m_haveLast = true;
  m_rested = false;
  if (!counted) return;
  if (m_count == kCapacity) {
    m_span -= m_gaps[m_first];
    m_first = (m_first + 1) % kCapacity;
    --m_count;
  }
  m_gaps[(m_first + m_count) % kCapacity] = gap;
  ++m_count;
  m_span += gap;
  // Drop what fell out of the second before this frame.
  while (m_count > 0 && m_span > kWindow) {
    // A single gap longer than a second empties the ring, and the rate is then 0.
    m_span -= m_gaps[m_first];
    m_first = (m_first + 1) % kCapacity;
    --m_count;
  }
}

float CPellamFpsManager::GetAveFps() const {
  if (m_count == 0) return 0.0f;
  const std::chrono::duration<double> span = m_span;
  if (span.count() <= 0.0) return 0.0f;
  // Four gaps of 20 ms span 0.08 s, which gives 50.
  return static_cast<float>(static_cast<double>(m_count) / span.count());
}
