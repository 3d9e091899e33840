/*
 * Builds the message line's text and draws it clipped at the sides. An entry that makes the line
 * too wide is converted to UTF-16, shortened by a binary search that measures each candidate, and
 * converted back. The width is read when the text is set, so the rectangle has to be set first.
 */
#include "app/MessageLine.h"

#include <climits>
#include <string>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/TextRenderer.h"
#include "platform/win32.h"

namespace {

// `text` in the program's narrow code page as UTF-16 units, and back.
std::vector<WCHAR> ToWide(std::string_view text) {
  // The length is passed explicitly, as a view need not end in a null; the result has no
  // terminator either.
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::vector<WCHAR> wide(static_cast<std::size_t>(size > 0 ? size : 0));
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string FromWide(const WCHAR* wide, std::size_t count) {
  // The conversion call fails on a length of zero, which comes up when every unit is dropped.
  if (count == 0) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), text.data(), size, nullptr, nullptr);
  return text;
}

bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The entry with its middle `drop` units (or one more, so that no character
// is split) replaced by "...".
std::string Elided(const std::vector<WCHAR>& wide, std::size_t drop) {
  // An odd remainder gives its extra unit to the head: 10 units with 3 dropped keep 4 and 3.
  std::size_t head = (wide.size() - drop) / 2 + (wide.size() - drop) % 2;
  std::size_t tail = wide.size() - drop - head;
  if (head > 0 && head < wide.size() && IsLowSurrogate(wide[head])) --head;
  if (tail > 0 && IsLowSurrogate(wide[wide.size() - tail])) --tail;
  return FromWide(wide.data(), head) + "..." + FromWide(wide.data() + wide.size() - tail, tail);
}

}  // namespace

void CMessageLine::OnDraw() {
  const tov::rect r = DrawRect();
  const kbt::ClipScope clip(FrameCanvas(), kbt::Rect{r.left, INT_MIN, r.right, INT_MAX});
  CPellamText2::OnDraw();
}

void CMessageLine::SetAbout(std::string_view entry, std::string_view reason) {
  const std::string tail = std::string(": ").append(reason);
  std::string line = std::string(entry) + tail;
  kbt::TextRenderer& renderer = kbt::TextRenderer::Shared();
  const tov::rect r = GetRect();
  const int width = r.right - r.left;
  if (width > 0 && renderer.MeasureText(line) > width) {
    // The fewest units dropped for the line to fit, all of them when none fits.
    const std::vector<WCHAR> wide = ToWide(entry);
    // Dropping `misses` units is known to be too wide; `fits` is the smallest drop found to fit,
    // or the whole entry untested. They close in until adjacent.
    std::size_t fits = wide.size(), misses = 0;
    while (misses + 1 < fits) {
      const std::size_t drop = misses + (fits - misses) / 2;
      (renderer.MeasureText(Elided(wide, drop) + tail) > width ? misses : fits) = drop;
    }
    line = Elided(wide, fits) + tail;
  }
  SetText(line.c_str());
}

std::string CMessageLine::ReadingText(std::size_t entries) {
  const std::string digits = std::to_string(entries);
  std::string count;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234 gets it at i = 1, giving
    // 1,234.
    if (i > 0 && (digits.size() - i) % 3 == 0) count += ',';
    count += digits[i];
  }
  return "Reading\xE2\x80\xA6 " + count + (entries == 1 ? " entry" : " entries");
}
