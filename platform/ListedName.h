// Linux names as the drive-path calls show them. A Windows name cannot hold
// a backslash, so a backslash in a Linux name is listed as the private-use
// character U+F05C and turned back into a backslash on the way in. A name
// that really holds U+F05C is listed as it is (see TavrelDrivePathToLinux
// for how such a name is read back). Linux-only; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a backslash of a Linux name is listed as, and its UTF-8 bytes.
inline constexpr char16_t kTavrelListedBackslash = 0xF05C;
inline constexpr std::string_view kTavrelListedBackslashUtf8 = "\xEF\x81\x9C";

// Both separators of drive paths.
inline bool TavrelIsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Writes `name` as listings show it into out[0..size), NUL-terminated
// (size > 0); a name too long is cut, never inside a stand-in. Returns the
// number of bytes written before the NUL.
std::size_t TavrelWriteListedName(std::string_view name, char* out, std::size_t size);

// Appends `name` as listings show it.
void TavrelAppendListedName(std::string_view name, std::string& out);

// Appends a listed name as Linux spells it: each U+F05C a backslash.
void TavrelAppendLinuxName(std::string_view listed, std::string& out);
