#include "fs/TextHelpers.h"

#include "platform/win32.h"

#include <cstring>

namespace brask {

namespace {

// The text's length, or -1 when no terminator lies within capacity.
long BoundedLength(const char* text, int capacity) {
  if (!text || capacity <= 0) return -1;
  const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(capacity));
  return nul ? static_cast<const char*>(nul) - text : -1;
}

}  // namespace

char* ReplaceAll(char* text, int capacity, const char* pattern, const char* replacement) {
  if (!pattern || !replacement) return nullptr;
  const long bounded = BoundedLength(text, capacity);
  if (bounded < 0) return nullptr;
  const std::size_t patternLength = std::strlen(pattern);
  if (patternLength == 0) return text;
  const std::size_t replacementLength = std::strlen(replacement);
  const std::size_t limit = static_cast<std::size_t>(capacity) - 1;

  std::size_t length = static_cast<std::size_t>(bounded);
  std::size_t from = 0;
  while (char* hit = std::strstr(text + from, pattern)) {
    const std::size_t at = static_cast<std::size_t>(hit - text);
    const std::size_t newLength = length - patternLength + replacementLength;
    if (newLength > limit) return nullptr;
    if (patternLength != replacementLength) {
      // The tail behind the occurrence, terminator included.
      std::memmove(hit + replacementLength, hit + patternLength, length - at - patternLength + 1);
    }
    std::memcpy(hit, replacement, replacementLength);
    length = newLength;
    from = at + replacementLength;
  }
  return text;
}

char* CollapseSeparators(char* text, int capacity) {
  if (BoundedLength(text, capacity) < 0) return nullptr;
  // One pass halves a run only partly, as it resumes behind each
  // replacement; repeat until a pass changes nothing.
  for (;;) {
    const std::size_t before = std::strlen(text);
    ReplaceAll(text, capacity, "\\\\", "\\");
    ReplaceAll(text, capacity, "//", "/");
    if (std::strlen(text) == before) return text;
  }
}

const char* FindLastChar(const char* begin, int ch, int count) {
  if (!begin) return nullptr;
  const unsigned char wanted = static_cast<unsigned char>(ch);
  for (int i = count - 1; i >= 0; --i) {
    if (static_cast<unsigned char>(begin[i]) == wanted) return begin + i;
  }
  return nullptr;
}

char* NormalizePath(char* text, int capacity) {
  if (BoundedLength(text, capacity) < 0) return nullptr;
  ReplaceAll(text, capacity, "\\", "/");
  CollapseSeparators(text, capacity);

  // "/../" with at least one character before it takes the name before it
  // along; with no separator before that name, everything up to it goes.
  std::size_t length = std::strlen(text);
  std::size_t p = 1;
  while (p + 4 <= length) {
    if (std::memcmp(text + p, "/../", 4) != 0) {
      ++p;
      continue;
    }
    if (const char* found = FindLastChar(text, '/', static_cast<int>(p - 1))) {
      const std::size_t q = static_cast<std::size_t>(found - text);
      std::memmove(text + q, text + p + 3, length - (p + 3) + 1);  // keeps the closing '/'
      length -= p + 3 - q;
      p = q;
    } else {
      std::memmove(text, text + p + 4, length - (p + 4) + 1);
      length -= p + 4;
      p = 0;
    }
    if (p == 0) p = 1;  // a "/../" at the very start has nothing before it
  }

  ReplaceAll(text, capacity, "/./", "/");
  ReplaceAll(text, capacity, "/", "\\");
  return text;
}

int FormatBoundedV(char* buf, unsigned size, const char* format, va_list args) {
  if (size == 0) return 0;
  if (!buf || !format) return -1;
  buf[size - 1] = '\0';
  return _vsnprintf(buf, size - 1, format, args);
}

int FormatBounded(char* buf, unsigned size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatBoundedV(buf, size, format, args);
  va_end(args);
  return result;
}

}  // namespace brask
