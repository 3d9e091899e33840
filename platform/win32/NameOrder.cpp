// The order of a folder's names on Windows: that of a disk's name index,
// the names' UTF-16 units upper-cased by the system's table and compared one
// after another. Windows only.
#include <string>

#include "platform/win32.h"

namespace {

std::wstring Wide(LPCSTR text, DWORD length) {
  if (length == 0) return {};
  const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), units);
  return wide;
}

}  // namespace

int WINAPI TavrelCompareListedNames(LPCSTR a, DWORD aLength, LPCSTR b, DWORD bLength) {
  const std::wstring x = Wide(a, aLength);
  const std::wstring y = Wide(b, bLength);
  int order = CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE);
  if (order == CSTR_EQUAL)
    order = CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), FALSE);
  return order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
}
