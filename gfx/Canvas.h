#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/Picture.h"
#include "gfx/Rect.h"
#include "unicode/DrawnText.h"

namespace kbt {

class Canvas;
class TextRenderer;

// What a recording canvas hands its operations to instead of drawing them
// (DisplayList); each has been checked to touch a pixel within the bounds.
class CanvasRecorder {
 public:
  virtual void AddClear(const Canvas& canvas, std::uint32_t argb) = 0;
  virtual void AddFill(const Canvas& canvas, int left, int top, int right, int bottom, std::uint32_t argb) = 0;
  virtual void AddPicture(const Canvas& canvas, const Picture& picture, int x, int y, std::uint8_t alpha) = 0;
  virtual void AddMask(const Canvas& canvas, const std::uint8_t* coverage, int width, int height, int pitch, int x,
                       int y, std::uint32_t argb) = 0;
  // TextRenderer::DrawText on a recording canvas.
  virtual void AddText(const Canvas& canvas, TextRenderer& renderer, int x, int y, std::string_view text,
                       std::uint32_t argb, tavrel::unicode::TextKind kind) = 0;

 protected:
  ~CanvasRecorder() = default;
};

// A 32-bit frame to draw into: width * height pixels of 0xAARRGGBB, rows
// top-down, `stride` pixels from one row to the next. The frame is opaque:
// every drawing operation leaves 0xFF in the alpha byte of what it touches.
//
// Blending is source-over with an effective opacity a in 0..255, exact and
// the same for every operation, per colour channel:
//     out = (src * a + dst * (255 - a) + 127) / 255    (integer division)
// so a = 0 leaves the pixel as it was and a = 255 copies the source. Where
// two opacities meet (a picture's pixel alpha and the multiplier, a glyph's
// coverage and the colour's alpha), a = (a1 * a2 + 127) / 255 first.
//
// Every operation is clipped to the frame and to the clip rectangle; one
// that falls wholly outside costs only its bounds test. Coordinates may be
// anything an int holds: nothing overflows.
//
// Two other modes serve the drawing of changed parts only (DisplayList):
// while a recorder is set, the operations (and the text drawn on the
// canvas) go to it instead of being drawn; while an ink box is set, they
// only add the pixels they would touch to it. Neither touches a pixel.
//
// Scale: the pixels may be device pixels of a screen of more than 96 dots an
// inch (SetDpi), while every operation, the clip and Width() and Height()
// stay in logical pixels, 96 an inch. A logical edge e (the left or top of
// pixel e) lies at the device edge ToDevice(e), rounded to the nearest, so a
// logical rectangle covers the device pixels from ToDevice(left) to
// ToDevice(right + 1) - 1, and rectangles that tile the logical frame tile
// the device frame. Pictures are scaled to their device rectangle (nearest
// at a whole factor, bilinear otherwise), and text is drawn by the renderer
// at the device size (TextRenderer). The ink box and the device clip are in
// device pixels.
//
// Not thread-safe: one thread (the frame thread) draws into a canvas at a
// time.
class Canvas {
 public:
  // A 0 by 0 canvas: drawing into it does nothing.
  Canvas() = default;
  // A canvas that owns width * height pixels, cleared to opaque black.
  // Non-positive sizes give a 0 by 0 canvas.
  Canvas(int width, int height);
  // A canvas over memory the caller owns and keeps alive while the canvas
  // draws into it (for example a shared-memory image of the presenter).
  // Null pixels, non-positive sizes or stride < width give a 0 by 0 canvas.
  Canvas(std::uint32_t* pixels, int width, int height, int stride);

  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Re-targets this canvas as by the constructors above; the clip is reset.
  void Allocate(int width, int height);
  void Wrap(std::uint32_t* pixels, int width, int height, int stride);

  // The frame's size in logical pixels.
  int Width() const { return m_logicalWidth; }
  int Height() const { return m_logicalHeight; }
  // The frame's size in device pixels: the pixels' own.
  int DeviceWidth() const { return m_width; }
  int DeviceHeight() const { return m_height; }
  // Device pixels from the start of one row to the start of the next.
  int Stride() const { return m_stride; }
  std::uint32_t* Pixels() { return m_pixels; }
  const std::uint32_t* Pixels() const { return m_pixels; }
  // The device pixel at (x, y); the caller keeps 0 <= x < DeviceWidth(),
  // 0 <= y < DeviceHeight().
  std::uint32_t Pixel(int x, int y) const { return m_pixels[static_cast<std::ptrdiff_t>(y) * m_stride + x]; }

  // The pixels are device pixels at `dpi` dots an inch (96 when not
  // positive), for drawing given in logical pixels at 96; the logical size
  // becomes the one whose device size the pixels have. Kept by Allocate
  // and Wrap.
  void SetDpi(int dpi);
  int Dpi() const { return m_dpi; }
  bool Scaled() const { return m_dpi != kLogicalDpi; }
  // The device edge of logical edge `v`, and the logical pixel that holds
  // device pixel `d`.
  int ToDevice(int v) const { return DeviceEdge(v, m_dpi); }
  int ToLogical(int d) const { return LogicalPixel(d, m_dpi); }
  // The device pixels a logical rectangle covers (an empty one stays empty).
  Rect ToDevice(const Rect& r) const;
  static constexpr int kLogicalDpi = 96;
  // The device edge of logical edge `v` at `dpi`: v * dpi / 96 rounded to
  // the nearest, halves up; and the logical pixel holding device pixel `d`.
  static int DeviceEdge(long long v, int dpi);
  static int LogicalPixel(long long d, int dpi);

