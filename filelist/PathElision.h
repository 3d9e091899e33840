#pragma once

#include <functional>
#include <string>
#include <string_view>

// What a row draws of a path that is too wide for it. `measure` gives a
// text's drawn width in pixels (the shaper's advance).
//
// A path that fits in `width` is drawn whole (the result is empty). Else the
// components between the first (the drive, "C:") and the last (the name) give
// way to "…" from the middle outwards, as few as needed, those nearer the
// drive kept first: "C:\photos\…\cat.bmp", at the least "C:\…\cat.bmp".
// When even that is too wide, the name's end is kept, as much of it as fits
// after a "…" ("…at.bmp"), never splitting a character. Components are
// separated by backslashes, in the text's own bytes (UTF-8 or the code page:
// the backslash byte is never part of another character in either).
std::string ElidedPath(std::string_view path, int width, const std::function<int(std::string_view)>& measure);
