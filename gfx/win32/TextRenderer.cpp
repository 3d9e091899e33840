#include "gfx/TextRenderer.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/TextBackend.h"
#include "gfx/TextMarks.h"
#include "platform/win32.h"
#include "unicode/DrawnText.h"

// After the system's headers, which it needs.
#include <usp10.h>

namespace kbt {

namespace {

using tavrel::unicode::DrawnChar;
using tavrel::unicode::TextKind;

// The font index of a mark (gfx/TextMarks.h), which no font draws.
constexpr int kMarkFont = -1;
// What a mark is in the text handed to Uniscribe: the object replacement
// character, a neutral that moves nothing around it.
constexpr wchar_t kMarkStandIn = 0xFFFC;

// Past this many bytes of cached coverage the cache starts afresh, so that
// ever-changing texts (a frame rate) cannot grow it without bound.
constexpr std::size_t kMaxCachedBytes = std::size_t{8} << 20;
// A text is drawn at most this far along its line; the rest is cut.
constexpr int kMaxRunWidth = 8192;
// Fonts held at most (the primary face and its fallbacks), and characters
// whose font is remembered before that memory starts afresh.
constexpr std::size_t kMaxFonts = 32;
constexpr std::size_t kMaxCachedChars = std::size_t{1} << 16;

// One text rendered once: coverage rows of `width` bytes, placed `left`
// pixels right of the pen and `top` pixels below the top of the text box.
struct Rendering {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

// A stretch of one item of the text (one script, one embedding level) that
// one font draws, shaped: its glyphs left to right, as Uniscribe gives them
// for either direction.
struct Shaped {
  int font = 0;  // or kMarkFont: the mark drawn[mark] of the text
  std::size_t mark = 0;
  SCRIPT_ANALYSIS analysis{};
  BYTE level = 0;
  std::vector<WORD> glyphs;
  std::vector<int> advances;
  std::vector<GOFFSET> offsets;
  int advance = 0;
};

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character at wide[i] and how many code units it takes; an unpaired
// surrogate stands for itself.
char32_t CharAt(const std::wstring& wide, std::size_t i, int* units) {
  const wchar_t c = wide[i];
  if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
    *units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
  }
  *units = 1;
  return c;
}

// Characters drawn from the font of the character before them when it has
// them: marks and variation selectors belong to their base.
bool ClingsToPrevious(char32_t c) {
  if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  if (c > 0xFFFF) return false;
  const wchar_t unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) && (type & C3_NONSPACING) != 0;
}

// Whether the line runs right to left: its first strong character does
// (left to right when it has none).
bool StartsRightToLeft(const std::wstring& wide) {
  if (wide.size() > INT_MAX) return false;
  std::vector<WORD> types(wide.size());
  if (!GetStringTypeW(CT_CTYPE2, wide.data(), static_cast<int>(wide.size()), types.data())) return false;
  for (WORD type : types)
    if (type == C2_LEFTTORIGHT || type == C2_RIGHTTOLEFT) return type == C2_RIGHTTOLEFT;
  return false;
}

}  // namespace

// Shapes and orders with Uniscribe over GDI fonts, and picks the fonts
// itself: a character the primary face lacks comes from the first fallback
// face that has it, found with the font's own glyph map, so the fallback
// works with whatever faces are installed (the fallback of ScriptStringAnalyse,
// like DirectWrite's system fallback, names one fixed face per script, which a
// system may not have: under Wine neither finds a face for Japanese).
struct UniscribeTextBackend final : TextBackend {
  int pixelSize;
  int margin;  // room around a text's advance box for ink that reaches beyond it
  bool initTried = false;
  bool ready = false;
  HDC dc = nullptr;                     // holds the scratch bitmap and one of `fonts`
  std::vector<HFONT> fonts;             // fonts[0] is the primary face, the rest fallbacks
  std::vector<std::wstring> fontFaces;  // the face each of `fonts` turned out to be
  std::vector<SCRIPT_CACHE> caches;     // Uniscribe's cache of each of `fonts`
  HGDIOBJ previousFont = nullptr;
  int selected = -1;  // the index in `fonts` selected into dc
  bool candidatesListed = false;
  std::vector<std::wstring> candidates;      // faces still to try as fallbacks, in order
  std::unordered_map<char32_t, int> faceOf;  // character -> index in `fonts`
  HBITMAP scratch = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  std::uint32_t* scratchBits = nullptr;
  int scratchWidth = 0;
  int scratchHeight = 0;
  std::unordered_map<std::string, Rendering> renderings;
  std::size_t cachedBytes = 0;
  std::wstring wide;  // the text being rendered, in UTF-16
  // What is drawn of its characters (unicode/DrawnText.h), and for each unit
  // of `wide` the index in `drawn` of the mark it is, or -1.
  std::vector<DrawnChar> drawn;
  std::vector<int> markAt;
  std::unordered_map<std::uint64_t, MarkImage> marks;  // kind << 32 | value -> its picture

