// Linux names as the drive-path calls show them. A Windows name cannot hold
// a backslash, so a backslash in a Linux name is listed as the private-use
// character U+F05C. So that every Linux name has a listed name of its own, a
// U+F05C of the Linux name itself is listed as U+F05D U+F05C, and a run of
// U+F05D just before a backslash or a U+F05C is listed doubled:
//
//   Linux name             listed name
//   a\b                    a F05C b
//   a F05C b               a F05D F05C b
//   a F05D \ b             a F05D F05D F05C b
//   a F05D F05C b          a F05D F05D F05D F05C b
//   a F05D b               a F05D b          (not before either: as it is)
//
// Read back, a run of n U+F05D then U+F05C is n/2 of them and then a
// backslash (n even) or a U+F05C (n odd); any other character stands for
// itself. A name that holds neither a backslash nor U+F05C is listed as it
// is. Linux-only; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a backslash of a Linux name is listed as, and its UTF-8 bytes.
inline constexpr char16_t kTavrelListedBackslash = 0xF05C;
inline constexpr std::string_view kTavrelListedBackslashUtf8 = "\xEF\x81\x9C";
// The escape before a U+F05C that the Linux name holds itself.
inline constexpr std::string_view kTavrelListedEscapeUtf8 = "\xEF\x81\x9D";

// Both separators of drive paths.
inline bool TavrelIsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Writes `name` as listings show it into out[0..size), NUL-terminated
// (size > 0); a name too long is cut, never inside a character it was
// listed with. Returns the number of bytes written before the NUL. A Linux
// name (255 bytes at most) takes at most three times its length.
std::size_t TavrelWriteListedName(std::string_view name, char* out, std::size_t size);

// Appends `name` as listings show it.
void TavrelAppendListedName(std::string_view name, std::string& out);

// Appends a listed name as Linux spells it: the inverse of the listing.
void TavrelAppendLinuxName(std::string_view listed, std::string& out);
