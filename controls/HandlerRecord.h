#pragma once

#include "controls/OtherEventBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tov {

// A pointer handler as a record holds it: bool (T::*)(int, int) of a class T
// derived from COtherEventBase, converted to a member pointer of that base.
using HandlerFn = bool (COtherEventBase::*)(int, int);

// One registered pointer handler in a mouse input's handler list. The graphics
// library reads these records, so the field order is fixed: in a 32-bit build the
// record is 24 bytes, little-endian, at the offsets asserted below; a 64-bit build
// widens the pointer-sized words (to 48 bytes) and keeps the order.
//
// The handler entry (offset 8 in 32-bit) and the second handler word (offset 12)
// are the two words of m_handler, a member function pointer as GCC and Clang lay
// it out on every target of this project (Itanium C++ ABI, also under mingw):
// the function's address (for a virtual one, its vtable offset + 1) and the
// adjustment of `this`. The second word is thus carried in by the handler given
// at registration; it is 0 whenever COtherEventBase sits at the start of the
// owner's class, as it does in every control.
//
// Calling through m_handler on m_owner is defined behaviour: m_owner points at
// the COtherEventBase part of an object whose class contains the member.
struct HandlerRecord {
  // The object the handler runs on (its COtherEventBase part, which for a
  // control is the object's own address).
  COtherEventBase* m_owner = nullptr;
  std::uintptr_t m_reserved = 0;
  HandlerFn m_handler = nullptr;
  // The event code pair: second code first, as the layout has it.
  std::uint16_t m_code2 = 0;
  std::uint16_t m_code1 = 0;
  // Not used by registration; 0.
  std::uintptr_t m_last = 0;

  bool Matches(std::uint16_t code1, std::uint16_t code2) const { return m_code1 == code1 && m_code2 == code2; }

  // Runs the handler on its owner with (a, b) and returns its answer; false,
  // running nothing, when the record has no owner or no handler.
  bool Call(int a, int b) const {
    if (!m_owner || !m_handler) return false;
    return (m_owner->*m_handler)(a, b);
  }

  // The first and second word of m_handler, as the layout exposes them.
  std::uintptr_t HandlerEntry() const { return HandlerWord(0); }
  std::uintptr_t SecondHandlerWord() const { return HandlerWord(1); }

 private:
  std::uintptr_t HandlerWord(std::size_t index) const {
    std::uintptr_t words[2];
    std::memcpy(words, &m_handler, sizeof words);
    return words[index];
  }
};

static_assert(sizeof(HandlerFn) == 2 * sizeof(void*),
              "handler records need the two-word member pointer of the Itanium C++ ABI");
static_assert(std::is_standard_layout_v<HandlerRecord> && std::is_trivially_copyable_v<HandlerRecord>);

inline constexpr std::size_t kHandlerWord = sizeof(void*);
static_assert(offsetof(HandlerRecord, m_owner) == 0);
static_assert(offsetof(HandlerRecord, m_reserved) == 1 * kHandlerWord);
static_assert(offsetof(HandlerRecord, m_handler) == 2 * kHandlerWord);
static_assert(offsetof(HandlerRecord, m_code2) == 4 * kHandlerWord);
static_assert(offsetof(HandlerRecord, m_code1) == 4 * kHandlerWord + 2);
static_assert(offsetof(HandlerRecord, m_last) == 5 * kHandlerWord);
static_assert(sizeof(HandlerRecord) == 6 * kHandlerWord);

// The layout the graphics library reads in a 32-bit build.
static_assert(sizeof(void*) != 4 || sizeof(HandlerRecord) == 24);
static_assert(sizeof(void*) != 4 || offsetof(HandlerRecord, m_handler) == 8);
static_assert(sizeof(void*) != 4 || offsetof(HandlerRecord, m_code2) == 16);
static_assert(sizeof(void*) != 4 || offsetof(HandlerRecord, m_code1) == 18);
static_assert(sizeof(void*) != 4 || offsetof(HandlerRecord, m_last) == 20);

}  // namespace tov
