#include "gfx/TextRenderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/TextBackend.h"
#include "gfx/TextMarks.h"
#include "gfx/x11/PlainGlyphs.h"
#include "platform/ListedName.h"
#include "unicode/DrawnText.h"

namespace kbt {

namespace {

using tavrel::unicode::DrawnChar;
using tavrel::unicode::TextKind;

static_assert(tavrel::unicode::kListedBackslash == kTavrelListedBackslash);

// Past this many cached glyphs, or characters whose face is remembered, the
// caches start afresh, so that names running through a large part of
// Unicode cannot grow them without bound.
constexpr std::size_t kMaxCachedGlyphs = std::size_t{1} << 16;
constexpr std::size_t kMaxCachedFaceChoices = std::size_t{1} << 16;
// Laid-out texts are kept in two generations of about this many bytes each:
// a full generation becomes the older one and the oldest is dropped, so a
// stream of ever new texts (a frame rate) keeps the cache small while the
// texts drawn every frame stay in it.
constexpr std::size_t kLayoutGenerationBytes = std::size_t{128} << 10;
// The pairs of characters whose shaping is remembered are kept in a table of
// this many slots (a power of two), found by their hash and the slots after
// it; once half of them are taken, the table starts afresh.
constexpr int kPairSlotBits = 14;
constexpr std::size_t kPairSlots = std::size_t{1} << kPairSlotBits;

// Characters below this may be laid out without shaping their text
// (FreeTypeTextBackend::LayOutPlain): Latin, Greek, Cyrillic and the
// punctuation, digits and spaces they share, up to the ellipsis of an elided
// path and the narrow no-break space.
constexpr char32_t kPlainLimit = 0x2030;
// What is known of those characters is kept in blocks of this many.
constexpr char32_t kPlainBlock = 128;
// The scripts such a text may be in, one per text besides the common
// characters; kNotPlain marks a character that always needs shaping.
enum PlainScript : std::uint8_t { kCommonOnly, kLatin, kGreek, kCyrillic, kPlainScripts, kNotPlain = 0xFF };
// HarfBuzz's script of such a text: none when it has common characters only.
constexpr hb_script_t kPlainHbScripts[kPlainScripts] = {HB_SCRIPT_INVALID, HB_SCRIPT_LATIN, HB_SCRIPT_GREEK,
                                                        HB_SCRIPT_CYRILLIC};

// Sans-serif faces looked for by path when fontconfig gives none (no
// configuration, or one that lists no font): where Debian's fonts-dejavu-core
// and other distributions put DejaVu Sans, then Liberation Sans.
constexpr const char* kFallbackFaceFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

// The face index of a run of marks (gfx/TextMarks.h), which no face draws.
constexpr int kMarkFace = -1;
// What a mark is in the text handed to FriBidi and HarfBuzz: the object
// replacement character, a neutral that moves nothing around it.
constexpr char32_t kMarkStandIn = 0xFFFC;

// One rendered glyph of a face: coverage rows of `width` bytes, placed
// `left` pixels right of its position and `top` pixels above the baseline.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

// A glyph where a text puts it: `x` pixels right of the text's left edge,
// `y` pixels above its baseline.
struct Placement {
  const Glyph* glyph;
  int x;
  int y;
};

// A text shaped and put in visual order, left to right.
struct Layout {
  std::vector<Placement> glyphs;
  long long advance = 0;
};

// Lets the layout cache be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One stretch of a line that is shaped at once: the characters
// [start, start + length) share a face, a script and an embedding level.
struct Run {
  int start;
  int length;
  int face;
  hb_script_t script;
  FriBidiLevel level;
};

bool IsRealScript(hb_script_t script) {
  return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
}

// Marks, format characters and other characters that draw as nothing by
// themselves: one that no face has is not drawn as its code point's box.
bool InvisibleAlone(hb_unicode_funcs_t* unicode, char32_t c) {
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return true;
    default: return false;
  }
}

// Characters drawn from the face of the character before them when it has
// them: marks and variation selectors belong to their base.
bool ClingsToPrevious(hb_unicode_funcs_t* unicode, char32_t c) {
  if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
  }
}

