#include "gfx/Damage.h"

#include <algorithm>
#include <limits>

namespace kbt {

long long AreaOf(const Rect& r) {
  if (r.empty()) return 0;
  return (static_cast<long long>(r.right) - r.left + 1) * (static_cast<long long>(r.bottom) - r.top + 1);
}

bool OverlapsOrTouches(const Rect& a, const Rect& b) {
  return static_cast<long long>(a.left) <= static_cast<long long>(b.right) + 1 &&
         static_cast<long long>(b.left) <= static_cast<long long>(a.right) + 1 &&
         static_cast<long long>(a.top) <= static_cast<long long>(b.bottom) + 1 &&
         static_cast<long long>(b.top) <= static_cast<long long>(a.bottom) + 1;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Rect Intersection(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

void Damage::Reset(int width, int height) {
  m_rects.clear();
  m_width = width;
  m_height = height;
}

void Damage::Add(const Rect& rect) {
  Rect r = Intersection(rect, Rect{0, 0, m_width - 1, m_height - 1});
  if (r.empty()) return;
  // Whatever the new one overlaps or touches joins it, and the union may
  // reach others again.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < m_rects.size(); ++i) {
      if (!OverlapsOrTouches(m_rects[i], r)) continue;
      r = Union(r, m_rects[i]);
      m_rects[i] = m_rects.back();
      m_rects.pop_back();
      merged = true;
      break;
    }
  }
  if (m_rects.size() < kMaxRects) {
    m_rects.push_back(r);
    return;
  }
  // Too many: the new one joins the rectangle it costs the fewest pixels to
  // join, and that union is added again (it may reach others now).
  std::size_t best = 0;
  long long cost = std::numeric_limits<long long>::max();
  for (std::size_t i = 0; i < m_rects.size(); ++i) {
    const long long extra = AreaOf(Union(m_rects[i], r)) - AreaOf(m_rects[i]) - AreaOf(r);
    if (extra < cost) {
      cost = extra;
      best = i;
    }
  }
  const Rect joined = Union(m_rects[best], r);
  m_rects[best] = m_rects.back();
  m_rects.pop_back();
  Add(joined);
}

long long Damage::Area() const {
  long long area = 0;
  for (const Rect& r : m_rects) area += AreaOf(r);
  return area;
}

}  // namespace kbt
