#include "gfx/TextRenderer.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/TextBackend.h"
#include "gfx/TextMarks.h"
#include "platform/win32.h"
#include "unicode/DrawnText.h"

namespace kbt {

namespace {

// Past this many bytes of cached coverage the cache starts afresh, so that
// ever-changing texts (a frame rate) cannot grow it without bound.
constexpr std::size_t kMaxCachedBytes = std::size_t{8} << 20;
// A text is drawn at most this far along its line; the rest is cut.
constexpr int kMaxRunWidth = 8192;
// Fonts held at most (the primary face and its fallbacks), and characters
// whose font is remembered before that memory starts afresh.
constexpr std::size_t kMaxFonts = 32;
constexpr std::size_t kMaxCachedChars = std::size_t{1} << 16;

using tavrel::unicode::DrawnChar;
using tavrel::unicode::TextKind;

// The font index of a mark (gfx/TextMarks.h), which no font draws.
constexpr int kMarkFont = -1;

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

}  // namespace

struct GdiTextBackend final : TextBackend {
  int pixelSize;
  int margin;  // room around a text's advance box for ink that reaches beyond it
  bool initTried = false;
  bool ready = false;
  HDC dc = nullptr;                     // holds the scratch bitmap and one of `fonts`
  std::vector<HFONT> fonts;             // fonts[0] is the primary face, the rest fallbacks
  std::vector<std::wstring> fontFaces;  // the face each of `fonts` turned out to be
  HGDIOBJ previousFont = nullptr;
  int selected = -1;  // the index in `fonts` selected into dc
  bool candidatesListed = false;
  std::vector<std::wstring> candidates;     // faces still to try as fallbacks, in order
  std::unordered_map<wchar_t, int> faceOf;  // character -> index in `fonts`
  HBITMAP scratch = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  std::uint32_t* scratchBits = nullptr;
  int scratchWidth = 0;
  int scratchHeight = 0;
  std::unordered_map<std::string, Run> runs;
  std::size_t cachedBytes = 0;
  std::wstring wide;  // the text being rendered, in UTF-16
  // What is drawn of each of its characters, and where each starts in `wide`.
  std::vector<DrawnChar> drawn;
  std::vector<std::size_t> unitOf;
  std::unordered_map<std::uint64_t, MarkImage> marks;  // kind << 32 | value -> its picture

  explicit GdiTextBackend(int size) : pixelSize(size > 0 ? size : TextRenderer::kDefaultPixelSize), margin(pixelSize) {}

  ~GdiTextBackend() override {
    if (dc != nullptr) {
      if (previousFont != nullptr) SelectObject(dc, previousFont);
      if (previousBitmap != nullptr) SelectObject(dc, previousBitmap);
      DeleteDC(dc);
    }
    if (scratch != nullptr) DeleteObject(scratch);
    for (HFONT font : fonts) DeleteObject(font);
  }

  // `face` at our size, antialiased.
  void Shape(LOGFONTW& face) const {
    face.lfHeight = -pixelSize;  // negative: the em height, as a pixel size is elsewhere
    face.lfWidth = 0;
    face.lfEscapement = 0;
    face.lfOrientation = 0;
    face.lfItalic = FALSE;
    face.lfUnderline = FALSE;
    face.lfStrikeOut = FALSE;
    face.lfQuality = ANTIALIASED_QUALITY;
  }

  // The face the system shows its messages in: the desktop's sans-serif face.
  LOGFONTW MessageFont() const {
    LOGFONTW face{};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      face = metrics.lfMessageFont;
    else
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    Shape(face);
    return face;
  }

  void Select(int index) {
    if (index == selected) return;
    HGDIOBJ old = SelectObject(dc, fonts[static_cast<std::size_t>(index)]);
    if (previousFont == nullptr) previousFont = old;
    selected = index;
  }

  // Adds a font for `face` unless the system gives a face already held
  // (it substitutes missing faces); its index, or -1.
  int AddFont(const LOGFONTW& face) {
    HFONT font = CreateFontIndirectW(&face);
    if (font == nullptr) return -1;
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t name[LF_FACESIZE] = {};
    const bool named = GetTextFaceW(dc, LF_FACESIZE, name) > 0;
    SelectObject(dc, old);
    if (!named) {
      DeleteObject(font);
      return -1;
    }
    for (const std::wstring& held : fontFaces)
      if (held == name) {
        DeleteObject(font);
        return -1;
      }
    fonts.push_back(font);
    fontFaces.emplace_back(name);
    return static_cast<int>(fonts.size()) - 1;
  }

