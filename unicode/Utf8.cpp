/*
 * Converts between UTF-8 bytes and code points, one character per call. The decoder advances the
 * caller's pointer, so repeated calls walk a buffer to its end, and the encoder appends to a
 * string.
 */
#include "unicode/Utf8.h"

namespace tavrel::unicode {

char32_t DecodeUtf8Next(const char*& p, const char* end, bool* illFormed) {
  bool scratch = false;
  bool& bad = illFormed != nullptr ? *illFormed : scratch;
  // Set first so that every early return reports an ill-formed sequence; only the two successful
  // paths clear it.
  bad = true;
  if (p >= end) return kReplacementChar;
  const unsigned char lead = static_cast<unsigned char>(*p++);
  if (lead < 0x80) {
    bad = false;
    return lead;
  }

  // The number of continuation bytes and the range the first one must lie
  // in: that range is what excludes overlong forms, surrogates and values
  // past U+10FFFF.
  int more = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    value = lead & 0x0F;
    // Without these limits E0 9F BF would decode to U+07FF, which fits in two bytes, and ED A0 80
    // to the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacementChar;
  }

  for (int i = 0; i < more; ++i) {
    if (p >= end) return kReplacementChar;
    const unsigned char byte = static_cast<unsigned char>(*p);
    // The offending byte is not consumed, so E2 41 gives U+FFFD and then "A".
    if (byte < low || byte > high) return kReplacementChar;
    ++p;
    // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  bad = false;
  return value;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace tavrel::unicode
