#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gfx/Rect.h"
#include "unicode/DrawnText.h"

namespace kbt {

class Canvas;

// The platform's half of TextRenderer, one per platform: gfx/x11/ (FreeType,
// HarfBuzz, FriBidi) and gfx/win32/ (Uniscribe over GDI fonts). The portable
// half, gfx/TextRenderer.cpp, answers TextRenderer's calls: it does the
// checks that need no face (nothing to draw, no face found, an empty canvas)
// and forwards the rest here. Used from one thread, as the renderer is.
class TextBackend {
 public:
  virtual ~TextBackend() = default;

  // The backend of a renderer of `pixelSize` pixels (the default size when
  // it is not positive); it looks nothing up yet.
  static std::unique_ptr<TextBackend> Make(int pixelSize);

  // Looks the faces up at the first call; true when there is a face. The
  // calls below are made only once it has answered true.
  virtual bool EnsureReady() = 0;
  int Ascender() const { return ascender; }
  int LineHeight() const { return lineHeight; }

  // Draws a non-empty text in a colour that is not wholly transparent on a
  // canvas whose bounds are not empty (TextRenderer::DrawText).
  virtual void Draw(Canvas& canvas, const Rect& bounds, int x, int y, std::string_view text, std::uint32_t argb,
                    tavrel::unicode::TextKind kind) = 0;

  // The advance of a non-empty text (TextRenderer::MeasureText).
  virtual int Measure(std::string_view text, tavrel::unicode::TextKind kind) = 0;

 protected:
  // Set by EnsureReady, in pixels: from the top of the text box to the
  // baseline, and from one line's top to the next's.
  int ascender = 0;
  int lineHeight = 0;
};

}  // namespace kbt
