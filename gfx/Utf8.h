#pragma once

namespace kbt {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at p (p < end) and moves p past it. Every ill-formed
// sequence (a stray continuation byte, a lead byte that cannot start one,
// an overlong form, a surrogate, a value past U+10FFFF, a sequence cut short
// by another byte or by `end`) gives U+FFFD, and p then moves past its
// longest well-formed prefix: always at least one byte, never past end.
// With p == end it returns U+FFFD and leaves p alone.
char32_t DecodeUtf8Next(const char*& p, const char* end);

}  // namespace kbt
