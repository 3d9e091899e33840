#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kbt {

class Canvas;

// Draws UTF-8 text antialiased with fontconfig's default sans-serif face.
// A character that face lacks is drawn from the first fallback face that
// has it, one that no installed face has as the face's missing-glyph box;
// bytes that are not UTF-8 and control characters (a newline inside a file
// name, say) are drawn as U+FFFD, so every text stays on one line. Each
// character's glyph is rendered once and cached, so drawing text already
// seen costs only blits.
//
// Fonts are looked up at the first use, not at construction. When FreeType
// or fontconfig cannot give a face, text draws as nothing and measures 0.
//
// Not thread-safe: a renderer is used from one thread, the frame thread.
class TextRenderer {
 public:
  static constexpr int kDefaultPixelSize = 12;

  // The renderer every text control of the process draws with (frame thread).
  static TextRenderer& Shared();

  explicit TextRenderer(int pixelSize = kDefaultPixelSize);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Draws `utf8` on one line in `argb`, whose alpha scales the glyphs'
  // coverage, with the top-left of the text's box at (x, y): the baseline
  // lies at y + Ascender(). Clipped to the canvas's bounds; glyphs wholly
  // outside cost no blit.
  void DrawText(Canvas& canvas, int x, int y, std::string_view utf8, std::uint32_t argb);

  // The pixels `utf8` takes along the line when drawn: the sum of its advances.
  int MeasureText(std::string_view utf8);
  // Pixels from the top of the text box to the baseline.
  int Ascender();
  // Pixels from one line's top to the next's, as the face recommends.
  int LineHeight();
  // True when a face was found (and looks it up if that has not happened yet).
  bool Ready();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace kbt
