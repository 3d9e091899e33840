#pragma once

namespace kbt {

// A rectangle in frame pixels with inclusive bounds: it covers the columns
// left..right and the rows top..bottom, and is empty when right < left or
// bottom < top.
struct Rect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  bool empty() const { return right < left || bottom < top; }
  bool operator==(const Rect&) const = default;
};

}  // namespace kbt