  // Limits drawing further to `clip`, in device pixels (inclusive bounds),
  // whatever the logical clip; for drawing a frame again within some
  // rectangles (DisplayList).
  void SetDeviceClip(const Rect& clip) {
    m_deviceClip = clip;
    m_hasDeviceClip = true;
  }
  void ResetDeviceClip() { m_hasDeviceClip = false; }
  // The device pixels drawing is limited to now: those of Bounds(), within
  // the device clip and the frame.
  Rect DeviceBounds() const;
  // A canvas over the same pixels at 96 dots an inch, limited to
  // DeviceBounds(), in ink mode when this one is (sharing its ink box); for
  // drawing in device pixels (text at the device size). Valid while this
  // canvas's pixels are. Not for a recording canvas.
  Canvas DeviceView() const;

  // Drawing is limited to `clip` (inclusive bounds) as well as to the frame.
  void SetClip(const Rect& clip) {
    m_clip = clip;
    m_hasClip = true;
  }
  void ResetClip() { m_hasClip = false; }
  // The rectangle drawing is limited to now: the clip within the frame.
  // Inline: every drawable control of the tree asks for it once a frame.
  Rect Bounds() const {
    Rect r{0, 0, m_width - 1, m_height - 1};
    if (m_hasClip) {
      r.left = r.left > m_clip.left ? r.left : m_clip.left;
      r.top = r.top > m_clip.top ? r.top : m_clip.top;
      r.right = r.right < m_clip.right ? r.right : m_clip.right;
      r.bottom = r.bottom < m_clip.bottom ? r.bottom : m_clip.bottom;
    }
    return r;
  }

  // Operations go to `recorder` from now on instead of being drawn; null
  // draws again.
  void SetRecorder(CanvasRecorder* recorder) { m_recorder = recorder; }
  CanvasRecorder* Recorder() const { return m_recorder; }
  // Operations only add the box of the pixels they would touch (within the
  // bounds) to `*box` from now on; null draws again.
  void SetInkBox(Rect* box) { m_ink = box; }

  // Fills the whole frame with `argb` made opaque, ignoring the clip.
  void Clear(std::uint32_t argb);
  // Blends `argb` over the rectangle left..right, top..bottom (inclusive
  // bounds), with the colour's alpha byte as opacity. An inverted
  // rectangle draws nothing.
  void FillRect(int left, int top, int right, int bottom, std::uint32_t argb);
  // Blends the picture with its top-left pixel at (x, y); each pixel's
  // opacity is its own alpha times `alpha`. An empty picture, or one whose
  // pixel vector is shorter than width * height, draws nothing.
  void DrawPicture(const Picture& picture, int x, int y, std::uint8_t alpha = 255);
  // Blends the colour through a coverage mask of width * height bytes
  // (`pitch` bytes from one row to the next, pitch >= width) with its
  // top-left at (x, y); each pixel's opacity is its coverage times the
  // colour's alpha. Glyphs are drawn this way.
  void BlendMask(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y, std::uint32_t argb);

 private:
  struct Span;
  // Clips the device box x, y, width, height to DeviceBounds(); false when
  // nothing is left.
  bool ClipBox(long long x, long long y, long long width, long long height, Span& span) const;
  // The logical size from the device size and the dpi.
  void UpdateLogicalSize();
  // The picture at `width` by `height` device pixels, from the cache of
  // lasting pictures or made into m_scratch.
  const Picture& ScaledPicture(const Picture& picture, int width, int height);
  // Blends device pixels of the span from `picture` (of the span's source).
  void BlendPicture(const Picture& picture, const Span& s, std::uint8_t alpha);
  void BlendMaskScaled(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y,
                       std::uint32_t argb);
  // In ink mode: adds the span to the ink box.
  void AddInk(const Span& span);

  friend class ClipScope;

  std::vector<std::uint32_t> m_owned;  // the pixels when the canvas owns them
  std::uint32_t* m_pixels = nullptr;   // into m_owned or the caller's memory
  int m_width = 0;
  int m_height = 0;
  int m_stride = 0;
  int m_logicalWidth = 0;
  int m_logicalHeight = 0;
  int m_dpi = kLogicalDpi;
  Rect m_clip;
  bool m_hasClip = false;
  Rect m_deviceClip;
  bool m_hasDeviceClip = false;
  CanvasRecorder* m_recorder = nullptr;
  Rect* m_ink = nullptr;
  // Lasting pictures scaled to a device size, and the last other one.
  struct ScaledEntry {
    const Picture* source;
    Picture scaled;
  };
  std::vector<ScaledEntry> m_scaled;
  Picture m_scratch;
};

// Limits drawing into a canvas further, to `clip` within what it is limited
// to already, for the life of the scope; the clip as it was comes back at the
// end. A null canvas is left alone. Scopes nest.
class ClipScope {
 public:
  ClipScope(Canvas* canvas, const Rect& clip) : m_canvas(canvas) {
    if (!m_canvas) return;
    m_saved = m_canvas->m_clip;
    m_hadClip = m_canvas->m_hasClip;
    const Rect now = m_canvas->Bounds();
    m_canvas->SetClip(Rect{clip.left > now.left ? clip.left : now.left, clip.top > now.top ? clip.top : now.top,
                           clip.right < now.right ? clip.right : now.right,
                           clip.bottom < now.bottom ? clip.bottom : now.bottom});
  }
  ~ClipScope() {
    if (!m_canvas) return;
    m_canvas->m_clip = m_saved;
    m_canvas->m_hasClip = m_hadClip;
  }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  Canvas* m_canvas;
  Rect m_saved;
  bool m_hadClip = false;
};

}  // namespace kbt
