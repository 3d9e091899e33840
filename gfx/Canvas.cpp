#include "gfx/Canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "gfx/Damage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kbt {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// (x + 127) / 255 for x up to 255 * 255, the rounding of the blend and of
// combined opacities, without a division.
inline unsigned Div255(unsigned x) {
  const unsigned t = x + 127u;
  return (t + 1u + (t >> 8)) >> 8;
}

inline unsigned MulAlpha(unsigned a1, unsigned a2) { return Div255(a1 * a2); }

// Source-over with the source's share precomputed: srcRb holds red * a and
// blue * a (plus 127 each for the rounding) in two 16-bit lanes, srcG holds
// green * a + 127, and ia is 255 - a. Each lane's sum stays below 65536, so
// nothing carries from one lane into the other, and the division by 255
// (as in Div255) works on both lanes at once. The result is opaque.
inline std::uint32_t BlendPrepared(std::uint32_t dst, std::uint32_t srcRb, unsigned srcG, unsigned ia) {
  std::uint32_t rb = srcRb + (dst & 0x00FF00FFu) * ia;
  rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  unsigned g = srcG + ((dst >> 8) & 0xFFu) * ia;
  g = (g + 1u + (g >> 8)) >> 8;
  return kOpaque | rb | (g << 8);
}

// Source-over of `src` onto `dst` with opacity a (0..255):
// out = (src * a + dst * (255 - a) + 127) / 255 per channel, opaque.
inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, unsigned a) {
  return BlendPrepared(dst, (src & 0x00FF00FFu) * a + 0x007F007Fu, ((src >> 8) & 0xFFu) * a + 127u, 255u - a);
}

}  // namespace

// The part of a source box that survives clipping: the destination columns
// x0..x1 and rows y0..y1 (inclusive), and the source offset of (x0, y0).
struct Canvas::Span {
  int x0, y0, x1, y1;
  int srcX, srcY;
};

Canvas::Canvas(int width, int height) { Allocate(width, height); }

Canvas::Canvas(std::uint32_t* pixels, int width, int height, int stride) { Wrap(pixels, width, height, stride); }

Canvas::Canvas(Canvas&& other) noexcept { *this = std::move(other); }

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  if (this == &other) return *this;
  // Moving a vector keeps its buffer, so m_pixels stays valid either way.
  m_owned = std::move(other.m_owned);
  m_pixels = other.m_pixels;
  m_width = other.m_width;
  m_height = other.m_height;
  m_stride = other.m_stride;
  m_logicalWidth = other.m_logicalWidth;
  m_logicalHeight = other.m_logicalHeight;
  m_dpi = other.m_dpi;
  m_clip = other.m_clip;
  m_hasClip = other.m_hasClip;
  m_deviceClip = other.m_deviceClip;
  m_hasDeviceClip = other.m_hasDeviceClip;
  m_scaled = std::move(other.m_scaled);
  m_scratch = std::move(other.m_scratch);
  m_recorder = other.m_recorder;
  m_ink = other.m_ink;
  other.m_recorder = nullptr;
  other.m_ink = nullptr;
  other.m_owned.clear();
  other.m_pixels = nullptr;
  other.m_width = other.m_height = other.m_stride = 0;
  other.m_logicalWidth = other.m_logicalHeight = 0;
  other.m_hasClip = false;
  other.m_hasDeviceClip = false;
  return *this;
}

void Canvas::Allocate(int width, int height) {
  m_hasClip = false;
  m_hasDeviceClip = false;
  if (width <= 0 || height <= 0) {
    m_owned.clear();
    m_pixels = nullptr;
    m_width = m_height = m_stride = 0;
    UpdateLogicalSize();
    return;
  }
  m_owned.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kOpaque);
  m_pixels = m_owned.data();
  m_width = width;
  m_height = height;
  m_stride = width;
  UpdateLogicalSize();
}

