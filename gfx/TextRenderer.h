#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "unicode/DrawnText.h"

namespace kbt {

class Canvas;
class TextBackend;

// Draws narrow text in the system's code page antialiased with the
// system's default sans-serif face. A character that face lacks is drawn
// from the first fallback face that has it. Characters that would draw as
// nothing, alike, or reorder the line (control and format characters,
// bidirectional controls, bytes that are not UTF-8, the backslash stand-in
// of a Linux name; see unicode/DrawnText.h) are drawn as boxes of their own
// (gfx/TextMarks.h), so every text stays on one line and two texts that
// differ draw differently. Drawing text already seen costs only blits.
//
// One backend per platform (gfx/TextBackend.h). gfx/x11/TextRenderer.cpp reads UTF-8
// (the code page there; bytes that are not UTF-8 draw as U+FFFD), shapes
// each text with HarfBuzz over FreeType faces from fontconfig (Arabic
// letters join, marks sit on their base) and lays it out in visual order
// with FriBidi: the line's direction is that of its first strong character,
// so "C:\" starts a left-to-right line that may hold right-to-left names;
// either way the text starts at the x it is drawn at. It caches each text's
// layout and each glyph; a text whose glyphs the face changes only pair by
// pair (gfx/x11/PlainGlyphs.h: most Latin, Greek and Cyrillic names) is laid
// out from the shaping of its characters and pairs, which are cached too,
// exactly as HarfBuzz lays it out whole. A character no installed face has, and a combining
// mark that the character before it would compose with (a name not in its
// composed form), are drawn there as their code points' boxes.
// gfx/win32/TextRenderer.cpp reads the ANSI code page (UTF-8 where the
// program's manifest sets it), itemizes, shapes and orders each text with
// Uniscribe over GDI fonts (the system's message face, and for a character
// it lacks the first fallback face that has it), with the line's direction
// found as on Linux, and caches each text's rendering.
//
// Fonts are looked up at the first use, not at construction. When the
// system cannot give a face (on Linux: fontconfig gives none, and no
// sans-serif face is at the usual paths, which are tried next with a line on
// standard error), text draws as nothing and measures 0.
//
// On a canvas of more than 96 dots an inch (Canvas::SetDpi) the text is
// shaped and drawn at its device size (the pixel size times the scale, by a
// backend of that size), not scaled up; measures and metrics stay those of
// the logical size, so a layout is the same at every scale.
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

  // Draws `text` on one line in `argb`, whose alpha scales the glyphs'
  // coverage, with the top-left of the text's box at (x, y): the baseline
  // lies at y + Ascender(). Clipped to the canvas's bounds; glyphs wholly
  // outside cost no blit. A path (`kind`) also marks the spaces and dots
  // that end its parts. On a recording canvas it appends the text to the
  // canvas's display list instead.
  void DrawText(Canvas& canvas, int x, int y, std::string_view text, std::uint32_t argb,
                tavrel::unicode::TextKind kind = tavrel::unicode::TextKind::kPlain);

  // The pixels `text` takes along the line when drawn: the sum of its advances.
  int MeasureText(std::string_view text, tavrel::unicode::TextKind kind = tavrel::unicode::TextKind::kPlain);
  // Pixels from the top of the text box to the baseline.
  int Ascender();
  // Pixels from one line's top to the next's, as the face recommends.
  int LineHeight();
  // True when a face was found (and looks it up if that has not happened yet).
  bool Ready();

 private:
  // The backend for a canvas of `dpi`, made at the first use (and again for
  // another dpi); null when it has no face.
  TextBackend* BackendAt(int dpi);

  int m_pixelSize;
  std::unique_ptr<TextBackend> m_backend;
  std::unique_ptr<TextBackend> m_scaled;
  int m_scaledDpi = 0;
};

}  // namespace kbt
