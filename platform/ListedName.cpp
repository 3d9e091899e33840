/*
 * Converts names between their Linux and listed spellings byte by byte. The appending form of the
 * listing conversion sizes the string for the worst case and lets the buffer-writing form fill it,
 * so both list a name alike.
 */
#include "platform/ListedName.h"

#include <cstring>

std::size_t TavrelWriteListedName(std::string_view name, char* out, std::size_t size) {
  char* p = out;
  char* const last = out + size - 1;
  // Strictly less than size, so the final NUL still fits.
  if (name.find('\\') == std::string_view::npos && name.size() < size) {
    std::memcpy(p, name.data(), name.size());
    p += name.size();
  } else {
    for (const char c : name) {
      if (p == last) break;
      if (c != '\\') {
        *p++ = c;
      } else if (static_cast<std::size_t>(last - p) >= kTavrelListedBackslashUtf8.size()) {
        std::memcpy(p, kTavrelListedBackslashUtf8.data(), kTavrelListedBackslashUtf8.size());
        p += kTavrelListedBackslashUtf8.size();
      } else {
        break;
      }
    }
  }
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

void TavrelAppendListedName(std::string_view name, std::string& out) {
  const std::size_t at = out.size();
  // Room for a name of nothing but backslashes, so nothing is cut: "a\" gets 2 * 3 + 1 = 7 bytes
  // and uses 4 before the NUL.
  const std::size_t room = name.size() * kTavrelListedBackslashUtf8.size() + 1;
  out.resize(at + room);
  // Drops the unused room and the NUL.
  out.resize(at + TavrelWriteListedName(name, out.data() + at, room));
}

void TavrelAppendLinuxName(std::string_view listed, std::string& out) {
  for (;;) {
    const std::size_t hit = listed.find(kTavrelListedBackslashUtf8);
    if (hit == std::string_view::npos) {
      out.append(listed.data(), listed.size());
      return;
    }
    out.append(listed.data(), hit);
    out += '\\';
    listed.remove_prefix(hit + kTavrelListedBackslashUtf8.size());
  }
}