void Canvas::Wrap(std::uint32_t* pixels, int width, int height, int stride) {
  m_hasClip = false;
  m_hasDeviceClip = false;
  m_owned.clear();
  m_owned.shrink_to_fit();
  if (pixels == nullptr || width <= 0 || height <= 0 || stride < width) {
    m_pixels = nullptr;
    m_width = m_height = m_stride = 0;
    UpdateLogicalSize();
    return;
  }
  m_pixels = pixels;
  m_width = width;
  m_height = height;
  m_stride = stride;
  UpdateLogicalSize();
}

void Canvas::SetDpi(int dpi) {
  m_dpi = dpi > 0 ? dpi : kLogicalDpi;
  m_scaled.clear();
  UpdateLogicalSize();
}

void Canvas::UpdateLogicalSize() {
  m_logicalWidth = m_width > 0 ? LogicalPixel(m_width - 1, m_dpi) + 1 : 0;
  m_logicalHeight = m_height > 0 ? LogicalPixel(m_height - 1, m_dpi) + 1 : 0;
}

namespace {

// a / b rounded down, for b > 0.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int Canvas::DeviceEdge(long long v, int dpi) {
  if (dpi == kLogicalDpi) return ClampToInt(v);
  return ClampToInt(FloorDiv(v * dpi + kLogicalDpi / 2, kLogicalDpi));
}

int Canvas::LogicalPixel(long long d, int dpi) {
  if (dpi == kLogicalDpi) return ClampToInt(d);
  // The greatest v whose edge DeviceEdge(v) is at most d.
  return ClampToInt(FloorDiv(d * kLogicalDpi + kLogicalDpi / 2 - 1, dpi));
}

Rect Canvas::ToDevice(const Rect& r) const {
  if (m_dpi == kLogicalDpi || r.empty()) return r;
  return Rect{ToDevice(r.left), ToDevice(r.top), DeviceEdge(static_cast<long long>(r.right) + 1, m_dpi) - 1,
              DeviceEdge(static_cast<long long>(r.bottom) + 1, m_dpi) - 1};
}

Rect Canvas::DeviceBounds() const {
  if (m_dpi == kLogicalDpi && !m_hasDeviceClip) return Bounds();
  Rect r = Intersection(ToDevice(Bounds()), Rect{0, 0, m_width - 1, m_height - 1});
  if (m_hasDeviceClip) r = Intersection(r, m_deviceClip);
  return r;
}

Canvas Canvas::DeviceView() const {
  Canvas view(m_pixels, m_width, m_height, m_stride);
  const Rect bounds = DeviceBounds();
  // An empty clip stays empty: Intersection answers an inverted rectangle.
  view.SetClip(bounds.empty() ? Rect{0, 0, -1, -1} : bounds);
  view.m_ink = m_ink;
  return view;
}

bool Canvas::ClipBox(long long x, long long y, long long width, long long height, Span& span) const {
  if (width <= 0 || height <= 0) return false;
  const Rect b = DeviceBounds();
  const long long x0 = std::max<long long>(x, b.left);
  const long long y0 = std::max<long long>(y, b.top);
  const long long x1 = std::min<long long>(x + width - 1, b.right);
  const long long y1 = std::min<long long>(y + height - 1, b.bottom);
  if (x1 < x0 || y1 < y0) return false;
  // Everything is now inside the frame, so it fits an int.
  span = {static_cast<int>(x0), static_cast<int>(y0),     static_cast<int>(x1),
          static_cast<int>(y1), static_cast<int>(x0 - x), static_cast<int>(y0 - y)};
  return true;
}

void Canvas::AddInk(const Span& span) {
  Rect& box = *m_ink;
  if (box.empty()) {
    box = Rect{span.x0, span.y0, span.x1, span.y1};
    return;
  }
  box = Rect{std::min(box.left, span.x0), std::min(box.top, span.y0), std::max(box.right, span.x1),
             std::max(box.bottom, span.y1)};
}

void Canvas::Clear(std::uint32_t argb) {
  if (m_recorder != nullptr) {
    m_recorder->AddClear(*this, argb);
    return;
  }
  if (m_pixels == nullptr) return;
  if (m_ink != nullptr) {
    AddInk(Span{0, 0, m_width - 1, m_height - 1, 0, 0});
    return;
  }
  const std::uint32_t value = argb | kOpaque;
  if (m_stride == m_width) {
    std::fill_n(m_pixels, static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), value);
    return;
  }
  for (int y = 0; y < m_height; ++y) std::fill_n(m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride, m_width, value);
}

