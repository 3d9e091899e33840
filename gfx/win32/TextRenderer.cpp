#include "gfx/TextRenderer.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/Canvas.h"
#include "platform/win32.h"

namespace kbt {

namespace {

// Past this many bytes of cached coverage the cache starts afresh, so that
// ever-changing texts (a frame rate) cannot grow it without bound.
constexpr std::size_t kMaxCachedBytes = std::size_t{8} << 20;
// A text is drawn at most this far along its line; the rest is cut.
constexpr int kMaxRunWidth = 8192;

// One text rendered once: coverage rows of `width` bytes, placed `left`
// pixels right of the pen and `top` pixels below the top of the text box.
struct Run {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

struct TextRenderer::Impl {
  int pixelSize;
  int margin;  // room around a text's advance box for ink that reaches beyond it
  bool initTried = false;
  bool ready = false;
  HDC dc = nullptr;  // holds the font and the scratch bitmap
  HFONT font = nullptr;
  HGDIOBJ previousFont = nullptr;
  HBITMAP scratch = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  const std::uint32_t* scratchBits = nullptr;
  int scratchWidth = 0;
  int scratchHeight = 0;
  int ascender = 0;
  int lineHeight = 0;
  std::unordered_map<std::string, Run> runs;
  std::size_t cachedBytes = 0;
  std::wstring wide;  // the text being rendered, in UTF-16

  explicit Impl(int size) : pixelSize(size > 0 ? size : kDefaultPixelSize), margin(pixelSize) {}

  ~Impl() {
    if (dc != nullptr) {
      if (previousFont != nullptr) SelectObject(dc, previousFont);
      if (previousBitmap != nullptr) SelectObject(dc, previousBitmap);
      DeleteDC(dc);
    }
    if (scratch != nullptr) DeleteObject(scratch);
    if (font != nullptr) DeleteObject(font);
  }

  // The face the system shows its messages in (the desktop's sans-serif
  // face, with the system's own links to faces for other scripts), at our
  // size and antialiased.
  LOGFONTW MessageFont() const {
    LOGFONTW face{};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      face = metrics.lfMessageFont;
    else
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    face.lfHeight = -pixelSize;  // negative: the em height, as a pixel size is elsewhere
    face.lfWidth = 0;
    face.lfEscapement = 0;
    face.lfOrientation = 0;
    face.lfItalic = FALSE;
    face.lfUnderline = FALSE;
    face.lfStrikeOut = FALSE;
    face.lfQuality = ANTIALIASED_QUALITY;
    return face;
  }

  bool EnsureReady() {
    if (initTried) return ready;
    initTried = true;
    const LOGFONTW face = MessageFont();
    font = CreateFontIndirectW(&face);
    dc = CreateCompatibleDC(nullptr);
    if (font == nullptr || dc == nullptr) return false;
    previousFont = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    if (previousFont == nullptr || !GetTextMetricsW(dc, &metrics)) return false;
    ascender = metrics.tmAscent;
    lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ready = true;
    return true;
  }

  // Makes the scratch bitmap at least width by height; false when GDI refuses.
  bool EnsureScratch(int width, int height) {
    if (scratch != nullptr && width <= scratchWidth && height <= scratchHeight) return true;
    width = std::max(width, scratchWidth);
    height = std::max(height, scratchHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return false;
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (old == nullptr || old == HGDI_ERROR) {
      DeleteObject(bitmap);
      return false;
    }
    if (previousBitmap == nullptr) previousBitmap = old;
    if (scratch != nullptr) DeleteObject(scratch);
    scratch = bitmap;
    scratchBits = static_cast<const std::uint32_t*>(bits);
    scratchWidth = width;
    scratchHeight = height;
    return true;
  }

  // `text` in UTF-16 as the system's code page reads it, each control
  // character as U+FFFD so that every text stays on one line.
  void Widen(std::string_view text) {
    wide.clear();
    if (text.empty() || text.size() > INT_MAX) return;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return;
    wide.resize(static_cast<std::size_t>(needed));
    const int got = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(std::max(got, 0)));
    for (wchar_t& c : wide)
      if (IsControl(c)) c = 0xFFFD;
  }

