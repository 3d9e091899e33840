#include "gfx/TextRenderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/Utf8.h"

namespace kbt {

namespace {

// Past this many cached glyphs the cache starts afresh, so that names
// running through a large part of Unicode cannot grow it without bound.
constexpr std::size_t kMaxCachedGlyphs = std::size_t{1} << 16;

// One character's rendered glyph: coverage rows of `width` bytes, placed
// `left` pixels right of the pen and `top` pixels above the baseline.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Copies the rendered bitmap of `slot` into `glyph`; a pixel mode without
// coverage (colour bitmaps, say) leaves the glyph without ink.
void CopyBitmap(const FT_GlyphSlot slot, Glyph& glyph) {
  const FT_Bitmap& bitmap = slot->bitmap;
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if ((!gray && !mono) || bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) return;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
  // A negative pitch means the rows are stored bottom-up.
  const int pitch = bitmap.pitch;
  const unsigned char* firstRow = pitch >= 0 ? bitmap.buffer : bitmap.buffer - static_cast<std::ptrdiff_t>(pitch) * (glyph.height - 1);
  const unsigned levels = gray && bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
  for (int y = 0; y < glyph.height; ++y) {
    const unsigned char* src = firstRow + static_cast<std::ptrdiff_t>(pitch) * y;
    std::uint8_t* dst = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
    for (int x = 0; x < glyph.width; ++x) {
      if (mono)
        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else
        dst[x] = static_cast<std::uint8_t>(levels == 255 ? src[x] : (src[x] * 255u + levels / 2) / levels);
    }
  }
}

}  // namespace

struct TextRenderer::Impl {
  int pixelSize;
  bool initTried = false;
  bool ready = false;
  FcConfig* config = nullptr;
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;                     // faces[0] is the primary face
  std::map<std::pair<std::string, int>, int> opened;  // file and face index -> index in faces, -1 if unusable
  bool fallbacksSorted = false;
  FcFontSet* fallbacks = nullptr;  // fonts in fallback order, sorted at the first missing character
  std::unordered_map<char32_t, Glyph> glyphs;
  std::array<const Glyph*, 128> ascii{};  // shortcut into `glyphs`
  int ascender = 0;
  int lineHeight = 0;

  explicit Impl(int size) : pixelSize(size > 0 ? size : kDefaultPixelSize) {}

  ~Impl() {
    for (FT_Face face : faces) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
    if (fallbacks != nullptr) FcFontSetDestroy(fallbacks);
    if (config != nullptr) FcConfigDestroy(config);
  }

  FcPattern* SansSerifPattern() const {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
  }

  // The index in `faces` of the face at file/index of `font`, opening it at
  // our size the first time; -1 when it cannot be used.
  int OpenFace(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return -1;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    auto found = opened.find(key);
    if (found != opened.end()) return found->second;
    int result = -1;
    FT_Face face = nullptr;
    if (FT_New_Face(library, key.first.c_str(), index, &face) == 0) {
      // Bitmap-only faces (colour emoji) cannot be scaled to our size.
      if (FT_IS_SCALABLE(face) && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0) {
        faces.push_back(face);
        result = static_cast<int>(faces.size()) - 1;
      } else {
        FT_Done_Face(face);
      }
    }
    opened.emplace(std::move(key), result);
    return result;
  }

  bool EnsureReady() {
    if (initTried) return ready;
    initTried = true;
    config = FcInitLoadConfigAndFonts();
    if (config == nullptr || FT_Init_FreeType(&library) != 0) return false;
    FcPattern* pattern = SansSerifPattern();
    if (pattern == nullptr) return false;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    const int primary = OpenFace(match);
    FcPatternDestroy(match);
    if (primary != 0) return false;
    const FT_Size_Metrics& metrics = faces[0]->size->metrics;
    ascender = static_cast<int>((metrics.ascender + 63) >> 6);
    lineHeight = static_cast<int>((metrics.height + 63) >> 6);
    ready = true;
    return true;
  }

  // The face (index in `faces`) to draw `c` from, and its glyph index there;
  // the primary face's missing-glyph box when no face has `c`.
  std::pair<int, FT_UInt> FindGlyph(char32_t c) {
    if (FT_UInt index = FT_Get_Char_Index(faces[0], c); index != 0) return {0, index};
    if (!fallbacksSorted) {
      fallbacksSorted = true;
      if (FcPattern* pattern = SansSerifPattern()) {
        FcResult result = FcResultNoMatch;
        fallbacks = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
      }
    }
    if (fallbacks != nullptr) {
      for (int i = 0; i < fallbacks->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(fallbacks->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, c))
          continue;
        const int face = OpenFace(fallbacks->fonts[i]);
        if (face < 0) continue;
        if (FT_UInt index = FT_Get_Char_Index(faces[face], c); index != 0) return {face, index};
      }
    }
    return {0, 0};
  }

  const Glyph& Lookup(char32_t c) {
    if (c < ascii.size() && ascii[c] != nullptr) return *ascii[c];
    auto found = glyphs.find(c);
    if (found != glyphs.end()) return found->second;

    Glyph glyph;
    const auto [face, index] = FindGlyph(IsControl(c) ? kReplacementChar : c);
    FT_Face ftFace = faces[face];
    if (FT_Load_Glyph(ftFace, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER) == 0) {
      glyph.advance = static_cast<int>((ftFace->glyph->advance.x + 32) >> 6);
      CopyBitmap(ftFace->glyph, glyph);
    }
    if (glyphs.size() >= kMaxCachedGlyphs) {
      glyphs.clear();
      ascii.fill(nullptr);
    }
    // Nodes of an unordered_map stay put, so the shortcut stays valid.
    const Glyph& stored = glyphs.emplace(c, std::move(glyph)).first->second;
    if (c < ascii.size()) ascii[c] = &stored;
    return stored;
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

void TextRenderer::DrawText(Canvas& canvas, int x, int y, std::string_view utf8, std::uint32_t argb) {
  if ((argb >> 24) == 0 || utf8.empty() || !m_impl->EnsureReady()) return;
  const Rect bounds = canvas.Bounds();
  if (bounds.empty()) return;
  // Glyphs reach at most about one size beyond the text box, above or below.
  const long long margin = 2LL * m_impl->pixelSize;
  const long long baseline = static_cast<long long>(y) + m_impl->ascender;
  if (baseline + margin < bounds.top || baseline - margin > bounds.bottom) return;

  long long pen = x;
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  while (p < end && pen - margin <= bounds.right) {
    const Glyph& glyph = m_impl->Lookup(DecodeUtf8Next(p, end));
    const long long left = pen + glyph.left;
    if (glyph.width > 0 && left + glyph.width > bounds.left && left <= bounds.right)
      canvas.BlendMask(glyph.coverage.data(), glyph.width, glyph.height, glyph.width, static_cast<int>(left),
                       static_cast<int>(baseline - glyph.top), argb);
    pen += glyph.advance;
  }
}

int TextRenderer::MeasureText(std::string_view utf8) {
  if (!m_impl->EnsureReady()) return 0;
  long long width = 0;
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  while (p < end) width += m_impl->Lookup(DecodeUtf8Next(p, end)).advance;
  return static_cast<int>(std::min<long long>(width, INT_MAX));
}

}  // namespace kbt
