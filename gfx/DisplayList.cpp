/*
 * Records canvas calls as a list of ops and uses that list in two ways. AddChanges walks two lists
 * side by side and turns the ops they don't share into damage rectangles; Draw replays a list
 * clipped to given rectangles. Both lean on Box, which works out an op's device pixels once and
 * caches them in the op, so boxes found while comparing also speed up the later drawing. Text and
 * mask bytes and copied pictures sit in shared arrays that ops refer to by offset or index.
 */
#include "gfx/DisplayList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gfx/Canvas.h"
#include "gfx/Damage.h"
#include "gfx/TextRenderer.h"

namespace kbt {

namespace {

// How far AddChanges looks ahead in the list before for the next operation
// of the list after: past it, the operation counts as new.
constexpr std::size_t kLookAhead = 64;

// Works in 64 bits so that left + width - 1 cannot overflow an int before it is cut to the bounds.
// Edges are inclusive: left 5 and width 10 end at 14, or at 11 if bounds.right is 11.
Rect BoxOf(long long left, long long top, long long width, long long height, const Rect& bounds) {
  if (width <= 0 || height <= 0) return Rect{};
  const long long x0 = std::max<long long>(left, bounds.left);
  const long long y0 = std::max<long long>(top, bounds.top);
  const long long x1 = std::min<long long>(left + width - 1, bounds.right);
  const long long y1 = std::min<long long>(top + height - 1, bounds.bottom);
  if (x1 < x0 || y1 < y0) return Rect{};
  return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

}  // namespace

DisplayList::DisplayList() = default;

DisplayList::~DisplayList() = default;

// Ops point into m_bytes and m_pictures by position, not by address, so moving the three vectors
// together leaves those references valid.
DisplayList::DisplayList(DisplayList&&) noexcept = default;

DisplayList& DisplayList::operator=(DisplayList&&) noexcept = default;

// The three arrays must be emptied together, since an op's data is a position in one of the other
// two.
void DisplayList::Clear() {
  m_ops.clear();
  m_bytes.clear();
  m_pictures.clear();
}

// The defaults matter for comparison: Same checks alpha, renderer and size for all kinds, so
// fields a kind doesn't use need equal values. The returned reference holds only until the next
// Append, which may move the ops.
DisplayList::Op& DisplayList::Append(const Canvas& canvas, Kind kind, int a, int b, int c, int d, std::uint32_t argb) {
  return m_ops.emplace_back(Op{kind, 255, canvas.Bounds(), a, b, c, d, argb, nullptr, nullptr, 0, 0, Rect{}, false});
}

// Returns an offset rather than a pointer because later calls may reallocate m_bytes.
std::uint32_t DisplayList::Store(const void* bytes, std::size_t size) {
  const std::size_t at = m_bytes.size();
  m_bytes.resize(at + size);
  if (size != 0) std::memcpy(m_bytes.data() + at, bytes, size);
  return static_cast<std::uint32_t>(at);
}

void DisplayList::AddClear(const Canvas& canvas, std::uint32_t argb) {
  // The alpha byte is forced to full, so clears whose colours differ only in alpha compare as the
  // same op.
  Op& op = Append(canvas, Kind::Clear, 0, 0, 0, 0, argb | 0xFF000000u);
  // A clear ignores the clip.
  op.bounds = Rect{0, 0, canvas.Width() - 1, canvas.Height() - 1};
}

void DisplayList::AddFill(const Canvas& canvas, int left, int top, int right, int bottom, std::uint32_t argb) {
  Append(canvas, Kind::Fill, left, top, right, bottom, argb);
}

void DisplayList::AddPicture(const Canvas& canvas, const Picture& picture, int x, int y, std::uint8_t alpha) {
  if (picture.lasting) {
    Op& op = Append(canvas, Kind::Picture, x, y, 0, 0, 0);
    op.alpha = alpha;
    // Only the address is kept, so the picture must outlive the list.
    op.picture = &picture;
    return;
  }
  if (canvas.Scaled()) {
    // Scaled, a pixel drawn depends on its source pixel's neighbours too:
    // the whole picture is kept.
    Op& op = Append(canvas, Kind::Picture, x, y, 0, 0, 0);
    op.alpha = alpha;
    op.data = static_cast<std::uint32_t>(m_pictures.size());
    m_pictures.push_back(picture);
    return;
  }
  // The part within the bounds, which is all that is drawn: each pixel
  // drawn depends on its own source pixel alone.
  const Rect part = BoxOf(x, y, picture.width, picture.height, canvas.Bounds());
  Picture copy;
  copy.width = part.right - part.left + 1;
  copy.height = part.bottom - part.top + 1;
  copy.pixels.reserve(static_cast<std::size_t>(copy.width) * static_cast<std::size_t>(copy.height));
  // Copies row by row from the visible part. With a picture 10 wide at x = -3 and bounds from 0 to
  // 4, the part is 0 to 4, so each row copies 5 pixels starting 3 in. Pictures that differ only
  // outside the bounds therefore compare equal.
  for (int row = part.top; row <= part.bottom; ++row) {
    const std::uint32_t* from = picture.pixels.data() +
                                static_cast<std::size_t>(row - y) * static_cast<std::size_t>(picture.width) +
                                static_cast<std::size_t>(part.left - x);
    copy.pixels.insert(copy.pixels.end(), from, from + copy.width);
  }
  Op& op = Append(canvas, Kind::Picture, part.left, part.top, 0, 0, 0);
  op.alpha = alpha;
  op.data = static_cast<std::uint32_t>(m_pictures.size());
  m_pictures.push_back(std::move(copy));
}

void DisplayList::AddMask(const Canvas& canvas, const std::uint8_t* coverage, int width, int height, int pitch, int x,
                          int y, std::uint32_t argb) {
  // The part within the bounds, as for a picture.
  const Rect part = BoxOf(x, y, width, height, canvas.Bounds());
  const int partWidth = part.right - part.left + 1;
  const int partHeight = part.bottom - part.top + 1;
  Op& op = Append(canvas, Kind::Mask, part.left, part.top, partWidth, partHeight, argb);
  // Taken before the rows are stored, so it is the offset of the first one. The rows are packed
  // without the source's pitch, which is why DrawOp passes the width as the pitch.
  op.data = static_cast<std::uint32_t>(m_bytes.size());
  op.size = static_cast<std::uint32_t>(static_cast<std::size_t>(partWidth) * static_cast<std::size_t>(partHeight));
  m_bytes.reserve(m_bytes.size() + op.size);
  for (int row = part.top; row <= part.bottom; ++row)
    Store(coverage + static_cast<std::ptrdiff_t>(row - y) * pitch + (part.left - x),
          static_cast<std::size_t>(partWidth));
}

// The string is kept whole even where the bounds cut it off; the recorded bounds limit it when
// drawn. The renderer is held by address and must outlive the list.
void DisplayList::AddText(const Canvas& canvas, TextRenderer& renderer, int x, int y, std::string_view text,
                          std::uint32_t argb, tavrel::unicode::TextKind textKind) {
  Op& op = Append(canvas, Kind::Text, x, y, static_cast<int>(textKind), 0, argb);
  op.renderer = &renderer;
  op.size = static_cast<std::uint32_t>(text.size());
  op.data = Store(text.data(), text.size());
}

// Offsets and picture indexes are left out of the comparison, since equal content may sit at
// different places in the two lists.
bool DisplayList::Same(const Op& mine, const DisplayList& other, const Op& theirs) const {
  if (mine.kind != theirs.kind || mine.a != theirs.a || mine.b != theirs.b || mine.c != theirs.c ||
      mine.d != theirs.d || mine.argb != theirs.argb || mine.alpha != theirs.alpha || !(mine.bounds == theirs.bounds) ||
      mine.renderer != theirs.renderer || mine.size != theirs.size)
    return false;
  switch (mine.kind) {
    case Kind::Picture: {
      // A lasting picture equals only itself by address. Against a copy the answer is false even
      // for identical pixels, which costs extra damage but misses no change.
      if (mine.picture != nullptr || theirs.picture != nullptr) return mine.picture == theirs.picture;
      const Picture& a = PictureOf(mine);
      const Picture& b = other.PictureOf(theirs);
      return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
    }
    case Kind::Mask:
    case Kind::Text:
      return mine.size == 0 ||
             std::memcmp(m_bytes.data() + mine.data, other.m_bytes.data() + theirs.data, mine.size) == 0;
    // Clear and Fill are fully described by the fields compared above.
    default: return true;
  }
}

bool DisplayList::operator==(const DisplayList& other) const {
  if (m_ops.size() != other.m_ops.size()) return false;
  for (std::size_t i = 0; i < m_ops.size(); ++i) {
    if (!Same(m_ops[i], other, other.m_ops[i])) return false;
  }
  return true;
}

// The result is cached on the first call, so later calls must use a canvas with the same mapping
// to device pixels.
const Rect& DisplayList::Box(const Op& op, Canvas& canvas) const {
  if (op.boxKnown) return op.box;
  switch (op.kind) {
    case Kind::Clear: op.box = canvas.ToDevice(op.bounds); break;
    case Kind::Fill:
      // A fill's edges are inclusive, hence the + 1. They are widened before subtracting so
      // extreme values cannot overflow, and a right edge left of the left edge gives an empty box.
      op.box = canvas.ToDevice(BoxOf(op.a, op.b, static_cast<long long>(op.c) - op.a + 1,
                                     static_cast<long long>(op.d) - op.b + 1, op.bounds));
      break;
    case Kind::Picture: {
      const Picture& picture = PictureOf(op);
      op.box = canvas.ToDevice(BoxOf(op.a, op.b, picture.width, picture.height, op.bounds));
      break;
    }
    case Kind::Mask: op.box = canvas.ToDevice(BoxOf(op.a, op.b, op.c, op.d, op.bounds)); break;
    case Kind::Text: {
      // The glyphs' own boxes, as the renderer would blit them.
      Rect ink;
      // A device clip left by an earlier op in Draw would cut the ink short, and the short box
      // would then be cached.
      canvas.ResetDeviceClip();
      canvas.SetInkBox(&ink);
      canvas.SetClip(op.bounds);
      op.renderer->DrawText(canvas, op.a, op.b,
                            std::string_view(reinterpret_cast<const char*>(m_bytes.data() + op.data), op.size), op.argb,
                            static_cast<tavrel::unicode::TextKind>(op.c));
      canvas.SetInkBox(nullptr);
      canvas.ResetClip();
      op.box = ink;
      break;
    }
  }
  op.boxKnown = true;
  return op.box;
}

void DisplayList::AddChanges(const DisplayList& before, const DisplayList& after, Canvas& canvas, Damage& damage) {
  const std::vector<Op>& old = before.m_ops;
  const std::vector<Op>& now = after.m_ops;
  std::size_t i = 0;
  std::size_t j = 0;
  // Operations matched in order, one of each list, are the same; every
  // other one is damage.
  while (i < old.size() && j < now.size()) {
    if (before.Same(old[i], after, now[j])) {
      ++i;
      ++j;
      continue;
    }
    // Searches the next 64 old ops for now[j]. With old A, B, C and new A, C, the search from B
    // finds C, so only B's box becomes damage.
    std::size_t k = i + 1;
    const std::size_t end = std::min(old.size(), i + 1 + kLookAhead);
    while (k < end && !before.Same(old[k], after, now[j])) ++k;
    if (k < end) {
      // old[i..k-1] are gone.
      for (; i < k; ++i) damage.Add(before.Box(old[i], canvas));
    } else {
      // The old op stays in place for the next round. With old A, B, C and new A, X, C, X is
      // damaged here, then B is skipped on the way to C, so both boxes are added.
      damage.Add(after.Box(now[j], canvas));
      ++j;
    }
  }
  // At most one of these loops runs: what is left in one list has no partner in the other.
  for (; i < old.size(); ++i) damage.Add(before.Box(old[i], canvas));
  for (; j < now.size(); ++j) damage.Add(after.Box(now[j], canvas));
}

void DisplayList::DrawOp(const Op& op, Canvas& canvas) const {
  switch (op.kind) {
    case Kind::Clear: {
      // Fills just the current bounds, which Draw has narrowed, so a clear stays within the part
      // being redrawn.
      const Rect b = canvas.Bounds();
      canvas.FillRect(b.left, b.top, b.right, b.bottom, op.argb);
      break;
    }
    case Kind::Fill: canvas.FillRect(op.a, op.b, op.c, op.d, op.argb); break;
    case Kind::Picture: canvas.DrawPicture(PictureOf(op), op.a, op.b, op.alpha); break;
    case Kind::Mask: canvas.BlendMask(m_bytes.data() + op.data, op.c, op.d, op.c, op.a, op.b, op.argb); break;
    case Kind::Text:
      op.renderer->DrawText(canvas, op.a, op.b,
                            std::string_view(reinterpret_cast<const char*>(m_bytes.data() + op.data), op.size), op.argb,
                            static_cast<tavrel::unicode::TextKind>(op.c));
      break;
  }
}

// Each part is drawn completely, in list order, before the next. Parts should not overlap, or a
// shared pixel would take the ops that reach it twice.
void DisplayList::Draw(Canvas& canvas, const std::vector<Rect>& parts) const {
  // A text drawn within a small part costs little more than the bounds test
  // of each glyph; its ink, which lets every part pass it by at once, costs
  // a look at each glyph within the text's bounds. Worth it for many parts.
  const bool measure = parts.size() > 2;
  const bool scaled = canvas.Scaled();
  for (const Rect& within : parts) {
    for (const Op& op : m_ops) {
      // The parts are device pixels, which on a scaled canvas a logical
      // clip cannot describe: the op keeps its own bounds, and the part
      // limits it as a device clip.
      const Rect clip = Intersection(scaled ? canvas.ToDevice(op.bounds) : op.bounds, within);
      if (clip.empty()) continue;
      // Must come before the clips are set, because measuring a text resets them. Boxes already
      // cached are used however few the parts.
      if ((measure || op.boxKnown) && Intersection(Box(op, canvas), clip).empty()) continue;
      if (scaled) {
        canvas.SetClip(op.bounds);
        canvas.SetDeviceClip(within);
      } else {
        canvas.SetClip(clip);
      }
      DrawOp(op, canvas);
    }
  }
  canvas.ResetClip();
  canvas.ResetDeviceClip();
}

}  // namespace kbt
