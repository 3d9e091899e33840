#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/Png.h"

// Reading the explorer's list from a capture of its window. Entry n (1-based)
// sits at (22, 17·n) relative to the list, 400 by 15, its icon 16 by 16 at
// (-16, -2) relative to the entry; `scroll` is the list's vertical position
// (0 or a negative multiple of 51).
namespace tavrel::test::explorer {

constexpr std::uint32_t kScreenColor = 0x966464;
constexpr std::uint32_t kHighlightColor = 0xc8c8c8;
constexpr int kPitch = 17;
constexpr int kEntryLeft = 22;
constexpr int kEntryWidth = 400;
// Right of every text in the fixtures, left of the entry's right edge: where
// only the highlight shows.
constexpr int kHighlightProbeX = 410;

// The y of entry n's top-left corner in the window.
constexpr int EntryTop(int n, int scroll = 0) { return kPitch * n + scroll; }

// The message line: a band across the bottom of the list area, from the
// window's left edge to the frame rate's left (x 730), its text starting at
// x 22. While it shows, the list is drawn only above it.
constexpr int kMessageTop = 578;
constexpr int kMessageRight = 730;

// Whether entry n's row (icon and text, x 6..422) holds anything but the
// screen colour.
bool RowHasInk(const Image& image, int n, int scroll = 0);
// The entries 1, 2, ... whose rows lie wholly inside the window, above row
// `bottom`, and hold ink, scanning as far as the window reaches.
std::vector<int> RowsWithInk(const Image& image, int scroll = 0, int bottom = 1 << 30);
// How far the dark ink of entry n's text reaches right of x 22, in pixels;
// 0 when there is none.
int TextInkWidth(const Image& image, int n, int scroll = 0);

// How many rows the dark ink of entry n's text spans, in an image of the
// window at `dpi` (device pixels: the entry's rows and columns there, a
// device pixel of margin around them); 0 when there is none.
int TextInkHeight(const Image& image, int n, int dpi = 96);

// The pixels of entry n's text, the entry's 400 by 15 from x 22, row by row.
std::vector<std::uint32_t> TextPixels(const Image& image, int n, int scroll = 0);

// How far the dark ink of the message line's text reaches right of x 22;
// 0 when there is none.
int MessageInkWidth(const Image& image);

enum class Icon { kNone, kFolder, kFile, kOther };
// Which picture is drawn in entry n's icon place.
Icon IconOf(const Image& image, int n, int scroll = 0);

// The highlight's opacity as one pixel of an entry's background shows it: 0
// for the screen colour, 1 for the full light grey, in between for a blend of
// the two; -1 for any other colour.
double HighlightOpacity(std::uint32_t pixel);
// Whether any entry's highlight shows: a pixel right of x 300 (where short
// texts end) in a blend of the light grey over the screen colour. Long texts
// and the message line there are ink, not highlight.
bool AnyHighlight(const Image& image);

// Whether the list area of `now` (x 0..429, below the path line at the top)
// is that of `home` moved up by `dy` pixels (0: unchanged).
bool ListMovedUp(const Image& home, const Image& now, int dy);

// Whether the two captures differ inside [x0, x1) x [y0, y1).
bool RegionDiffers(const Image& a, const Image& b, int x0, int y0, int x1, int y1);
// Whether [x0, x1) x [y0, y1) holds anything but the screen colour.
bool RegionHasInk(const Image& image, int x0, int y0, int x1, int y1);

}  // namespace tavrel::test::explorer
