// The portable half of the text renderer: the checks both platforms share,
// then the platform's backend (gfx/TextBackend.h).
#include "gfx/TextRenderer.h"

#include "gfx/Canvas.h"
#include "gfx/TextBackend.h"

namespace kbt {

TextRenderer& TextRenderer::Shared() {
  static TextRenderer renderer;
  return renderer;
}

TextRenderer::TextRenderer(int pixelSize)
    : m_pixelSize(pixelSize > 0 ? pixelSize : kDefaultPixelSize), m_backend(TextBackend::Make(m_pixelSize)) {}

// Defined here, where TextBackend is a complete type, as the unique_ptr needs to delete it; the
// header only declares the class.
TextRenderer::~TextRenderer() = default;

bool TextRenderer::Ready() { return m_backend->EnsureReady(); }

// EnsureReady goes first because it loads the face the metrics come from.
int TextRenderer::Ascender() { return m_backend->EnsureReady() ? m_backend->Ascender() : 0; }

int TextRenderer::LineHeight() { return m_backend->EnsureReady() ? m_backend->LineHeight() : 0; }

void TextRenderer::DrawText(Canvas& canvas, int x, int y, std::string_view text, std::uint32_t argb,
                            tavrel::unicode::TextKind kind) {
  if ((argb >> 24) == 0 || text.empty() || !m_backend->EnsureReady()) return;
  const Rect bounds = canvas.Bounds();
  if (bounds.empty()) return;
  if (CanvasRecorder* list = canvas.Recorder()) return list->AddText(canvas, *this, x, y, text, argb, kind);
  if (!canvas.Scaled()) return m_backend->Draw(canvas, bounds, x, y, text, argb, kind);
  // On a scaled canvas the text is shaped and drawn at the device size, in
  // device pixels, from the device point of (x, y).
  TextBackend* backend = BackendAt(canvas.Dpi());
  if (backend == nullptr) return;
  Canvas device = canvas.DeviceView();
  const Rect deviceBounds = device.Bounds();
  if (deviceBounds.empty()) return;
  backend->Draw(device, deviceBounds, canvas.ToDevice(x), canvas.ToDevice(y), text, argb, kind);
}

TextBackend* TextRenderer::BackendAt(int dpi) {
  if (m_scaledDpi != dpi) {
    m_scaled = TextBackend::Make(Canvas::DeviceEdge(m_pixelSize, dpi));
    m_scaledDpi = dpi;
  }
  return m_scaled->EnsureReady() ? m_scaled.get() : nullptr;
}

int TextRenderer::MeasureText(std::string_view text, tavrel::unicode::TextKind kind) {
  if (text.empty() || !m_backend->EnsureReady()) return 0;
  return m_backend->Measure(text, kind);
}

}  // namespace kbt