  Run Render(std::string_view text) {
    Run run;
    Widen(text);
    if (wide.empty()) return run;
    const int length = static_cast<int>(wide.size());
    SIZE extent{};
    if (!GetTextExtentPoint32W(dc, wide.c_str(), length, &extent)) return run;
    run.advance = extent.cx;
    const int width = std::min<int>(extent.cx, kMaxRunWidth) + 2 * margin;
    const int height = lineHeight + 2 * margin;
    if (!EnsureScratch(width, height)) return run;

    // White on black: the ink's brightness is its coverage.
    RECT box{0, 0, width, height};
    ExtTextOutW(dc, margin, margin, ETO_OPAQUE | ETO_CLIPPED, &box, wide.c_str(), static_cast<UINT>(length),
                nullptr);
    GdiFlush();

    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* row = scratchBits + static_cast<std::ptrdiff_t>(y) * scratchWidth;
      for (int x = 0; x < width; ++x) {
        if ((row[x] & 0xFFFFFF) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right < 0) return run;
    run.left = left - margin;
    run.top = top - margin;
    run.width = right - left + 1;
    run.height = bottom - top + 1;
    run.coverage.resize(static_cast<std::size_t>(run.width) * static_cast<std::size_t>(run.height));
    for (int y = 0; y < run.height; ++y) {
      const std::uint32_t* row = scratchBits + static_cast<std::ptrdiff_t>(top + y) * scratchWidth + left;
      std::uint8_t* out = run.coverage.data() + static_cast<std::size_t>(y) * run.width;
      for (int x = 0; x < run.width; ++x) {
        // Grey ink has equal channels; should the system render coloured
        // (subpixel) ink anyway, their mean is the coverage.
        const std::uint32_t p = row[x];
        out[x] = static_cast<std::uint8_t>((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) + 1) / 3);
      }
    }
    return run;
  }

  const Run& Lookup(std::string_view text) {
    auto found = runs.find(std::string(text));
    if (found != runs.end()) return found->second;
    Run run = Render(text);
    const std::size_t bytes = run.coverage.size() + text.size() + sizeof(Run);
    if (cachedBytes + bytes > kMaxCachedBytes) {
      runs.clear();
      cachedBytes = 0;
    }
    cachedBytes += bytes;
    return runs.emplace(std::string(text), std::move(run)).first->second;
  }
};

TextRenderer& TextRenderer::Shared() {
  static TextRenderer renderer;
  return renderer;
}

TextRenderer::TextRenderer(int pixelSize) : m_impl(std::make_unique<Impl>(pixelSize)) {}

TextRenderer::~TextRenderer() = default;

bool TextRenderer::Ready() { return m_impl->EnsureReady(); }

int TextRenderer::Ascender() { return m_impl->EnsureReady() ? m_impl->ascender : 0; }

int TextRenderer::LineHeight() { return m_impl->EnsureReady() ? m_impl->lineHeight : 0; }

void TextRenderer::DrawText(Canvas& canvas, int x, int y, std::string_view text, std::uint32_t argb) {
  if ((argb >> 24) == 0 || text.empty() || !m_impl->EnsureReady()) return;
  const Rect bounds = canvas.Bounds();
  if (bounds.empty()) return;
  // A text off the frame is not even rendered.
  const long long margin = m_impl->margin;
  if (static_cast<long long>(y) + m_impl->lineHeight + margin < bounds.top ||
      static_cast<long long>(y) - margin > bounds.bottom || static_cast<long long>(x) - margin > bounds.right)
    return;

  const Run& run = m_impl->Lookup(text);
  if (run.width == 0) return;
  const long long left = static_cast<long long>(x) + run.left;
  const long long top = static_cast<long long>(y) + run.top;
  if (left > bounds.right || left + run.width <= bounds.left || top > bounds.bottom ||
      top + run.height <= bounds.top)
    return;
  canvas.BlendMask(run.coverage.data(), run.width, run.height, run.width, static_cast<int>(left),
                   static_cast<int>(top), argb);
}

int TextRenderer::MeasureText(std::string_view text) {
  if (text.empty() || !m_impl->EnsureReady()) return 0;
  return m_impl->Lookup(text).advance;
}

}  // namespace kbt