// The visual order of `runs` (given in logical order) by their embedding
// levels: from the highest level down to level 1, every stretch of runs at
// that level or above is reversed, as FriBidi reorders a line.
std::vector<int> VisualOrder(const std::vector<Run>& runs) {
  std::vector<int> order(runs.size());
  std::iota(order.begin(), order.end(), 0);
  int highest = 0;
  for (const Run& run : runs) highest = std::max(highest, static_cast<int>(run.level));
  for (int level = highest; level > 0; --level) {
    for (std::size_t i = 0; i < order.size();) {
      if (runs[static_cast<std::size_t>(order[i])].level < level) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < order.size() && runs[static_cast<std::size_t>(order[end])].level >= level) ++end;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
  return order;
}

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
  const unsigned char* firstRow =
      pitch >= 0 ? bitmap.buffer : bitmap.buffer - static_cast<std::ptrdiff_t>(pitch) * (glyph.height - 1);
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

struct FreeTypeTextBackend final : TextBackend {
  int pixelSize;
  bool initTried = false;
  bool ready = false;
  FcConfig* config = nullptr;
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;                         // faces[0] is the primary face
  std::vector<hb_font_t*> shapers;                    // the shaping font of each of `faces`
  std::map<std::pair<std::string, int>, int> opened;  // file and face index -> index in faces, -1 if unusable
  bool fallbacksSorted = false;
  FcFontSet* fallbacks = nullptr;  // fonts in fallback order, sorted at the first missing character
  hb_buffer_t* buffer = nullptr;
  hb_unicode_funcs_t* unicode = nullptr;
  std::unordered_map<char32_t, int> faceOf;         // character -> index in `faces`, -1 if none has it
  std::unordered_map<std::uint64_t, Glyph> glyphs;  // face index << 32 | glyph index -> glyph
  struct Mark {
    Glyph glyph;
    int advance;
  };
  std::unordered_map<std::uint64_t, Mark> marks;  // kind << 32 | value -> its picture
  using Layouts = std::unordered_map<std::string, Layout, TextHash, std::equal_to<>>;
  // The two generations of laid-out texts of each TextKind, and what the
  // recent ones hold, roughly.
  struct Cache {
    Layouts recent, older;
    std::size_t recentBytes = 0;
  };
  Cache caches[2];

  // What a text of plain glyphs (gfx/x11/PlainGlyphs.h) needs, for each of
  // the scripts it may be in: the position of each character's glyph shaped
  // alone, and what shaping it beside another adds to each glyph of the pair.
  struct PlainChar {
    const Glyph* glyph = nullptr;  // nullptr: not looked at yet
    bool plain = false;
    hb_codepoint_t index = 0;
    hb_position_t advance = 0, xOffset = 0, yOffset = 0;
  };
  struct PairShift {
    bool plain = false;
    hb_position_t first[3], second[3];  // x advance, x offset, y offset
  };
  struct PlainPlan {
    bool made = false;
    std::unique_ptr<PlainGlyphs> glyphs;
    // In blocks of kPlainBlock characters, made as they are met.
    std::vector<std::unique_ptr<PlainChar[]>> chars;
  };
  std::vector<std::uint8_t> plainScript;  // of each character below kPlainLimit
  PlainPlan plainPlans[kPlainScripts];
  struct PairSlot {
    std::uint32_t key = 0;  // 0: free, else 1 + (script << 28 | first << 14 | second)
    PairShift shift;
  };
  std::vector<PairSlot> pairs;  // kPairSlots, made at the first use
  std::size_t pairsTaken = 0;

  // Scratch space of the text being laid out.
  std::vector<DrawnChar> drawn;
  std::u32string chars;
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiBracketType> brackets;
  std::vector<FriBidiLevel> levels;
  std::vector<Run> runs;
  std::vector<const PlainChar*> plainChars;

  explicit FreeTypeTextBackend(int size) : pixelSize(size > 0 ? size : TextRenderer::kDefaultPixelSize) {}

  ~FreeTypeTextBackend() override {
    if (buffer != nullptr) hb_buffer_destroy(buffer);
    for (hb_font_t* font : shapers) hb_font_destroy(font);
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
    return OpenFaceFile(reinterpret_cast<const char*>(file), index);
  }

  int OpenFaceFile(const char* file, int index) {
    auto key = std::make_pair(std::string(file), index);
    auto found = opened.find(key);
    if (found != opened.end()) return found->second;
    int result = -1;
    FT_Face face = nullptr;
    if (FT_New_Face(library, key.first.c_str(), index, &face) == 0) {
      // Bitmap-only faces (colour emoji) cannot be scaled to our size.
      hb_font_t* shaper = nullptr;
      if (FT_IS_SCALABLE(face) && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0 &&
          (shaper = hb_ft_font_create_referenced(face)) != nullptr) {
        // Hinted advances, as the glyphs are drawn hinted.
        hb_ft_font_set_load_flags(shaper, FT_LOAD_DEFAULT);
        faces.push_back(face);
        shapers.push_back(shaper);
        result = static_cast<int>(faces.size()) - 1;
      } else {
        FT_Done_Face(face);
      }
    }
    opened.emplace(std::move(key), result);
    return result;
  }

  bool EnsureReady() override {
    if (initTried) return ready;
    initTried = true;
    if (FT_Init_FreeType(&library) != 0) return false;
    buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(buffer)) return false;
    unicode = hb_unicode_funcs_get_default();
    config = FcInitLoadConfigAndFonts();
    int primary = -1;
    if (config != nullptr) {
      if (FcPattern* pattern = SansSerifPattern()) {
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (match != nullptr) {
          primary = OpenFace(match);
          FcPatternDestroy(match);
        }
      }
    }
    if (primary != 0) {
      // Said once per renderer, on the one line, whatever follows.
      const char* found = nullptr;
      for (const char* file : kFallbackFaceFiles)
        if ((primary = OpenFaceFile(file, 0)) == 0) {
          found = file;
          break;
        }
      if (found != nullptr)
        std::fprintf(stderr, "kbt: fontconfig gives no usable font; text is drawn with %s\n", found);
      else
        std::fputs("kbt: no usable font (fontconfig gives none, and none is at the usual paths); text is not drawn\n",
                   stderr);
      std::fflush(stderr);
      if (primary != 0) return false;
    }
    const FT_Size_Metrics& metrics = faces[0]->size->metrics;
    ascender = static_cast<int>((metrics.ascender + 63) >> 6);
    lineHeight = static_cast<int>((metrics.height + 63) >> 6);
    ready = true;
    return true;
  }

  // The face (index in `faces`) that has `c`: the primary face, else the
  // first fallback face that does; -1 when none has it.
  int FaceFor(char32_t c) {
    if (FT_Get_Char_Index(faces[0], c) != 0) return 0;
    if (auto found = faceOf.find(c); found != faceOf.end()) return found->second;
    if (!fallbacksSorted && config != nullptr) {
      fallbacksSorted = true;
      if (FcPattern* pattern = SansSerifPattern()) {
        FcResult result = FcResultNoMatch;
        fallbacks = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
      }
    }
    int chosen = -1;
    if (fallbacks != nullptr) {
      for (int i = 0; i < fallbacks->nfont && chosen < 0; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(fallbacks->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, c))
          continue;
        const int face = OpenFace(fallbacks->fonts[i]);
        if (face >= 0 && FT_Get_Char_Index(faces[face], c) != 0) chosen = face;
      }
    }
    if (faceOf.size() >= kMaxCachedFaceChoices) faceOf.clear();
    faceOf.emplace(c, chosen);
    return chosen;
  }

  const Glyph& GlyphOf(int face, FT_UInt index) {
    const std::uint64_t key = static_cast<std::uint64_t>(face) << 32 | index;
    auto found = glyphs.find(key);
    if (found != glyphs.end()) return found->second;
    Glyph glyph;
    FT_Face ftFace = faces[static_cast<std::size_t>(face)];
    if (FT_Load_Glyph(ftFace, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER) == 0) CopyBitmap(ftFace->glyph, glyph);
    // Nodes of an unordered_map stay put, so layouts may point at them.
    return glyphs.emplace(key, std::move(glyph)).first->second;
  }

  // The picture of a mark, made the first time.
  const Mark& MarkOf(const DrawnChar& mark) {
    const std::uint64_t key = static_cast<std::uint64_t>(mark.kind) << 32 | mark.value;
    auto found = marks.find(key);
    if (found != marks.end()) return found->second;
    MarkImage image = MakeMark(mark, pixelSize, ascender, lineHeight);
    Mark made{{image.left, image.top, image.width, image.height, std::move(image.coverage)}, image.advance};
    return marks.emplace(key, std::move(made)).first->second;
  }

  // `text` decoded into `drawn` (unicode/DrawnText.h) and `chars`, where a
  // mark is kMarkStandIn.
  void Decode(std::string_view text, TextKind kind) {
    tavrel::unicode::DrawnForm(text, kind, drawn);
    chars.clear();
    for (const DrawnChar& item : drawn)
      chars.push_back(item.kind == DrawnChar::Kind::kChar ? item.value : kMarkStandIn);
  }

  // The embedding level of each of `chars`; the paragraph's direction is
  // that of its first strong character, left to right when it has none.
  void ResolveLevels() {
    const auto length = static_cast<FriBidiStrIndex>(chars.size());
    const auto* text = reinterpret_cast<const FriBidiChar*>(chars.data());
    types.resize(chars.size());
    brackets.resize(chars.size());
    levels.assign(chars.size(), 0);
    fribidi_get_bidi_types(text, length, types.data());
    fribidi_get_bracket_types(text, length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0 ||
        fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), length, 0, direction, levels.data(), nullptr,
                             nullptr) == 0)
      levels.assign(chars.size(), 0);  // out of memory: left to right
  }

  // `chars` cut into runs, in logical order.
  void Itemize() {
    runs.clear();
    int previousFace = -1;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // A mark that makes one character with the one before it: the text
      // is not composed there, and draws unlike the composed one.
      hb_codepoint_t composed = 0;
      if (i > 0 && drawn[i].kind == DrawnChar::Kind::kChar && drawn[i - 1].kind == DrawnChar::Kind::kChar &&
          hb_unicode_compose(unicode, chars[i - 1], chars[i], &composed)) {
        drawn[i].kind = DrawnChar::Kind::kCodePoint;
        chars[i] = kMarkStandIn;
      }
      const char32_t c = chars[i];
      int face;
      if (drawn[i].kind != DrawnChar::Kind::kChar)
        face = kMarkFace;
      else if (i > 0 && previousFace >= 0 && ClingsToPrevious(unicode, c) &&
               FT_Get_Char_Index(faces[static_cast<std::size_t>(previousFace)], c) != 0)
        face = previousFace;
      else if ((face = FaceFor(c)) < 0) {
        // No face has it: its code point's box, unlike any other
        // character's, or the primary face's nothing for a mark.
        face = InvisibleAlone(unicode, c) ? 0 : kMarkFace;
        if (face == kMarkFace) drawn[i].kind = DrawnChar::Kind::kCodePoint;
      }
      previousFace = face;
      const hb_script_t script = hb_unicode_script(unicode, c);
      if (!runs.empty()) {
        Run& last = runs.back();
        if (last.face == face && last.level == levels[i] &&
            (!IsRealScript(script) || !IsRealScript(last.script) || script == last.script)) {
          ++last.length;
          if (!IsRealScript(last.script)) last.script = script;
          continue;
        }
      }
      runs.push_back({static_cast<int>(i), 1, face, script, levels[i]});
    }
  }

  Layout Shape() {
    Layout layout;
    long long pen = 0;  // 26.6 fixed point
    for (int index : VisualOrder(runs)) {
      const Run& run = runs[static_cast<std::size_t>(index)];
      if (run.face == kMarkFace) {
        for (int k = 0; k < run.length; ++k) {
          const int i = (run.level & 1) ? run.start + run.length - 1 - k : run.start + k;
          const Mark& mark = MarkOf(drawn[static_cast<std::size_t>(i)]);
          layout.glyphs.push_back({&mark.glyph, static_cast<int>(std::min<long long>((pen + 32) >> 6, INT_MAX)), 0});
          pen += static_cast<long long>(mark.advance) << 6;
        }
        continue;
      }
      hb_buffer_clear_contents(buffer);
      // The whole text goes in as context, so letters join across runs.
      hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(chars.data()), static_cast<int>(chars.size()),
                          static_cast<unsigned>(run.start), run.length);
      hb_buffer_set_direction(buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      if (IsRealScript(run.script)) hb_buffer_set_script(buffer, run.script);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(shapers[static_cast<std::size_t>(run.face)], buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
      for (unsigned g = 0; g < count; ++g) {
        const Glyph& glyph = GlyphOf(run.face, infos[g].codepoint);
        const long long x = (pen + positions[g].x_offset + 32) >> 6;
        const long long y = (static_cast<long long>(positions[g].y_offset) + 32) >> 6;
        if (glyph.width > 0)
          layout.glyphs.push_back(
              {&glyph, static_cast<int>(std::clamp<long long>(x, INT_MIN, INT_MAX)), static_cast<int>(y)});
        pen += positions[g].x_advance;
      }
    }
    layout.advance = std::max<long long>((pen + 32) >> 6, 0);
    return layout;
  }

  // The script of each character below kPlainLimit that a plain text may
  // hold: the primary face has it, it draws by itself (no mark, format or
  // control character, so no character composes with it either: the second
  // character of every canonical composition is a mark or a Hangul jamo) and
  // it is left to right or neutral (L, EN, ES, ET, CS, ON, WS), so that a
  // line of them resolves to level 0 throughout. Made at the first use.
  void MakePlainScripts() {
    plainScript.assign(kPlainLimit, kNotPlain);
    for (char32_t c = 0x20; c < kPlainLimit; ++c) {
      switch (hb_unicode_general_category(unicode, c)) {
        case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
        case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:
        case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR: continue;
        default: break;
      }
      switch (fribidi_get_bidi_type(c)) {
        case FRIBIDI_TYPE_LTR:
        case FRIBIDI_TYPE_EN:
        case FRIBIDI_TYPE_ES:
        case FRIBIDI_TYPE_ET:
        case FRIBIDI_TYPE_CS:
        case FRIBIDI_TYPE_ON:
        case FRIBIDI_TYPE_WS: break;
        default: continue;
      }
      if (FT_Get_Char_Index(faces[0], c) == 0) continue;
      switch (hb_unicode_script(unicode, c)) {
        case HB_SCRIPT_COMMON: plainScript[c] = kCommonOnly; break;
        case HB_SCRIPT_LATIN: plainScript[c] = kLatin; break;
        case HB_SCRIPT_GREEK: plainScript[c] = kGreek; break;
        case HB_SCRIPT_CYRILLIC: plainScript[c] = kCyrillic; break;
        default: break;
      }
    }
  }

  // Shapes `count` characters alone as a run of `script` is shaped in
  // Shape(): the primary face, left to right, the script set unless the text
  // has common characters only. Their glyphs' positions go to `out` (x
  // advance, x offset, y offset each); false unless each character gave its
  // own nominal glyph.
  bool ShapeAlone(int script, const char32_t* text, int count, hb_position_t (*out)[3]) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text), count, 0, count);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    if (script != kCommonOnly) hb_buffer_set_script(buffer, kPlainHbScripts[script]);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(shapers[0], buffer, nullptr, 0);
    unsigned length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    if (length != static_cast<unsigned>(count)) return false;
    for (int i = 0; i < count; ++i) {
      if (infos[i].codepoint != FT_Get_Char_Index(faces[0], text[i])) return false;
      out[i][0] = positions[i].x_advance;
      out[i][1] = positions[i].x_offset;
      out[i][2] = positions[i].y_offset;
    }
    return true;
  }

  // The plain glyphs of the primary face for texts of `script`, found at the
  // first use with the plan HarfBuzz shapes such a text with.
  PlainPlan& PlanOf(int script) {
    PlainPlan& plan = plainPlans[script];
    if (plan.made) return plan;
    plan.made = true;
    // As hb_buffer_guess_segment_properties() makes them for such a run.
    const hb_segment_properties_t properties{HB_DIRECTION_LTR, kPlainHbScripts[script], hb_language_get_default(),
                                             nullptr, nullptr};
    hb_face_t* face = hb_font_get_face(shapers[0]);
    unsigned coordCount = 0;
    const int* coords = hb_font_get_var_coords_normalized(shapers[0], &coordCount);
    hb_shape_plan_t* shapePlan =
        hb_shape_plan_create_cached2(face, &properties, nullptr, 0, coords, coordCount, nullptr);
    hb_set_t* candidates = hb_set_create();
    for (char32_t c = 0; c < kPlainLimit; ++c)
      if (plainScript[c] == kCommonOnly || plainScript[c] == script)
        hb_set_add(candidates, FT_Get_Char_Index(faces[0], c));
    plan.glyphs = std::make_unique<PlainGlyphs>(face, shapePlan, candidates);
    hb_set_destroy(candidates);
    hb_shape_plan_destroy(shapePlan);
    return plan;
  }

  // `c` of a plain text of `script`, shaped alone the first time; nullptr
  // when its glyph is not plain.
  const PlainChar* PlainCharOf(int script, char32_t c) {
    PlainPlan& plan = PlanOf(script);
    if (plan.chars.empty()) plan.chars.resize((kPlainLimit + kPlainBlock - 1) / kPlainBlock);
    std::unique_ptr<PlainChar[]>& block = plan.chars[c / kPlainBlock];
    if (block == nullptr) block = std::make_unique<PlainChar[]>(kPlainBlock);
    PlainChar& known = block[c % kPlainBlock];
    if (known.glyph == nullptr) {
      known.index = FT_Get_Char_Index(faces[0], c);
      hb_position_t position[1][3];
      known.plain = plan.glyphs->Has(known.index) && ShapeAlone(script, &c, 1, position);
      if (known.plain) {
        known.advance = position[0][0];
        known.xOffset = position[0][1];
        known.yOffset = position[0][2];
      }
      known.glyph = &GlyphOf(0, known.index);
    }
    return known.plain ? &known : nullptr;
  }

  // What shaping `first` and `second` side by side adds to each, beyond
  // their positions alone.
  const PairShift& PairOf(int script, const PlainChar& a, char32_t first, const PlainChar& b, char32_t second) {
    static_assert(kPlainLimit <= (1u << 14) && kPlainScripts <= 8);
    const std::uint32_t key = 1 + (static_cast<std::uint32_t>(script) << 28 | first << 14 | second);
    if (pairs.empty()) pairs.resize(kPairSlots);
    const auto slotOf = [&] {
      std::size_t at = static_cast<std::size_t>((key * std::uint64_t{0x9E3779B97F4A7C15u}) >> (64 - kPairSlotBits));
      while (pairs[at].key != 0 && pairs[at].key != key) at = (at + 1) & (kPairSlots - 1);
      return at;
    };
    std::size_t at = slotOf();
    if (pairs[at].key == key) return pairs[at].shift;
    if (pairsTaken >= kPairSlots / 2) {
      pairs.assign(kPairSlots, PairSlot());
      pairsTaken = 0;
      at = slotOf();
    }
    PairShift shift;
    const char32_t text[2] = {first, second};
    hb_position_t positions[2][3];
    shift.plain = plainPlans[script].glyphs->MayFollow(a.index, b.index) && ShapeAlone(script, text, 2, positions);
    if (shift.plain) {
      const hb_position_t alone[2][3] = {{a.advance, a.xOffset, a.yOffset}, {b.advance, b.xOffset, b.yOffset}};
      for (int k = 0; k < 3; ++k) {
        shift.first[k] = positions[0][k] - alone[0][k];
        shift.second[k] = positions[1][k] - alone[1][k];
      }
    }
    ++pairsTaken;
    pairs[at] = {key, shift};
    return pairs[at].shift;
  }

  // `chars` laid out without shaping the text when all of it is plain
  // (gfx/x11/PlainGlyphs.h): characters below kPlainLimit of one script
  // besides common ones, none drawn as a mark, each with a plain glyph. Such
  // a text is one run at level 0 of the primary face, which HarfBuzz shapes
  // glyph for character, each glyph where it is alone plus what the pairs it
  // is part of add: the same layout as Shape(), worked out from the shaping
  // of each character and each pair, which are remembered. False when the
  // text needs shaping (`layout` is then left empty).
  bool LayOutPlain(Layout& layout) {
    if (plainScript.empty()) MakePlainScripts();
    int script = kCommonOnly;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const char32_t c = chars[i];
      if (drawn[i].kind != DrawnChar::Kind::kChar || c >= kPlainLimit) return false;
      const std::uint8_t own = plainScript[c];
      if (own == kNotPlain || (own != kCommonOnly && script != kCommonOnly && own != script)) return false;
      if (own != kCommonOnly) script = own;
    }
    plainChars.clear();
    for (char32_t c : chars) {
      const PlainChar* known = PlainCharOf(script, c);
      if (known == nullptr) return false;
      plainChars.push_back(known);
    }
    long long pen = 0;                     // 26.6 fixed point, as in Shape()
    hb_position_t carried[3] = {0, 0, 0};  // what the pair with the glyph before adds
    layout.glyphs.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const PlainChar& current = *plainChars[i];
      hb_position_t position[3] = {current.advance + carried[0], current.xOffset + carried[1],
                                   current.yOffset + carried[2]};
      if (i + 1 < chars.size()) {
        const PairShift& shift = PairOf(script, current, chars[i], *plainChars[i + 1], chars[i + 1]);
        if (!shift.plain) {
          layout = Layout();
          return false;
        }
        for (int k = 0; k < 3; ++k) {
          position[k] += shift.first[k];
          carried[k] = shift.second[k];
        }
      }
      const Glyph& glyph = *current.glyph;
      const long long x = (pen + position[1] + 32) >> 6;
      const long long y = (static_cast<long long>(position[2]) + 32) >> 6;
      if (glyph.width > 0)
        layout.glyphs.push_back(
            {&glyph, static_cast<int>(std::clamp<long long>(x, INT_MIN, INT_MAX)), static_cast<int>(y)});
      pen += position[0];
    }
    layout.advance = std::max<long long>((pen + 32) >> 6, 0);
    return true;
  }

  // `text` shaped and ordered, from the cache when it has been seen.
  const Layout& LayoutOf(std::string_view text, TextKind kind) {
    Cache& cache = caches[kind == TextKind::kPath ? 1 : 0];
    if (auto found = cache.recent.find(text); found != cache.recent.end()) return found->second;
    Layout layout;
    if (auto found = cache.older.find(text); found != cache.older.end()) {
      layout = std::move(found->second);
      cache.older.erase(found);
    } else {
      // Emptied before, never while, a text is laid out: layouts point into
      // `glyphs` and `marks`.
      if (glyphs.size() + marks.size() >= kMaxCachedGlyphs) {
        for (Cache& each : caches) each = Cache();
        for (PlainPlan& plan : plainPlans) plan.chars.clear();
        glyphs.clear();
        marks.clear();
      }
      Decode(text, kind);
      if (!LayOutPlain(layout)) {
        ResolveLevels();
        Itemize();
        layout = Shape();
      }
    }
    const std::size_t bytes =
        sizeof(Layouts::value_type) + 2 * sizeof(void*) + text.size() + layout.glyphs.size() * sizeof(Placement);
    if (cache.recentBytes + bytes > kLayoutGenerationBytes) {
      cache.older = std::move(cache.recent);
      cache.recent = Layouts();
      cache.recentBytes = 0;
    }
    cache.recentBytes += bytes;
    return cache.recent.emplace(std::string(text), std::move(layout)).first->second;
  }

  void Draw(Canvas& canvas, const Rect& bounds, int x, int y, std::string_view utf8, std::uint32_t argb,
            TextKind kind) override {
    // Glyphs reach at most about one size beyond the text box, above or below.
    const long long margin = 2LL * pixelSize;
    const long long baseline = static_cast<long long>(y) + ascender;
    if (baseline + margin < bounds.top || baseline - margin > bounds.bottom) return;

    for (const Placement& placed : LayoutOf(utf8, kind).glyphs) {
      const Glyph& glyph = *placed.glyph;
      const long long left = static_cast<long long>(x) + placed.x + glyph.left;
      // Glyphs come left to right; a mark's offset stays within the margin.
      if (left - margin > bounds.right) break;
      const long long top = baseline - placed.y - glyph.top;
      if (left + glyph.width > bounds.left && left <= bounds.right && top + glyph.height > bounds.top &&
          top <= bounds.bottom)
        canvas.BlendMask(glyph.coverage.data(), glyph.width, glyph.height, glyph.width, static_cast<int>(left),
                         static_cast<int>(top), argb);
    }
  }

  int Measure(std::string_view utf8, TextKind kind) override {
    return static_cast<int>(std::min<long long>(LayoutOf(utf8, kind).advance, INT_MAX));
  }
};

std::unique_ptr<TextBackend> TextBackend::Make(int pixelSize) {
  return std::make_unique<FreeTypeTextBackend>(pixelSize);
}

}  // namespace kbt
