/*
 * Converts file names between their Linux bytes and a listed form that holds no backslash: U+F05C
 * stands in for it, and U+F05D escapes directly before either are doubled so that the change can
 * be undone. The writer fills a fixed buffer and cuts a name that does not fit; the appending form
 * calls it with room for the worst case. The way back halves the escapes, and their parity tells a
 * backslash from a real U+F05C.
 */
#include "platform/ListedName.h"

#include <cstring>

namespace {

constexpr std::size_t kCharBytes = 3;  // U+F05C and U+F05D in UTF-8
static_assert(kTavrelListedBackslashUtf8.size() == kCharBytes && kTavrelListedEscapeUtf8.size() == kCharBytes);

// Needs at <= text.size(), or the subtraction wraps; callers step only past escapes that matched
// whole.
bool StartsWith(std::string_view text, std::size_t at, std::string_view part) {
  return text.size() - at >= part.size() && text.compare(at, part.size(), part) == 0;
}

// Whether the name needs any change to be listed.
bool NeedsNoChange(std::string_view name) {
  // Escapes alone don't count: with neither character after them they are listed as they are.
  return name.find('\\') == std::string_view::npos && name.find(kTavrelListedBackslashUtf8) == std::string_view::npos;
}

}  // namespace

std::size_t TavrelWriteListedName(std::string_view name, char* out, std::size_t size) {
  char* p = out;
  // Keeps the last byte for the terminator, so size must be at least 1.
  char* const last = out + size - 1;
  if (NeedsNoChange(name) && name.size() < size) {
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p = '\0';
    return name.size();
  }
  // One piece at a time: a run of escapes with what follows it, or a byte.
  const auto put = [&](std::string_view piece, std::size_t times) {
    if (static_cast<std::size_t>(last - p) < piece.size() * times) return false;
    for (std::size_t i = 0; i < times; ++i, p += piece.size()) std::memcpy(p, piece.data(), piece.size());
    return true;
  };
  for (std::size_t i = 0; i < name.size();) {
    std::size_t escapes = 0;
    while (StartsWith(name, i + escapes * kCharBytes, kTavrelListedEscapeUtf8)) ++escapes;
    const std::size_t after = i + escapes * kCharBytes;
    const bool backslash = after < name.size() && name[after] == '\\';
    const bool standIn = !backslash && StartsWith(name, after, kTavrelListedBackslashUtf8);
    if (backslash || standIn) {
      // 2n escapes and the stand-in for a backslash, 2n + 1 for a U+F05C.
      if (static_cast<std::size_t>(last - p) < (2 * escapes + (standIn ? 1 : 0) + 1) * kCharBytes) break;
      put(kTavrelListedEscapeUtf8, 2 * escapes + (standIn ? 1 : 0));
      put(kTavrelListedBackslashUtf8, 1);
      i = after + (backslash ? 1 : kCharBytes);
    } else if (escapes > 0) {
      if (!put(kTavrelListedEscapeUtf8, escapes)) break;
      i = after;
    } else {
      if (p == last) break;
      *p++ = name[i++];
    }
  }
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

void TavrelAppendListedName(std::string_view name, std::string& out) {
  const std::size_t at = out.size();
  // A backslash grows most, from 1 byte to 3; escapes and U+F05C at most double. So nothing is
  // cut.
  const std::size_t room = name.size() * kCharBytes + 1;
  out.resize(at + room);
  out.resize(at + TavrelWriteListedName(name, out.data() + at, room));
}

void TavrelAppendLinuxName(std::string_view listed, std::string& out) {
  for (std::size_t i = 0; i < listed.size();) {
    std::size_t escapes = 0;
    while (StartsWith(listed, i + escapes * kCharBytes, kTavrelListedEscapeUtf8)) ++escapes;
    const std::size_t after = i + escapes * kCharBytes;
    if (StartsWith(listed, after, kTavrelListedBackslashUtf8)) {
      // Three escapes before U+F05C give one escape and a real U+F05C; two give one escape and a
      // backslash.
      for (std::size_t k = 0; k < escapes / 2; ++k) out.append(kTavrelListedEscapeUtf8);
      if (escapes % 2 == 0) {
        out += '\\';
      } else {
        out.append(kTavrelListedBackslashUtf8);
      }
      i = after + kCharBytes;
    } else if (escapes > 0) {
      for (std::size_t k = 0; k < escapes; ++k) out.append(kTavrelListedEscapeUtf8);
      i = after;
    } else {
      // Both sequences begin with byte EF, so the bytes before the next one are copied in one go.
      // Searching from i + 1 ensures progress when byte i is itself an EF of another character.
      const std::size_t next = listed.find_first_of('\xEF', i + 1);
      const std::size_t end = next == std::string_view::npos ? listed.size() : next;
      out.append(listed.data() + i, end - i);
      i = end;
    }
  }
}