void Canvas::FillRect(int left, int top, int right, int bottom, std::uint32_t argb) {
  const unsigned a = argb >> 24;
  if (a == 0 || right < left || bottom < top) return;
  Span s;
  const Rect d = ToDevice(Rect{left, top, right, bottom});
  if (!ClipBox(d.left, d.top, static_cast<long long>(d.right) - d.left + 1,
               static_cast<long long>(d.bottom) - d.top + 1, s))
    return;
  if (m_recorder != nullptr) return m_recorder->AddFill(*this, left, top, right, bottom, argb);
  if (m_ink != nullptr) return AddInk(s);
  const int count = s.x1 - s.x0 + 1;
  if (a == 255) {
    const std::uint32_t value = argb | kOpaque;
    for (int y = s.y0; y <= s.y1; ++y)
      std::fill_n(m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride + s.x0, count, value);
    return;
  }
  // Blend with the source's share worked out once for the whole rectangle.
  const unsigned ia = 255u - a;
  const std::uint32_t srcRb = (argb & 0x00FF00FFu) * a + 0x007F007Fu;
  const unsigned srcG = ((argb >> 8) & 0xFFu) * a + 127u;
  for (int y = s.y0; y <= s.y1; ++y) {
    std::uint32_t* row = m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride + s.x0;
    for (int i = 0; i < count; ++i) row[i] = BlendPrepared(row[i], srcRb, srcG, ia);
  }
}

void Canvas::DrawPicture(const Picture& picture, int x, int y, std::uint8_t alpha) {
  if (alpha == 0 || picture.empty()) return;
  if (picture.pixels.size() / static_cast<std::size_t>(picture.width) < static_cast<std::size_t>(picture.height))
    return;
  Span s;
  const int x0 = ToDevice(x);
  const int y0 = ToDevice(y);
  const int width = DeviceEdge(static_cast<long long>(x) + picture.width, m_dpi) - x0;
  const int height = DeviceEdge(static_cast<long long>(y) + picture.height, m_dpi) - y0;
  if (!ClipBox(x0, y0, width, height, s)) return;
  if (m_recorder != nullptr) return m_recorder->AddPicture(*this, picture, x, y, alpha);
  if (m_ink != nullptr) return AddInk(s);
  BlendPicture(Scaled() ? ScaledPicture(picture, width, height) : picture, s, alpha);
}

void Canvas::BlendPicture(const Picture& picture, const Span& s, std::uint8_t alpha) {
  const int count = s.x1 - s.x0 + 1;
  for (int row = 0; row <= s.y1 - s.y0; ++row) {
    const std::uint32_t* src = picture.pixels.data() +
                               static_cast<std::size_t>(s.srcY + row) * static_cast<std::size_t>(picture.width) +
                               static_cast<std::size_t>(s.srcX);
    std::uint32_t* dst = m_pixels + static_cast<std::ptrdiff_t>(s.y0 + row) * m_stride + s.x0;
    for (int i = 0; i < count; ++i) {
      const unsigned a = alpha == 255 ? (src[i] >> 24) : MulAlpha(src[i] >> 24, alpha);
      if (a == 255)
        dst[i] = src[i];
      else if (a != 0)
        dst[i] = Blend(dst[i], src[i], a);
    }
  }
}

#if defined(__SSE2__)
namespace {

// Div255 in each 16-bit lane (every lane at most 255 * 255).
inline __m128i Div255Lanes(__m128i x) {
  const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(127));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)), _mm_srli_epi16(t, 8)), 8);
}

// Two pixels' channels (16 bits each) blended towards the colour's with
// each pixel's opacity in its four lanes: Blend's arithmetic, lane by lane.
inline __m128i BlendLanes(__m128i dst, __m128i src, __m128i a) {
  const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, ia)));
}