  bool EnsureReady() override {
    if (initTried) return ready;
    initTried = true;
    dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr || AddFont(MessageFont()) != 0) return false;
    Select(0);
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics)) return false;
    ascender = metrics.tmAscent;
    lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    ready = true;
    return true;
  }

  bool Has(int font, wchar_t c) {
    Select(font);
    WORD glyph = 0xFFFF;
    return GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
  }

  // The faces to fall back on: the user-interface faces of the scripts
  // Windows ships, then every other scalable face installed.
  void ListCandidates() {
    candidatesListed = true;
    candidates = {L"Segoe UI",
                  L"Tahoma",
                  L"Meiryo UI",
                  L"Yu Gothic UI",
                  L"MS UI Gothic",
                  L"Microsoft YaHei UI",
                  L"Microsoft JhengHei UI",
                  L"Malgun Gothic",
                  L"Nirmala UI",
                  L"Segoe UI Symbol",
                  L"Arial Unicode MS"};
    std::vector<std::wstring> installed;
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        dc, &all,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM list) -> int {
          auto& names = *reinterpret_cast<std::vector<std::wstring>*>(list);
          // Vertical ("@") faces draw sideways.
          if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] != L'@') names.emplace_back(font->lfFaceName);
          return 1;
        },
        reinterpret_cast<LPARAM>(&installed), 0);
    // Faces that look like the primary one (sans-serif, proportional) first.
    const auto rank = [](const std::wstring& name) {
      const auto has = [&](const wchar_t* part) { return name.find(part) != std::wstring::npos; };
      if (has(L"Serif") || has(L"Mincho") || has(L"Mono") || has(L"Math") || has(L"Symbol")) return 2;
      return has(L"Sans") || has(L"Gothic") || has(L" UI") ? 0 : 1;
    };
    std::stable_sort(installed.begin(), installed.end(),
                     [&](const std::wstring& a, const std::wstring& b) { return rank(a) < rank(b); });
    candidates.insert(candidates.end(), installed.begin(), installed.end());
    std::reverse(candidates.begin(), candidates.end());  // taken from the back
  }

  // The font to draw `c` with: the primary face, or the first fallback that
  // has it; the primary face (its missing-glyph box) when none has.
  int FontFor(wchar_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) return 0;  // glyphs beyond the BMP come from the primary face
    const auto found = faceOf.find(c);
    if (found != faceOf.end()) return found->second;
    int font = -1;
    for (int i = 0; i < static_cast<int>(fonts.size()) && font < 0; ++i)
      if (Has(i, c)) font = i;
    if (font < 0 && !candidatesListed) ListCandidates();
    while (font < 0 && !candidates.empty() && fonts.size() < kMaxFonts) {
      LOGFONTW face{};
      const std::wstring name = std::move(candidates.back());
      candidates.pop_back();
      if (name.size() >= LF_FACESIZE) continue;
      name.copy(face.lfFaceName, name.size());
      face.lfCharSet = DEFAULT_CHARSET;
      Shape(face);
      const int added = AddFont(face);
      if (added >= 0 && Has(added, c)) font = added;
    }
    if (faceOf.size() >= kMaxCachedChars) faceOf.clear();
    faceOf.emplace(c, font < 0 ? 0 : font);
    return font < 0 ? 0 : font;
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
    scratchBits = static_cast<std::uint32_t*>(bits);
    scratchWidth = width;
    scratchHeight = height;
    return true;
  }

  // `text` in UTF-16 as the system's code page reads it, and what is drawn
  // of each of its characters (unicode/DrawnText.h): a lone surrogate too
  // is drawn as its code point.
  void Widen(std::string_view text, TextKind kind) {
    drawn.clear();
    unitOf.clear();
    WidenUnits(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
      char32_t c = wide[i];
      unitOf.push_back(i);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        ++i;
      }
      const bool lone = c >= 0xD800 && c <= 0xDFFF;
      drawn.push_back({c, lone ? DrawnChar::Kind::kCodePoint : tavrel::unicode::DrawnKindOf(c)});
    }
    unitOf.push_back(wide.size());
    if (kind == TextKind::kPath) tavrel::unicode::MarkPathPartEnds(drawn);
    tavrel::unicode::MarkMixedScripts(drawn);
  }

  void WidenUnits(std::string_view text) {
    wide.clear();
    if (text.empty() || text.size() > INT_MAX) return;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return;
    wide.resize(static_cast<std::size_t>(needed));
    const int got = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(std::max(got, 0)));
  }

  const MarkImage& MarkOf(const DrawnChar& mark) {
    const std::uint64_t key = static_cast<std::uint64_t>(mark.kind) << 32 | mark.value;
    auto found = marks.find(key);
    if (found != marks.end()) return found->second;
    return marks.emplace(key, MakeMark(mark, pixelSize, ascender, lineHeight)).first->second;
  }

  // The stretches of `wide` that one font draws: start, length, font; or
  // one mark, the character `mark` of `drawn`.
  struct Segment {
    std::size_t start;
    std::size_t length;
    int font;
    int advance;
    std::size_t mark = 0;
  };

  // `wide` cut into stretches of one font each, with their advances; the
  // sum of the advances.
  long long Segments(std::vector<Segment>& segments) {
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      const std::size_t start = unitOf[k], length = unitOf[k + 1] - unitOf[k];
      if (drawn[k].kind != DrawnChar::Kind::kChar) {
        segments.push_back(Segment{start, length, kMarkFont, MarkOf(drawn[k]).advance, k});
        continue;
      }
      for (std::size_t i = start; i < start + length; ++i) {
        const int font = FontFor(wide[i]);
        if (!segments.empty() && segments.back().font == font)
          ++segments.back().length;
        else
          segments.push_back(Segment{i, 1, font, 0});
      }
    }
    long long advance = 0;
    for (Segment& segment : segments) {
      if (segment.font == kMarkFont) {
        advance += segment.advance;
        continue;
      }
      Select(segment.font);
      SIZE extent{};
      if (GetTextExtentPoint32W(dc, wide.c_str() + segment.start, static_cast<int>(segment.length), &extent))
        segment.advance = extent.cx;
      advance += segment.advance;
    }
    return advance;
  }

  // Draws the segments white on black into the scratch bitmap's top-left
  // width by height pixels, the pen starting `margin` in: the ink's
  // brightness is its coverage.
  void Paint(const std::vector<Segment>& segments, int width, int height) {
    RECT box{0, 0, width, height};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    int pen = margin;
    for (const Segment& segment : segments) {
      if (pen >= width) break;
      if (segment.font != kMarkFont) {
        Select(segment.font);
        ExtTextOutW(dc, pen, margin + ascender, ETO_CLIPPED, &box, wide.c_str() + segment.start,
                    static_cast<UINT>(segment.length), nullptr);
      }
      pen += segment.advance;
    }
    GdiFlush();
    // The marks into the bits GDI has finished with.
    pen = margin;
    for (const Segment& segment : segments) {
      if (pen >= width) break;
      if (segment.font == kMarkFont) {
        const MarkImage& mark = MarkOf(drawn[segment.mark]);
        for (int y = 0; y < mark.height; ++y) {
          const int row = margin + ascender - mark.top + y;
          if (row < 0 || row >= height) continue;
          for (int x = 0; x < mark.width; ++x) {
            const int column = pen + mark.left + x;
            if (column >= 0 && column < width && mark.coverage[static_cast<std::size_t>(y) * mark.width + x] != 0)
              scratchBits[static_cast<std::ptrdiff_t>(row) * scratchWidth + column] = 0xFFFFFF;
          }
        }
      }
      pen += segment.advance;
    }
  }

  // The inked box of the scratch bitmap's top-left width by height pixels
  // as the run's coverage, placed relative to the pen's start; no coverage
  // when nothing was inked.
  void Crop(int width, int height, Run& run) {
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
    if (right < 0) return;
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
  }

  Run Render(std::string_view text, TextKind kind) {
    Run run;
    Widen(text, kind);
    if (wide.empty()) return run;
    std::vector<Segment> segments;
    run.advance = static_cast<int>(std::min<long long>(Segments(segments), INT_MAX));
    const int width = std::min(run.advance, kMaxRunWidth) + 2 * margin;
    const int height = lineHeight + 2 * margin;
    if (!EnsureScratch(width, height)) return run;
    Paint(segments, width, height);
    Crop(width, height, run);
    return run;
  }

  // Cached by the text's kind and bytes.
  const Run& Lookup(std::string_view text, TextKind kind) {
    std::string key(1, static_cast<char>(kind));
    key.append(text);
    auto found = runs.find(key);
    if (found != runs.end()) return found->second;
    Run run = Render(text, kind);
    const std::size_t bytes = run.coverage.size() + key.size() + sizeof(Run);
    if (cachedBytes + bytes > kMaxCachedBytes) {
      runs.clear();
      marks.clear();
      cachedBytes = 0;
    }
    cachedBytes += bytes;
    return runs.emplace(std::move(key), std::move(run)).first->second;
  }

  void Draw(Canvas& canvas, const Rect& bounds, int x, int y, std::string_view text, std::uint32_t argb,
            TextKind kind) override {
    // A text off the frame is not even rendered.
    const long long reach = margin;
    if (static_cast<long long>(y) + lineHeight + reach < bounds.top ||
        static_cast<long long>(y) - reach > bounds.bottom || static_cast<long long>(x) - reach > bounds.right)
      return;

    const Run& run = Lookup(text, kind);
    if (run.width == 0) return;
    const long long left = static_cast<long long>(x) + run.left;
    const long long top = static_cast<long long>(y) + run.top;
    if (left > bounds.right || left + run.width <= bounds.left || top > bounds.bottom || top + run.height <= bounds.top)
      return;
    canvas.BlendMask(run.coverage.data(), run.width, run.height, run.width, static_cast<int>(left),
                     static_cast<int>(top), argb);
  }

  int Measure(std::string_view text, TextKind kind) override { return Lookup(text, kind).advance; }
};

std::unique_ptr<TextBackend> TextBackend::Make(int pixelSize) { return std::make_unique<GdiTextBackend>(pixelSize); }

}  // namespace kbt
