// Conversions between the system's narrow code page (UTF-8) and UTF-16.
#include <string>

#include "platform/win32.h"
#include "unicode/Utf8.h"

namespace {

using tavrel::unicode::kReplacementChar;

bool IsUtf8(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Copies `out` into the caller's buffer as the Windows calls do; the result
// of the call.
template <typename Char>
int Deliver(const std::basic_string<Char>& out, Char* destination, int size) {
  if (out.size() > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const int needed = static_cast<int>(out.size());
  if (size == 0) return needed;
  if (needed > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(destination, out.size());
  return needed;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize) {
  if (!IsUtf8(codePage) || text == nullptr || length == 0 || length < -1 || wideSize < 0 ||
      (wideSize > 0 && wide == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t size = length == -1 ? std::char_traits<char>::length(text) + 1 : static_cast<std::size_t>(length);
  std::u16string out;
  out.reserve(size);
  const char* const end = text + size;
  for (const char* p = text; p < end;) {
    bool bad = false;
    const char32_t c = tavrel::unicode::DecodeUtf8Next(p, end, &bad);
    if (bad && (flags & MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return Deliver(out, wide, wideSize);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textSize,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!IsUtf8(codePage) || wide == nullptr || length == 0 || length < -1 || textSize < 0 ||
      (textSize > 0 && text == nullptr) || defaultChar != nullptr || usedDefaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t size =
      length == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<std::size_t>(length);
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if ((flags & WC_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      c = kReplacementChar;
    }
    tavrel::unicode::AppendUtf8(c, out);
  }
  return Deliver(out, text, textSize);
}
