#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/Picture.h"
#include "gfx/Rect.h"

namespace kbt {

class Damage;

// One frame's drawing as a list of operations, recorded from a canvas
// (Canvas::SetRecorder) instead of drawn: each with everything that decides
// its pixels (its place, colour, picture, text or coverage, and the canvas's
// bounds when it was asked for), so that two lists tell exactly where two
// frames can differ (AddChanges), and a list draws its frame again, whole
// or only within some rectangles, pixel for pixel as the operations would
// have drawn it (Draw).
//
// Texts, coverage masks and pictures that are not lasting (Picture::lasting)
// are copied into the list; a lasting picture is kept by its address.
class DisplayList final : public CanvasRecorder {
 public:
  DisplayList();
  ~DisplayList();
  DisplayList(DisplayList&&) noexcept;
  DisplayList& operator=(DisplayList&&) noexcept;

  // Forgets every operation (keeps the memory for the next frame).
  void Clear();
  std::size_t Size() const { return m_ops.size(); }
  bool operator==(const DisplayList& other) const;

  // What a recording canvas appends.
  void AddClear(const Canvas& canvas, std::uint32_t argb) override;
  void AddFill(const Canvas& canvas, int left, int top, int right, int bottom, std::uint32_t argb) override;
  void AddPicture(const Canvas& canvas, const Picture& picture, int x, int y, std::uint8_t alpha) override;
  void AddMask(const Canvas& canvas, const std::uint8_t* coverage, int width, int height, int pitch, int x, int y,
               std::uint32_t argb) override;
  void AddText(const Canvas& canvas, TextRenderer& renderer, int x, int y, std::string_view text, std::uint32_t argb,
               tavrel::unicode::TextKind textKind) override;

  // The boxes, the damage and the parts are in the canvas's device pixels.
  //
  // Adds to `damage` the pixels where the frame of `after` may differ from
  // that of `before`: the boxes of the operations of either list that the
  // other does not have in the same order. Where no box reaches, both lists
  // draw the same operations in the same order, so the pixels are the same.
  // `canvas` (not recording) measures texts' ink; no pixel is touched.
  static void AddChanges(const DisplayList& before, const DisplayList& after, Canvas& canvas, Damage& damage);

  // Draws the operations into `canvas` (not recording) within each of
  // `parts` in turn, each operation limited to the bounds it was recorded
  // with and to the part.
  void Draw(Canvas& canvas, const std::vector<Rect>& parts) const;

 private:
  enum class Kind : std::uint8_t { Clear, Fill, Picture, Mask, Text };
  struct Op {
    Kind kind;
    std::uint8_t alpha;  // Picture's
    // The canvas's bounds when the operation was recorded.
    Rect bounds;
    // Fill: left, top, right, bottom; Picture, Mask, Text: x, y and, for a
    // mask, its width and height, for a text its TextKind in c.
    int a, b, c, d;
    std::uint32_t argb;
    // Picture: a lasting picture, or null for the copy m_pictures[data].
    const Picture* picture;
    TextRenderer* renderer;
    // Text and Mask: bytes at data in m_bytes (a mask's rows width apart).
    std::uint32_t data;
    std::uint32_t size;
    // The pixels the operation touches, once worked out (Box).
    mutable Rect box;
    mutable bool boxKnown;
  };

  Op& Append(const Canvas& canvas, Kind kind, int a, int b, int c, int d, std::uint32_t argb);
  std::uint32_t Store(const void* bytes, std::size_t size);
  bool Same(const Op& mine, const DisplayList& other, const Op& theirs) const;
  const Picture& PictureOf(const Op& op) const { return op.picture ? *op.picture : m_pictures[op.data]; }
  // The op's box: exact for rectangles, pictures and masks, the ink of a
  // text (measured on `canvas`).
  const Rect& Box(const Op& op, Canvas& canvas) const;
  void DrawOp(const Op& op, Canvas& canvas) const;

  std::vector<Op> m_ops;
  std::vector<std::uint8_t> m_bytes;
  std::vector<Picture> m_pictures;
};

}  // namespace kbt
