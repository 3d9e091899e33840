#pragma once

#include <cstddef>
#include <vector>

#include "gfx/Rect.h"

namespace kbt {

// The parts of a frame to draw and show again: a few rectangles within the
// frame that never overlap. A rectangle added is clipped to the frame and
// merged with those it overlaps or touches; beyond kMaxRects the two whose
// union adds the fewest pixels are merged. So the rectangles always cover
// every pixel added, and may cover a few more.
class Damage {
 public:
  static constexpr std::size_t kMaxRects = 16;

  // An empty damage of a width by height frame.
  explicit Damage(int width = 0, int height = 0) : m_width(width), m_height(height) {}

  // Empties the damage and makes it a width by height frame's.
  void Reset(int width, int height);
  void Add(const Rect& rect);
  // The whole frame.
  void AddAll() { Add(Rect{0, 0, m_width - 1, m_height - 1}); }

  bool empty() const { return m_rects.empty(); }
  const std::vector<Rect>& Rects() const { return m_rects; }
  // The pixels covered.
  long long Area() const;

 private:
  std::vector<Rect> m_rects;
  int m_width;
  int m_height;
};

// The pixels of a rectangle (0 for an empty one), and whether two rectangles
// share a pixel or touch along an edge.
long long AreaOf(const Rect& r);
bool OverlapsOrTouches(const Rect& a, const Rect& b);
Rect Union(const Rect& a, const Rect& b);
Rect Intersection(const Rect& a, const Rect& b);

}  // namespace kbt