// Four pixels of a BlendMask row with their four coverage bytes: what the
// scalar loop does to each, a pixel with opacity 0 left as it is.
inline void BlendMaskFour(std::uint32_t* dst, std::uint32_t coverage, __m128i src, __m128i colorAlpha, bool scale) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(coverage)), zero);  // a0 a1 a2 a3 0 0 0 0
  if (scale) a = Div255Lanes(_mm_mullo_epi16(a, colorAlpha));
  const __m128i keep = _mm_cmpeq_epi32(_mm_unpacklo_epi16(a, zero), zero);
  const __m128i pairs = _mm_unpacklo_epi16(a, a);  // a0 a0 a1 a1 a2 a2 a3 a3
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i low = BlendLanes(_mm_unpacklo_epi8(old, zero), src, _mm_unpacklo_epi32(pairs, pairs));
  const __m128i high = BlendLanes(_mm_unpackhi_epi8(old, zero), src, _mm_unpackhi_epi32(pairs, pairs));
  const __m128i blended = _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int>(kOpaque)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                   _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, blended)));
}

}  // namespace
#endif

void Canvas::BlendMask(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y,
                       std::uint32_t argb) {
  const unsigned colorAlpha = argb >> 24;
  if (coverage == nullptr || colorAlpha == 0 || pitch < width) return;
  if (Scaled()) return BlendMaskScaled(coverage, width, height, pitch, x, y, argb);
  Span s;
  if (!ClipBox(x, y, width, height, s)) return;
  if (m_recorder != nullptr) return m_recorder->AddMask(*this, coverage, width, height, pitch, x, y, argb);
  if (m_ink != nullptr) return AddInk(s);
  const std::uint32_t opaque = argb | kOpaque;
  const int count = s.x1 - s.x0 + 1;
#if defined(__SSE2__)
  // Text is most of what a frame draws, glyph by glyph, each a few pixels
  // wide: rows go four pixels at a time, the last one to three as four with
  // coverage 0 past the mask, which leaves those pixels as they are. That
  // reads up to three bytes past the row's end (within the buffer when a row
  // follows and the pitch is at least 3) and touches up to three pixels past
  // it (only when the canvas's row holds them).
  const int blocks = (count + 3) / 4;
  const bool whole = s.x0 + 4 * blocks <= m_width;
  static constexpr std::uint32_t kLastBlock[4] = {0xFFFFFFFFu, 0xFFu, 0xFFFFu, 0xFFFFFFu};
  const std::uint32_t lastBlock = kLastBlock[count & 3];
  const __m128i srcLanes = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(argb)), _mm_setzero_si128());
  const __m128i alphaLanes = _mm_set1_epi16(static_cast<short>(colorAlpha));
#endif
  for (int row = 0; row <= s.y1 - s.y0; ++row) {
    const std::uint8_t* src = coverage + static_cast<std::ptrdiff_t>(s.srcY + row) * pitch + s.srcX;
    std::uint32_t* dst = m_pixels + static_cast<std::ptrdiff_t>(s.y0 + row) * m_stride + s.x0;
#if defined(__SSE2__)
    if (whole && (s.srcX + 4 * blocks <= width || (s.srcY + row + 1 < height && pitch >= 3))) {
      for (int b = 0; b < blocks; ++b) {
        std::uint32_t four;
        std::memcpy(&four, src + 4 * b, sizeof four);
        if (b == blocks - 1) four &= lastBlock;
        if (four != 0) BlendMaskFour(dst + 4 * b, four, srcLanes, alphaLanes, colorAlpha != 255);
      }
      continue;
    }
#endif
    for (int i = 0; i < count; ++i) {
      const unsigned a = colorAlpha == 255 ? src[i] : MulAlpha(src[i], colorAlpha);
      if (a == 255)
        dst[i] = opaque;
      else if (a != 0)
        dst[i] = Blend(dst[i], argb, a);
    }
  }
}

