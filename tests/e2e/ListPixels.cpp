/*
 * Turns a captured window image into facts about the list by testing single pixels against known
 * colours, so the end-to-end tests can judge what was drawn. Row positions come from EntryTop and
 * the scroll offset, and nothing is kept between calls. Two notions of ink are used: any pixel
 * that is not the screen colour, and the darker pixels that text leaves. Coordinates outside the
 * capture are skipped, clamped away or read as 0.
 */
#include "tests/e2e/ListPixels.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/Canvas.h"

namespace tavrel::test::explorer {
namespace {

constexpr int kRowLeft = kEntryLeft - 16;  // the icon's left edge
constexpr int kRowRight = kEntryLeft + kEntryWidth + 1;
// The path line at the window's top; the list area starts below it.
constexpr int kListAreaTop = 17;
constexpr int kListAreaRight = 430;

bool Inside(const Image& image, int x, int y) { return x >= 0 && y >= 0 && x < image.width && y < image.height; }

// The rows of entry n that only its own icon and text can reach: the icon
// starts 2 above the entry, a text keeps inside its 15 rows.
int BandTop(int n, int scroll) { return EntryTop(n, scroll) + 1; }
int BandBottom(int n, int scroll) { return EntryTop(n, scroll) + 13; }

// Text is drawn in half-black over the background: every channel darker.
bool IsDark(std::uint32_t pixel) {
  const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  // The screen colour itself meets all three limits, so it has to be excluded by name. The limits
  // still admit text over a full highlight: half-black over 0xc8c8c8 gives 0x646464.
  return pixel != kScreenColor && r <= 0x96 && g <= 0x64 && b <= 0x64;
}

}  // namespace

bool RowHasInk(const Image& image, int n, int scroll) {
  return RegionHasInk(image, kRowLeft, BandTop(n, scroll), kRowRight, BandBottom(n, scroll) + 1);
}

std::vector<int> RowsWithInk(const Image& image, int scroll, int bottom) {
  std::vector<int> rows;
  for (int n = 1;; ++n) {
    if (BandBottom(n, scroll) >= std::min(image.height, bottom)) break;
    // Scrolled by -51, entry 3's band starts at y 1 and is skipped, while entry 4's starts at 18
    // and counts.
    if (BandTop(n, scroll) < kListAreaTop) continue;
    if (RowHasInk(image, n, scroll)) rows.push_back(n);
  }
  return rows;
}

int TextInkWidth(const Image& image, int n, int scroll) {
  int width = 0;
  // Widening the band by one row each way covers the text's full 15 rows. Columns run one past the
  // entry, so ink spilling out at x 422 gives 401, more than kEntryWidth.
  for (int y = BandTop(n, scroll) - 1; y <= BandBottom(n, scroll) + 1; ++y)
    for (int x = kEntryLeft; x < kRowRight; ++x)
      if (Inside(image, x, y) && IsDark(image.At(x, y))) width = std::max(width, x - kEntryLeft + 1);
  return width;
}

int TextInkHeight(const Image& image, int n, int dpi) {
  const auto device = [dpi](int v) { return kbt::Canvas::DeviceEdge(v, dpi); };
  int top = -1, bottom = -1;
  for (int y = device(EntryTop(n)) - 1; y <= device(EntryTop(n) + 15); ++y)
    for (int x = device(kEntryLeft); x < device(kRowRight); ++x)
      if (Inside(image, x, y) && IsDark(image.At(x, y))) {
        if (top < 0) top = y;
        bottom = y;
        // One dark pixel settles a row. Blank rows between the first and last dark ones still
        // count towards the height.
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

std::vector<std::uint32_t> TextPixels(const Image& image, int n, int scroll) {
  std::vector<std::uint32_t> pixels;
  // Pixels outside the capture become 0, so the result has 6000 elements wherever the row lies.
  for (int y = EntryTop(n, scroll); y < EntryTop(n, scroll) + 15; ++y)
    for (int x = kEntryLeft; x < kEntryLeft + kEntryWidth; ++x)
      pixels.push_back(Inside(image, x, y) ? image.At(x, y) : 0);
  return pixels;
}

int MessageInkWidth(const Image& image) {
  int width = 0;
  for (int y = kMessageTop; y < image.height; ++y)
    for (int x = kEntryLeft; x < kMessageRight; ++x)
      if (Inside(image, x, y) && IsDark(image.At(x, y))) width = std::max(width, x - kEntryLeft + 1);
  return width;
}

Icon IconOf(const Image& image, int n, int scroll) {
  // The pictures' own colours: the folder's yellow body, the sheet's white.
  int folder = 0, file = 0, other = 0;
  for (int y = EntryTop(n, scroll); y < EntryTop(n, scroll) + 14; ++y) {
    for (int x = kRowLeft; x < kEntryLeft; ++x) {
      if (!Inside(image, x, y)) continue;
      const std::uint32_t pixel = image.At(x, y);
      if (pixel == 0xf2c84b) {
        ++folder;
      } else if (pixel == 0xffffff) {
        ++file;
      } else if (pixel != kScreenColor) {
        ++other;
      }
    }
  }
  if (folder == 0 && file == 0 && other == 0) return Icon::kNone;
  // Pixels of other colours, such as edges, do not prevent a match, but a single pixel of the
  // rival picture's colour does.
  if (folder >= 40 && file == 0) return Icon::kFolder;
  if (file >= 40 && folder == 0) return Icon::kFile;
  return Icon::kOther;
}

double HighlightOpacity(std::uint32_t pixel) {
  const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  const double a = (g - 0x64) / 100.0;  // green and blue run from 0x64 to 0xc8, red from 0x96
  // Red must agree with the opacity taken from green: 0xaf9696 gives 0.5, which predicts a red of
  // 175, exactly 0xaf. Text at 0x4b3232 gives -0.5 and is rejected.
  if (a < -0.01 || a > 1.01 || std::abs(b - g) > 2 || std::abs(r - (0x96 + 50.0 * a)) > 2.0) return -1;
  return std::clamp(a, 0.0, 1.0);
}

bool AnyHighlight(const Image& image) {
  for (int y = kListAreaTop; y < image.height; ++y)
    for (int x = 300; x < kRowRight; ++x)
      if (Inside(image, x, y) && HighlightOpacity(image.At(x, y)) > 0) return true;
  return false;
}

bool ListMovedUp(const Image& home, const Image& now, int dy) {
  if (home.width != now.width || home.height != now.height) return false;
  // With dy 51, row 17 of the new capture is compared with row 68 of the old. The bottom dy rows
  // have no counterpart and go unchecked, and dy must not be negative enough to reach above the
  // image.
  for (int y = kListAreaTop; y + dy < home.height; ++y)
    for (int x = 0; x < std::min(kListAreaRight, home.width); ++x)
      if (now.At(x, y) != home.At(x, y + dy)) return false;
  return true;
}

bool RegionDiffers(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  // Captures of different sizes count as different, whatever the region.
  if (a.width != b.width || a.height != b.height) return true;
  for (int y = std::max(y0, 0); y < std::min(y1, a.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, a.width); ++x)
      if (a.At(x, y) != b.At(x, y)) return true;
  return false;
}

bool RegionHasInk(const Image& image, int x0, int y0, int x1, int y1) {
  // Clamping leaves a region wholly outside the capture empty, which reads as no ink.
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x)
      if (image.At(x, y) != kScreenColor) return true;
  return false;
}

}  // namespace tavrel::test::explorer
