#include "screen/PellamText2.h"

#include <mutex>
#include <set>

#include "gfx/TextRenderer.h"

namespace {

// One copy of each font name ever set: the controls point into it.
const std::string* InternFontName(const char* name) {
  static std::mutex mutex;
  static std::set<std::string> names;
  std::lock_guard<std::mutex> lock(mutex);
  return &*names.emplace(name).first;
}

// The shared renderer's line height. The renderer looks its face up once, at
// the first question, so the answer never changes: asked once per process
// rather than by every text of every frame.
int SharedLineHeight() {
  static const int height = kbt::TextRenderer::Shared().LineHeight();
  return height;
}

}  // namespace

CPellamText2::CPellamText2() = default;

CPellamText2::CPellamText2(const CPellamText2& other)
    : CPellamVisualControlBaseT(other),
      m_settings(other.m_settings ? std::make_unique<Settings>(*other.m_settings) : nullptr),
      m_alignment(other.m_alignment),
      m_path(other.m_path) {}

CPellamText2::~CPellamText2() = default;

void CPellamText2::OnRegist() { CPellamVisualControlBaseT::OnRegist(); }

void CPellamText2::OnDraw() {
  kbt::Canvas* canvas = FrameCanvas();
  if (canvas == nullptr) return;
  // The bounds test comes first and reads only the rectangle: most texts of a
  // long list are outside the frame, and each field read is a cache miss there.
  const tov::rect r = DrawRect();
  const long long width = Extent(r.left, r.right);
  const long long height = Extent(r.top, r.bottom);
  // Glyphs may reach a little above the box and below the line.
  const long long line = SharedLineHeight();
  if (MissesFrame(*canvas, r.left, static_cast<long long>(r.top) - line,
                  width > 0 ? r.left + width - 1 : canvas->Width(), r.top + std::max(height, 2 * line)))
    return;

  const std::uint32_t background = GetBackground();
  if ((background >> 24) != 0 && width > 0 && height > 0)
    canvas->FillRect(r.left, r.top, static_cast<int>(r.left + width - 1), static_cast<int>(r.top + height - 1),
                     background);
  if ((m_color >> 24) == 0 || m_text.empty()) return;
  const std::string_view text = DrawnText();
  kbt::TextRenderer& renderer = kbt::TextRenderer::Shared();
  long long x = r.left;
  if (m_alignment != kAlignLeft && width > 0) {
    const long long free = width - renderer.MeasureText(text, DrawnKind());
    x += m_alignment == kAlignCentre ? free / 2 : free;
  }
  if (x < INT32_MIN || x > INT32_MAX) return;
  renderer.DrawText(*canvas, static_cast<int>(x), r.top, text, m_color, DrawnKind());
}

void CPellamText2::DrawAsPath(bool path) { m_path = path; }

tavrel::unicode::TextKind CPellamText2::DrawnKind() const {
  return m_path ? tavrel::unicode::TextKind::kPath : tavrel::unicode::TextKind::kPlain;
}

void CPellamText2::SetColor(std::uint32_t argb) { tov::CVisualControlBase::SetColor(argb); }

CPellamText2::Settings& CPellamText2::MadeSettings() {
  if (!m_settings) m_settings = std::make_unique<Settings>();
  return *m_settings;
}

void CPellamText2::SetFontName(const char* name) {
  MadeSettings().fontName = name != nullptr ? InternFontName(name) : nullptr;
}

void CPellamText2::SetFontPoint(int point) { MadeSettings().fontPoint = point; }

void CPellamText2::SetStr(const char* text) { SetText(text); }

const char* CPellamText2::GetStr() const { return GetText(); }

void CPellamText2::SetOption(std::uint32_t option) { MadeSettings().option = option; }

std::uint32_t CPellamText2::GetOption() const { return m_settings ? m_settings->option : 0; }

void CPellamText2::Align(int alignment) {
  const bool known = alignment == kAlignCentre || alignment == kAlignRight;
  m_alignment = static_cast<std::int8_t>(known ? alignment : int{kAlignLeft});
}

void CPellamText2::PaintBackground(std::uint32_t argb) { MadeSettings().background = argb; }

const char* CPellamText2::GetFontName() const {
  return m_settings && m_settings->fontName ? m_settings->fontName->c_str() : "";
}
