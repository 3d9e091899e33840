/*
 * Passes pointer events to a list of unowned inputs. Dispatch counts its nesting depth, and Remove
 * reads that count to choose between erasing an entry and nulling it.
 */
#include "screen/PointerInputs.h"

#include <algorithm>

namespace kbt {

PointerInputs::~PointerInputs() {
  for (PointerInput* input : m_inputs)
    if (input != nullptr) input->OnInputsGone();
}

void PointerInputs::Add(PointerInput* input) {
  if (input != nullptr && !Contains(input)) m_inputs.push_back(input);
}

void PointerInputs::Remove(PointerInput* input) {
  const auto at = std::find(m_inputs.begin(), m_inputs.end(), input);
  // During a Dispatch, a null argument could match a gap.
  if (input == nullptr || at == m_inputs.end()) return;
  // If A in A, B, C removed itself at index 0 by erasure, B would move to 0 and the loop would go
  // on to C.
  if (m_dispatching > 0) {
    *at = nullptr;
    m_hasGaps = true;
  } else {
    m_inputs.erase(at);
  }
}

bool PointerInputs::Contains(const PointerInput* input) const {
  return input != nullptr && std::find(m_inputs.begin(), m_inputs.end(), input) != m_inputs.end();
}

void PointerInputs::Dispatch(std::span<const PointerEvent> events, int width, int height,
                             const std::atomic<bool>& stop) {
  ++m_dispatching;
  // By index, with the size read again each time: a handler may add inputs.
  for (std::size_t i = 0; i < m_inputs.size() && !stop.load(std::memory_order_relaxed); ++i)
    if (PointerInput* input = m_inputs[i]; input != nullptr) input->HandleEvents(events, width, height);
  // A nested Dispatch ends with the count at 1, so the outer loop's index stays valid.
  if (--m_dispatching == 0 && m_hasGaps) {
    m_inputs.erase(std::remove(m_inputs.begin(), m_inputs.end(), nullptr), m_inputs.end());
    m_hasGaps = false;
  }
}

}  // namespace kbt
