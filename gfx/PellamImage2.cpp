/*
 * Takes a shared picture from the cache, sizes the rectangle to it and blends it unscaled at the
 * rectangle's top-left, with the colour's top byte as opacity.
 */
#include "gfx/PellamImage2.h"

#include "gfx/PictureCache.h"

CPellamImage2::CPellamImage2() = default;

CPellamImage2::CPellamImage2(const CPellamImage2& other) = default;

CPellamImage2::~CPellamImage2() = default;

bool CPellamImage2::Load(const char* fileName) {
  if (fileName == nullptr) {
    m_picture.reset();
    return false;
  }
  m_picture = kbt::PictureCache::Shared().Get(fileName);
  // A failed load keeps the empty picture, which OnDraw skips, and leaves the rectangle as it was.
  if (m_picture->empty()) return false;
  m_rect.right = tov::WrapAdd(m_rect.left, m_picture->width);
  m_rect.bottom = tov::WrapAdd(m_rect.top, m_picture->height);
  return true;
}

void CPellamImage2::OnDraw() {
  const std::uint32_t alpha = m_color >> 24;
  if (alpha == 0 || m_picture == nullptr || m_picture->empty()) return;
  kbt::Canvas* canvas = FrameCanvas();
  if (canvas == nullptr) return;
  const tov::rect r = DrawRect();
  const tov::point at{r.left, r.top};
  // The last column is inclusive: x = 10 and width 32 end at 41. The sum is made in 64 bits
  // because x near the int maximum would overflow.
  if (MissesFrame(*canvas, at.x, at.y, static_cast<long long>(at.x) + m_picture->width - 1,
                  static_cast<long long>(at.y) + m_picture->height - 1))
    return;
  canvas->DrawPicture(*m_picture, at.x, at.y, static_cast<std::uint8_t>(alpha));
}
