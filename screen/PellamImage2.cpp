#include "screen/PellamImage2.h"

#include <atomic>

#include "gfx/PictureCache.h"

namespace {

// The largest width and height of any picture an image control has shown:
// no control draws beyond them from its position. They only grow.
std::atomic<int> g_largestWidth{0};
std::atomic<int> g_largestHeight{0};

void Grow(std::atomic<int>& largest, int extent) {
  int known = largest.load(std::memory_order_relaxed);
  while (extent > known && !largest.compare_exchange_weak(known, extent, std::memory_order_relaxed)) {
  }
}

}  // namespace

CPellamImage2::CPellamImage2() = default;

CPellamImage2::CPellamImage2(const CPellamImage2& other) = default;

CPellamImage2::~CPellamImage2() = default;

bool CPellamImage2::Load(const char* fileName) {
  if (fileName == nullptr) {
    m_picture.reset();
    return false;
  }
  m_picture = kbt::PictureCache::Shared().Get(fileName);
  if (m_picture->empty()) return false;
  Grow(g_largestWidth, m_picture->width);
  Grow(g_largestHeight, m_picture->height);
  m_rect.right = tov::WrapAdd(m_rect.left, m_picture->width);
  m_rect.bottom = tov::WrapAdd(m_rect.top, m_picture->height);
  return true;
}

void CPellamImage2::OnDraw() {
  const std::uint32_t alpha = m_color >> 24;
  if (alpha == 0) return;
  kbt::Canvas* canvas = FrameCanvas();
  if (canvas == nullptr) return;
  const tov::rect r = DrawRect();
  const tov::point at{r.left, r.top};
  // Whatever this control shows is no larger than the largest picture shown:
  // most icons of a long list are passed by here, before their picture is
  // read (a cache miss for each of them).
  if (MissesFrame(*canvas, at.x, at.y,
                  static_cast<long long>(at.x) + g_largestWidth.load(std::memory_order_relaxed) - 1,
                  static_cast<long long>(at.y) + g_largestHeight.load(std::memory_order_relaxed) - 1))
    return;
  if (m_picture == nullptr || m_picture->empty()) return;
  if (MissesFrame(*canvas, at.x, at.y, static_cast<long long>(at.x) + m_picture->width - 1,
                  static_cast<long long>(at.y) + m_picture->height - 1))
    return;
  canvas->DrawPicture(*m_picture, at.x, at.y, static_cast<std::uint8_t>(alpha));
}
