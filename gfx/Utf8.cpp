#include "gfx/Utf8.h"

namespace kbt {

char32_t DecodeUtf8Next(const char*& p, const char* end) {
  if (p >= end) return kReplacementChar;
  const unsigned char lead = static_cast<unsigned char>(*p++);
  if (lead < 0x80) return lead;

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
    if (byte < low || byte > high) return kReplacementChar;
    ++p;
    value = (value << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return value;
}

}  // namespace kbt
