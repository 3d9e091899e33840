// UTF-8, the one reading of it that every layer shares: the platform's code
// page conversions and window captions, and the drawing library's text.
#pragma once

#include <string>

namespace tavrel::unicode {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at p (p < end) and moves p past it. Every ill-formed
// sequence (a stray continuation byte, a lead byte that cannot start one,
// an overlong form, a surrogate, a value past U+10FFFF, a sequence cut short
// by another byte or by `end`) gives U+FFFD, and p then moves past its
// longest well-formed prefix (its maximal subpart): always at least one
// byte, never past end. So "E2 82" at the end of a text is one U+FFFD, and
// "C0 80" two. With p == end it returns U+FFFD and leaves p alone.
// `illFormed`, when given, tells a replaced sequence from a U+FFFD written
// as such.
char32_t DecodeUtf8Next(const char*& p, const char* end, bool* illFormed = nullptr);

// Appends the UTF-8 form of c (at most U+10FFFF) to out. A surrogate is
// written as its own three bytes, which is not UTF-8 but keeps the order of
// 16-bit units (the sort keys of names use that).
void AppendUtf8(char32_t c, std::string& out);

// The number of bytes AppendUtf8 writes for c.
constexpr std::size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// C0 and C1 control characters (DEL included), which a one-line text draws
// as U+FFFD.
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace tavrel::unicode