void Canvas::BlendMaskScaled(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y,
                             std::uint32_t argb) {
  // The mask's pixels are logical ones: each device pixel takes the
  // coverage of the logical pixel that holds it.
  Span s;
  const Rect d = ToDevice(Rect{x, y, x + width - 1, y + height - 1});
  if (!ClipBox(d.left, d.top, static_cast<long long>(d.right) - d.left + 1,
               static_cast<long long>(d.bottom) - d.top + 1, s))
    return;
  if (m_recorder != nullptr) return m_recorder->AddMask(*this, coverage, width, height, pitch, x, y, argb);
  if (m_ink != nullptr) return AddInk(s);
  const unsigned colorAlpha = argb >> 24;
  for (int dy = s.y0; dy <= s.y1; ++dy) {
    const std::uint8_t* src = coverage + static_cast<std::ptrdiff_t>(ToLogical(dy) - y) * pitch;
    std::uint32_t* dst = m_pixels + static_cast<std::ptrdiff_t>(dy) * m_stride;
    for (int dx = s.x0; dx <= s.x1; ++dx) {
      const unsigned c = src[ToLogical(dx) - x];
      const unsigned a = colorAlpha == 255 ? c : MulAlpha(c, colorAlpha);
      if (a == 255)
        dst[dx] = argb | kOpaque;
      else if (a != 0)
        dst[dx] = Blend(dst[dx], argb, a);
    }
  }
}

namespace {

constexpr std::size_t kMaxScaledPictures = 64;

// `from` at width by height: nearest at a whole factor, so each source
// pixel becomes a block of the same pixels, and bilinear otherwise, the
// colours weighted by their alpha so that transparent pixels lend none.
void ScalePicture(const Picture& from, int width, int height, Picture& to) {
  to.width = width;
  to.height = height;
  to.lasting = false;
  to.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const bool whole = width % from.width == 0 && height % from.height == 0 && width / from.width == height / from.height;
  if (whole) {
    const int factor = width / from.width;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        to.pixels[static_cast<std::size_t>(y) * width + x] = from.At(x / factor, y / factor);
    return;
  }
  const double fx = static_cast<double>(from.width) / width;
  const double fy = static_cast<double>(from.height) / height;
  for (int y = 0; y < height; ++y) {
    const double sy = std::clamp((y + 0.5) * fy - 0.5, 0.0, from.height - 1.0);
    const int y0 = static_cast<int>(sy);
    const int y1 = std::min(y0 + 1, from.height - 1);
    const double wy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::clamp((x + 0.5) * fx - 0.5, 0.0, from.width - 1.0);
      const int x0 = static_cast<int>(sx);
      const int x1 = std::min(x0 + 1, from.width - 1);
      const double wx = sx - x0;
      const std::uint32_t p[4] = {from.At(x0, y0), from.At(x1, y0), from.At(x0, y1), from.At(x1, y1)};
      const double w[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
      double a = 0, r = 0, g = 0, b = 0;
      for (int i = 0; i < 4; ++i) {
        const double pa = (p[i] >> 24) * w[i];
        a += pa;
        r += ((p[i] >> 16) & 0xFF) * pa;
        g += ((p[i] >> 8) & 0xFF) * pa;
        b += (p[i] & 0xFF) * pa;
      }
      std::uint32_t out = 0;
      if (a > 0) {
        const auto channel = [a](double v) { return static_cast<std::uint32_t>(std::min(255.0, v / a + 0.5)); };
        out = (static_cast<std::uint32_t>(std::min(255.0, a + 0.5)) << 24) | (channel(r) << 16) | (channel(g) << 8) |
              channel(b);
      }
      to.pixels[static_cast<std::size_t>(y) * width + x] = out;
    }
  }
}

}  // namespace

const Picture& Canvas::ScaledPicture(const Picture& picture, int width, int height) {
  if (picture.lasting) {
    for (const ScaledEntry& entry : m_scaled)
      if (entry.source == &picture && entry.scaled.width == width && entry.scaled.height == height) return entry.scaled;
    if (m_scaled.size() >= kMaxScaledPictures) m_scaled.clear();
    ScaledEntry& entry = m_scaled.emplace_back(ScaledEntry{&picture, Picture{}});
    ScalePicture(picture, width, height, entry.scaled);
    return entry.scaled;
  }
  ScalePicture(picture, width, height, m_scratch);
  return m_scratch;
}

}  // namespace kbt
