// Handle values and the tick count.
#include "platform/Handles.h"

#include <atomic>
#include <chrono>

namespace tavrel::platform {
namespace {

constexpr std::uintptr_t kDesktopHandle = 0x10010;

}  // namespace

std::uintptr_t NewHandleValue() {
  // Multiples of 4 from above the desktop's value, as Windows' handles look.
  static std::atomic<std::uintptr_t> next{kDesktopHandle + 0x10};
  return next.fetch_add(4);
}

HWND DesktopHandle() { return reinterpret_cast<HWND>(kDesktopHandle); }

DWORD TickCount() {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<DWORD>(now.count());
}

}  // namespace tavrel::platform
