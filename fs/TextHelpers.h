#pragma once

#include <cstdarg>

// Narrow-text helpers that edit caller-owned buffers in place. `capacity` is
// the size of the whole buffer, terminator included; none of them writes past
// it. A text that is not terminated within its capacity, a capacity of 0 or
// less, or a null argument is refused with a null result, nothing written.
namespace brask {

// Brings a directory path into one form: separators made single, "/../"
// resolved left to right against the name before it, "/./" removed, every
// separator a backslash ("C:/dir//sub" gives "C:\dir\sub", "a/b/../c" gives
// "a\c", "a/../" gives ""). A ".." with no name before it stays. Never
// lengthens the text. Returns text.
char* NormalizePath(char* text, int capacity);

// Makes every run of backslashes, and every run of slashes, a single one.
// Returns text.
char* CollapseSeparators(char* text, int capacity);

// Replaces each occurrence of pattern, searching on behind each inserted
// replacement. Returns text, or null as soon as a replacement would make the
// text longer than capacity - 1 (the replacements made so far stay). An
// empty pattern replaces nothing. pattern and replacement must not point
// into text.
char* ReplaceAll(char* text, int capacity, const char* pattern, const char* replacement);

// The last of the first `count` characters of `begin` that equals ch (as an
// unsigned byte), or null when there is none or count is 0 or less.
const char* FindLastChar(const char* begin, int ch, int count);

// Formats into buf of `size` bytes: at most size - 1 characters, always
// terminated. Returns the number of characters written, or a negative value
// when the text was cut. With size 0 nothing is written and the result is 0.
int FormatBoundedV(char* buf, unsigned size, const char* format, va_list args);
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
int FormatBounded(char* buf, unsigned size, const char* format, ...);

}  // namespace brask