  explicit UniscribeTextBackend(int size)
      : pixelSize(size > 0 ? size : TextRenderer::kDefaultPixelSize), margin(pixelSize) {}

  ~UniscribeTextBackend() override {
    for (SCRIPT_CACHE& cache : caches) ScriptFreeCache(&cache);
    if (dc != nullptr) {
      if (previousFont != nullptr) SelectObject(dc, previousFont);
      if (previousBitmap != nullptr) SelectObject(dc, previousBitmap);
      DeleteDC(dc);
    }
    if (scratch != nullptr) DeleteObject(scratch);
    for (HFONT font : fonts) DeleteObject(font);
  }

  // `face` at our size, antialiased.
  void Style(LOGFONTW& face) const {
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
    Style(face);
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
    caches.push_back(nullptr);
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

  // Whether font `font` has a glyph of its own for `c`.
  bool Has(int font, char32_t c) {
    Select(font);
    if (c <= 0xFFFF) {
      const wchar_t unit = static_cast<wchar_t>(c);
      WORD glyph = 0xFFFF;
      return GetGlyphIndicesW(dc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
    }
    // Beyond the BMP the glyph map is read by shaping the character alone.
    const wchar_t pair[2] = {static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)),
                             static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    SCRIPT_ITEM items[3]{};
    int count = 0;
    if (FAILED(ScriptItemize(pair, 2, 2, nullptr, nullptr, items, &count)) || count < 1) return false;
    SCRIPT_CACHE& cache = caches[static_cast<std::size_t>(font)];
    SCRIPT_FONTPROPERTIES properties{};
    properties.cBytes = sizeof properties;
    if (FAILED(ScriptGetFontProperties(dc, &cache, &properties))) return false;
    WORD glyphs[4] = {};
    WORD clusters[2] = {};
    SCRIPT_VISATTR attributes[4] = {};
    int glyphCount = 0;
    return ScriptShape(dc, &cache, pair, 2, 4, &items[0].a, glyphs, clusters, attributes, &glyphCount) == S_OK &&
           glyphCount == 1 && glyphs[0] != properties.wgDefault;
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
                  L"Segoe UI Emoji",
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
  int FontFor(char32_t c) {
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
      Style(face);
      const int added = AddFont(face);
      if (added >= 0 && Has(added, c)) font = added;
    }
    if (faceOf.size() >= kMaxCachedChars) faceOf.clear();
    faceOf.emplace(c, font < 0 ? 0 : font);
    return font < 0 ? 0 : font;
  }

  // Shapes wide[start, start + length) of one item with `run.font` and
  // places its glyphs; false when Uniscribe cannot.
  bool ShapeRun(std::size_t start, int length, Shaped& run) {
    Select(run.font);
    SCRIPT_CACHE& cache = caches[static_cast<std::size_t>(run.font)];
    const wchar_t* chars = wide.data() + start;
    std::vector<WORD> clusters(static_cast<std::size_t>(length));
    std::vector<SCRIPT_VISATTR> attributes;
    int count = 0;
    HRESULT result = E_OUTOFMEMORY;
    // As Uniscribe advises: room for one and a half glyphs a character, more
    // when it asks for it.
    for (int room = length + length / 2 + 16; room <= 8 * length + 16; room *= 2) {
      run.glyphs.resize(static_cast<std::size_t>(room));
      attributes.resize(static_cast<std::size_t>(room));
      result = ScriptShape(dc, &cache, chars, length, room, &run.analysis, run.glyphs.data(), clusters.data(),
                           attributes.data(), &count);
      if (result == USP_E_SCRIPT_NOT_IN_FONT && run.analysis.eScript != SCRIPT_UNDEFINED) {
        // The font cannot shape the script: its glyphs as they are.
        run.analysis.eScript = SCRIPT_UNDEFINED;
        room /= 2;
        continue;
      }
      if (result != E_OUTOFMEMORY) break;
    }
    if (result != S_OK || count <= 0) return false;
    run.glyphs.resize(static_cast<std::size_t>(count));
    run.advances.resize(static_cast<std::size_t>(count));
    run.offsets.resize(static_cast<std::size_t>(count));
    ABC abc{};
    if (FAILED(ScriptPlace(dc, &cache, run.glyphs.data(), count, attributes.data(), &run.analysis, run.advances.data(),
                           run.offsets.data(), &abc)))
      return false;
    long long advance = 0;
    for (int a : run.advances) advance += a;
    run.advance = static_cast<int>(std::clamp<long long>(advance, 0, INT_MAX));
    return true;
  }

  // `wide` itemized by script and direction, each item cut where its font
  // changes, shaped, and put in visual order, left to right; the sum of the
  // advances.
  long long Layout(std::vector<Shaped>& line) {
    if (wide.size() > INT_MAX / 2) return 0;
    const int length = static_cast<int>(wide.size());
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    state.uBidiLevel = StartsRightToLeft(wide) ? 1 : 0;
    // An item holds at least one character; ScriptItemize writes one more.
    std::vector<SCRIPT_ITEM> items(static_cast<std::size_t>(length) + 2);
    int itemCount = 0;
    if (FAILED(ScriptItemize(wide.data(), length, length + 1, &control, &state, items.data(), &itemCount))) return 0;

    std::vector<Shaped> logical;
    for (int i = 0; i < itemCount; ++i) {
      const auto end = static_cast<std::size_t>(items[static_cast<std::size_t>(i) + 1].iCharPos);
      std::size_t pos = static_cast<std::size_t>(items[static_cast<std::size_t>(i)].iCharPos);
      int previous = -1;
      while (pos < end) {
        if (markAt[pos] >= 0) {
          Shaped run;
          run.font = kMarkFont;
          run.mark = static_cast<std::size_t>(markAt[pos]);
          run.level = static_cast<BYTE>(items[static_cast<std::size_t>(i)].a.s.uBidiLevel);
          run.advance = MarkOf(drawn[run.mark]).advance;
          logical.push_back(std::move(run));
          int units = 1;
          CharAt(wide, pos, &units);
          pos = std::min(end, pos + static_cast<std::size_t>(units));
          previous = -1;
          continue;
        }
        // The stretch from pos that one font draws.
        std::size_t stretchEnd = pos;
        int font = -1;
        while (stretchEnd < end && markAt[stretchEnd] < 0) {
          int units = 1;
          const char32_t c = CharAt(wide, stretchEnd, &units);
          int chosen;
          if (previous >= 0 && ClingsToPrevious(c) && Has(previous, c))
            chosen = previous;
          else
            chosen = FontFor(c);
          if (font >= 0 && chosen != font) break;
          font = chosen;
          previous = chosen;
          stretchEnd = std::min(end, stretchEnd + static_cast<std::size_t>(units));
        }
        Shaped run;
        run.font = font;
        run.analysis = items[static_cast<std::size_t>(i)].a;
        run.level = static_cast<BYTE>(run.analysis.s.uBidiLevel);
        if (ShapeRun(pos, static_cast<int>(stretchEnd - pos), run)) logical.push_back(std::move(run));
        pos = stretchEnd;
      }
    }
    if (logical.empty()) return 0;

    std::vector<BYTE> levels(logical.size());
    for (std::size_t i = 0; i < logical.size(); ++i) levels[i] = logical[i].level;
    std::vector<int> visualToLogical(logical.size());
    if (FAILED(ScriptLayout(static_cast<int>(logical.size()), levels.data(), visualToLogical.data(), nullptr)))
      std::iota(visualToLogical.begin(), visualToLogical.end(), 0);
    long long advance = 0;
    line.clear();
    for (int index : visualToLogical) {
      advance += logical[static_cast<std::size_t>(index)].advance;
      line.push_back(std::move(logical[static_cast<std::size_t>(index)]));
    }
    return advance;
  }

  // Draws the line white on black into the scratch bitmap's top-left width
  // by height pixels, the pen starting `margin` in: the ink's brightness is
  // its coverage.
  void Paint(std::vector<Shaped>& line, int width, int height) {
    RECT box{0, 0, width, height};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    long long pen = margin;
    for (Shaped& run : line) {
      if (pen >= width) break;
      if (run.font != kMarkFont) {
        Select(run.font);
        ScriptTextOut(dc, &caches[static_cast<std::size_t>(run.font)], static_cast<int>(pen), margin + ascender,
                      ETO_CLIPPED, &box, &run.analysis, nullptr, 0, run.glyphs.data(),
                      static_cast<int>(run.glyphs.size()), run.advances.data(), nullptr, run.offsets.data());
      }
      pen += run.advance;
    }
    GdiFlush();
    // The marks, into the bits GDI has finished with.
    pen = margin;
    for (const Shaped& run : line) {
      if (pen >= width) break;
      if (run.font == kMarkFont) PaintMark(MarkOf(drawn[run.mark]), static_cast<int>(pen), width, height);
      pen += run.advance;
    }
  }

  void PaintMark(const MarkImage& mark, int pen, int width, int height) {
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

  const MarkImage& MarkOf(const DrawnChar& mark) {
    const std::uint64_t key = static_cast<std::uint64_t>(mark.kind) << 32 | mark.value;
    auto found = marks.find(key);
    if (found != marks.end()) return found->second;
    return marks.emplace(key, MakeMark(mark, pixelSize, ascender, lineHeight)).first->second;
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
  // of each of its characters (a lone surrogate is drawn as its code
  // point); each unit of a mark is kMarkStandIn in `wide`, so that none
  // reorders the line.
  void Widen(std::string_view text, TextKind kind) {
    WidenUnits(text);
    drawn.clear();
    std::vector<std::size_t> startOf;
    for (std::size_t i = 0; i < wide.size();) {
      int units = 1;
      const char32_t c = CharAt(wide, i, &units);
      const bool lone = c >= 0xD800 && c <= 0xDFFF;
      drawn.push_back({c, lone ? DrawnChar::Kind::kCodePoint : tavrel::unicode::DrawnKindOf(c)});
      startOf.push_back(i);
      i += static_cast<std::size_t>(units);
    }
    startOf.push_back(wide.size());
    if (kind == TextKind::kPath) tavrel::unicode::MarkPathPartEnds(drawn);
    tavrel::unicode::MarkMixedScripts(drawn);
    markAt.assign(wide.size(), -1);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      if (drawn[k].kind == DrawnChar::Kind::kChar) continue;
      for (std::size_t u = startOf[k]; u < startOf[k + 1]; ++u) {
        markAt[u] = static_cast<int>(k);
        wide[u] = kMarkStandIn;
      }
    }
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

  // The inked box of the scratch bitmap's top-left width by height pixels
  // as the run's coverage, placed relative to the pen's start; no coverage
  // when nothing was inked.
  void Crop(int width, int height, Rendering& run) {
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

  Rendering Render(std::string_view text, TextKind kind) {
    Rendering run;
    Widen(text, kind);
    if (wide.empty()) return run;
    std::vector<Shaped> line;
    run.advance = static_cast<int>(std::min<long long>(Layout(line), INT_MAX));
    const int width = std::min(run.advance, kMaxRunWidth) + 2 * margin;
    const int height = lineHeight + 2 * margin;
    if (!EnsureScratch(width, height)) return run;
    Paint(line, width, height);
    Crop(width, height, run);
    return run;
  }

  // Cached by the text's kind and bytes.
  const Rendering& Lookup(std::string_view text, TextKind kind) {
    std::string key(1, static_cast<char>(kind));
    key.append(text);
    auto found = renderings.find(key);
    if (found != renderings.end()) return found->second;
    Rendering run = Render(text, kind);
    const std::size_t bytes = run.coverage.size() + key.size() + sizeof(Rendering);
    if (cachedBytes + bytes > kMaxCachedBytes) {
      renderings.clear();
      marks.clear();
      cachedBytes = 0;
    }
    cachedBytes += bytes;
    return renderings.emplace(std::move(key), std::move(run)).first->second;
  }

  void Draw(Canvas& canvas, const Rect& bounds, int x, int y, std::string_view text, std::uint32_t argb,
            TextKind kind) override {
    // A text off the frame is not even rendered.
    const long long reach = margin;
    if (static_cast<long long>(y) + lineHeight + reach < bounds.top ||
        static_cast<long long>(y) - reach > bounds.bottom || static_cast<long long>(x) - reach > bounds.right)
      return;

    const Rendering& run = Lookup(text, kind);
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

std::unique_ptr<TextBackend> TextBackend::Make(int pixelSize) {
  return std::make_unique<UniscribeTextBackend>(pixelSize);
}

}  // namespace kbt
