// Fuzzes the UTF-8 decoder against a reference decoder built from first
// principles (an encoder run over every scalar value), and the text
// measurement and drawing that sit on top of it.
//
// Checked: every step consumes at least one byte and never passes the end;
// it returns a scalar value (at most U+10FFFF, no surrogate); the sequence of
// code points and step lengths equals the reference's, which replaces each
// maximal ill-formed subpart by one U+FFFD; valid UTF-8 never decodes to
// U+FFFD unless it holds U+FFFD. The width of a text (shaped, so not the
// sum of its characters' widths) is the same on every call; drawing it
// anywhere keeps the frame opaque and stays inside it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "gfx/Canvas.h"
#include "gfx/TextRenderer.h"
#include "unicode/Utf8.h"

namespace {

// The textbook encoder: the one thing the reference is built from.
int Encode(char32_t c, std::uint8_t out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
  out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

bool IsScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The reference decoder. A sequence of k bytes is a complete character when
// some scalar value encodes to exactly those bytes; it is a proper prefix
// when it begins the encoding of some longer one. Both sets are tabulated
// by encoding every scalar value once.
class Reference {
 public:
  Reference() : m_prefix2(1u << 16), m_prefix3(1u << 24), m_complete2(1u << 16), m_complete3(1u << 24) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (!IsScalar(c)) continue;
      std::uint8_t b[4];
      const int n = Encode(c, b);
      if (n == 1) m_complete1[b[0]] = true;
      if (n == 2) m_complete2[Key2(b)] = true;
      if (n == 3) m_complete3[Key3(b)] = true;
      if (n == 4) m_complete4.push_back(Key4(b));
      if (n > 1) m_prefix1[b[0]] = true;
      if (n > 2) m_prefix2[Key2(b)] = true;
      if (n > 3) m_prefix3[Key3(b)] = true;
    }
    // Ascending already: encodings of ascending values compare ascending.
  }

  struct Step {
    char32_t value;
    std::size_t length;
  };

  // One step at p, at least one byte: a complete character, or U+FFFD
  // for the longest proper prefix there (one byte when there is none).
  Step Next(const std::uint8_t* p, std::size_t left) const {
    for (std::size_t k = 1; k <= 4 && k <= left; ++k) {
      if (Complete(p, k)) return {Value(p, k), k};
    }
    std::size_t longest = 1;
    for (std::size_t k = 1; k <= 3 && k <= left; ++k) {
      if (Prefix(p, k)) longest = k;
    }
    return {tavrel::unicode::kReplacementChar, longest};
  }

  bool Complete(const std::uint8_t* p, std::size_t k) const {
    switch (k) {
      case 1: return m_complete1[p[0]];
      case 2: return m_complete2[Key2(p)];
      case 3: return m_complete3[Key3(p)];
      default: return std::binary_search(m_complete4.begin(), m_complete4.end(), Key4(p));
    }
  }

 private:
  static std::uint32_t Key2(const std::uint8_t* b) { return (std::uint32_t{b[0]} << 8) | b[1]; }
  static std::uint32_t Key3(const std::uint8_t* b) { return (Key2(b) << 8) | b[2]; }
  static std::uint32_t Key4(const std::uint8_t* b) { return (Key3(b) << 8) | b[3]; }

  bool Prefix(const std::uint8_t* p, std::size_t k) const {
    switch (k) {
      case 1: return m_prefix1[p[0]];
      case 2: return m_prefix2[Key2(p)];
      default: return m_prefix3[Key3(p)];
    }
  }

  // The value of a complete character: its payload bits.
  static char32_t Value(const std::uint8_t* p, std::size_t k) {
    static constexpr std::uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t v = p[0] & kLeadMask[k];
    for (std::size_t i = 1; i < k; ++i) v = (v << 6) | (p[i] & 0x3F);
    return v;
  }

  bool m_complete1[256] = {};
  bool m_prefix1[256] = {};
  std::vector<bool> m_prefix2, m_prefix3, m_complete2, m_complete3;
  std::vector<std::uint32_t> m_complete4;
};

const Reference* g_reference = nullptr;
kbt::TextRenderer* g_renderer = nullptr;

}  // namespace

// fontconfig keeps some of its live objects behind encoded offsets, which
// the leak checker cannot follow while the configuration is in use; they are
// freed with it. Leaks of our own are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_reference = new Reference;
  // Fonts are looked up here, once, and not inside the first input.
  g_renderer = new kbt::TextRenderer;
  g_renderer->Ready();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* const begin = reinterpret_cast<const char*>(data);
  const char* const end = begin + size;

  struct Piece {
    char32_t value;
    std::size_t at, length;
  };
  std::vector<Piece> pieces;
  bool valid = true;
  for (const char* p = begin; p < end;) {
    const char* before = p;
    const char32_t c = tavrel::unicode::DecodeUtf8Next(p, end);
    FUZZ_CHECK(p > before && p <= end);
    FUZZ_CHECK(IsScalar(c));
    const std::size_t at = static_cast<std::size_t>(before - begin);
    const std::size_t length = static_cast<std::size_t>(p - before);
    const Reference::Step expected = g_reference->Next(data + at, size - at);
    FUZZ_CHECK(c == expected.value && length == expected.length);
    valid = valid && g_reference->Complete(data + at, length);
    pieces.push_back({c, at, length});
  }
  {
    const char* p = end;
    FUZZ_CHECK(tavrel::unicode::DecodeUtf8Next(p, end) == tavrel::unicode::kReplacementChar && p == end);
  }
  // Valid text gives U+FFFD only where it holds U+FFFD.
  if (valid) {
    for (const Piece& piece : pieces) {
      if (piece.value == tavrel::unicode::kReplacementChar)
        FUZZ_CHECK(data[piece.at] == 0xEF && data[piece.at + 1] == 0xBF && data[piece.at + 2] == 0xBD);
    }
  }

  // The width is the same every time, whether the text is shaped afresh or
  // comes from the cache; each character alone has a width of its own.
  const std::string_view text(begin, size);
  const int width = g_renderer->MeasureText(text);
  FUZZ_CHECK(width >= 0);
  FUZZ_CHECK(g_renderer->MeasureText(text) == width);
  FUZZ_CHECK(g_renderer->MeasureText(std::string(text)) == width);
  for (const Piece& piece : pieces) FUZZ_CHECK(g_renderer->MeasureText(text.substr(piece.at, piece.length)) >= 0);

  // Drawing at a place the input picks, often partly outside the frame.
  if (size > 0) {
    static kbt::Canvas canvas(48, 16);
    canvas.Clear(0xFF204060u);
    const int x = static_cast<std::int8_t>(data[0]);
    const int y = static_cast<std::int8_t>(data[size - 1]) / 4;
    g_renderer->DrawText(canvas, x, y, text, 0xC0FFFFFFu);
    for (int row = 0; row < canvas.Height(); ++row)
      for (int col = 0; col < canvas.Width(); ++col) FUZZ_CHECK((canvas.Pixel(col, row) >> 24) == 0xFF);
  }
  return 0;
}
