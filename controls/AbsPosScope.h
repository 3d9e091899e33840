#pragma once

#include "controls/Point.h"

#include <cstdint>

namespace tov {

// While a scope is open on a thread, the origin that a rectangle control gives
// its children (its absolute position, or none when it does not count as
// visual) is remembered the first time a child asks, so that a walk over
// 100,000 entries does not climb the same chain of parents for each of them.
// The hit test and the draw walk open one. Any change of a rectangle, a parent
// link or an attribute made through the framework forgets everything
// remembered; a write through GetRectPtr() during a scope is not noticed.
//
// What is remembered lives in a small table of the thread's own, not in the
// controls, so that remembering writes nothing into the tree and a walk reads
// no more of a control than its first cache line. A control whose slot another
// has taken is simply asked again.
class CAbsPosScope {
 public:
  struct Origin {
    point at;
    bool visual;
  };

  CAbsPosScope() {
    if (t_epoch == 0) {
      m_outermost = true;
      t_epoch = ++t_counter;
    }
  }
  ~CAbsPosScope() {
    if (m_outermost) t_epoch = 0;
  }
  CAbsPosScope(const CAbsPosScope&) = delete;
  CAbsPosScope& operator=(const CAbsPosScope&) = delete;

  // Identifies what is remembered now; 0 when no scope is open.
  static std::uint64_t Epoch() { return t_epoch; }
  // Forgets what was remembered (called by every change of a position).
  static void Forget() {
    if (t_epoch != 0) t_epoch = ++t_counter;
  }

  // What was remembered for `control` since the last change, or null (also
  // when no scope is open). Valid until the next Remember or Forget.
  static const Origin* Find(const void* control) {
    const Slot& slot = t_slots[SlotOf(control)];
    if (t_epoch == 0 || slot.control != control || slot.epoch != t_epoch) return nullptr;
    return &slot.origin;
  }
  // Remembers `origin` for `control` until the next change; does nothing when
  // no scope is open.
  static void Remember(const void* control, const Origin& origin) {
    if (t_epoch == 0) return;
    t_slots[SlotOf(control)] = Slot{control, t_epoch, origin};
  }

 private:
  static constexpr unsigned kSlotBits = 6;

  struct Slot {
    const void* control;
    std::uint64_t epoch;
    Origin origin;
  };

  // Fibonacci hashing of the address: neighbouring controls take different slots.
  static std::size_t SlotOf(const void* control) {
    const auto address = reinterpret_cast<std::uintptr_t>(control);
    return static_cast<std::size_t>((static_cast<std::uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }

  static inline constinit thread_local std::uint64_t t_epoch = 0;
  static inline constinit thread_local std::uint64_t t_counter = 0;
  static inline constinit thread_local Slot t_slots[std::size_t{1} << kSlotBits] = {};
  bool m_outermost = false;
};

}  // namespace tov
