#pragma once

#include <cstdint>

namespace tov {

// Keys of a control's attribute map. A key below ATTR_LOCAL_BASE is inherited:
// a control copies its parent's such entries when it is registered.
using AttrKey = std::uint32_t;
// Values are pointer-sized: control addresses, native window handles or small integers.
using AttrValue = std::uintptr_t;

inline constexpr AttrKey ATTR_INHERITED_BASE = 0x00000000;
// The native window handle, handed down to every control registered later.
inline constexpr AttrKey ATTR_HWND_SHARED = 0x20000190;
// The screen control, handed down so that every control below it can find it.
inline constexpr AttrKey ATTR_SCREEN = 0x38A60200;
// First local key: this key and every key above it stay with the control they were set on.
inline constexpr AttrKey ATTR_LOCAL_BASE = 0x80000000;
// 16 on a visual control, 0 otherwise; a child reads its parent's to place itself.
inline constexpr AttrKey ATTR_KIND = 0x80008008;
// The control this one was last attached to; 0 once detached.
inline constexpr AttrKey ATTR_PARENT = 0x80010200;
// The native window handle, local to the control it was set on (and to the
// children registered at that time).
inline constexpr AttrKey ATTR_HWND = 0xA00000C8;

// Bit 4 of a control's kind word marks a visual control; ATTR_KIND holds this value for one.
inline constexpr std::uint32_t KIND_VISUAL = 16;

}  // namespace tov
