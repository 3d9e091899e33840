#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "gfx/Presenter.h"

namespace kbt {

// Takes a frame's pointer events from the PointerInputs list it was added to.
class PointerInput {
 public:
  PointerInput(const PointerInput&) = delete;
  PointerInput& operator=(const PointerInput&) = delete;

  // The frame's events (oldest first) in a client area of width by height.
  virtual void HandleEvents(std::span<const PointerEvent> events, int width, int height) = 0;
  // The list this input is in is being destroyed with the input still in
  // it; the input must not use the list from then on.
  virtual void OnInputsGone() {}

 protected:
  PointerInput() = default;
  ~PointerInput() = default;
};

// The pointer inputs of one screen, in the order added; not owned. Inputs
// may be added and removed at any time, from a handler that Dispatch runs
// as well: a removed input gets no further call, and removing one does not
// make Dispatch pass over another. Not thread-safe: the frame thread only.
class PointerInputs {
 public:
  PointerInputs() = default;
  PointerInputs(const PointerInputs&) = delete;
  PointerInputs& operator=(const PointerInputs&) = delete;
  // Tells each input still in the list (OnInputsGone). Not during Dispatch.
  ~PointerInputs();

  // Appends `input` unless it is in the list already. During Dispatch, an
  // input added gets the events of that Dispatch too.
  void Add(PointerInput* input);
  // Takes `input` out of the list, if it is there.
  void Remove(PointerInput* input);
  // Whether `input` is in the list.
  bool Contains(const PointerInput* input) const;

  // Calls HandleEvents(events, width, height) on each input in the list, in
  // order, as long as `stop` is false before the call.
  void Dispatch(std::span<const PointerEvent> events, int width, int height, const std::atomic<bool>& stop);

 private:
  // Removed inputs are left as nulls while a Dispatch runs, so that the
  // positions of the others stay put; the outermost Dispatch drops them.
  std::vector<PointerInput*> m_inputs;
  int m_dispatching = 0;
  bool m_hasGaps = false;
};

}  // namespace kbt
