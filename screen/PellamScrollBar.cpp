/*
 * Converts a scroll position into a thumb rectangle, and a pointer row back into a scroll
 * position. SetScroll and both SetRect overloads feed Layout, which places the two squares, while
 * OnFrame moves m_fade and ApplyFade turns it into their colours. PressAt stores the grab row that
 * DragTo relies on until EndDrag. Layout and DragTo scale over the same free room, track height
 * less thumb length, so they must change together.
 */
#include "screen/PellamScrollBar.h"

#include <algorithm>

#include "screen/KeepTicking.h"

namespace {
// Colours at full fade, scaled by it: a faint track, a darker thumb.
constexpr std::uint32_t kTrackRgb = 0x000000;
constexpr int kTrackAlpha = 0x30;
constexpr std::uint32_t kThumbRgb = 0x303030;
constexpr int kThumbAlpha = 0xb0;
// The thumb's inset from the track's sides.
constexpr int kThumbInset = 2;
}  // namespace

CPellamScrollBar::CPellamScrollBar() = default;

CPellamScrollBar::~CPellamScrollBar() = default;

void CPellamScrollBar::OnRegist() {
  CPellamVisualControlBaseT::OnRegist();
  RegistControl(&m_track);
  RegistControl(&m_thumb);
  m_track.m_name = "CPellamScrollBar::m_track";
  m_thumb.m_name = "CPellamScrollBar::m_thumb";
  // Both squares start transparent to match m_fade at 0, since OnFrame rewrites their colours only
  // when m_fade changes.
  m_track.SetColor(0u);
  m_thumb.SetColor(0u);
  // The bar's own colour is never drawn.
  SetColor(0u);
  Layout();
}

bool CPellamScrollBar::OnFrame() {
  // Tested before the countdown below, so a wake of 45 counts as shown for 45 frames. A full fade
  // takes 8 frames: seven steps of 32 reach 224, and the eighth is capped at 255.
  const bool shown = IsScrollable() && (m_near || m_dragging || m_awake > 0);
  if (m_awake > 0) --m_awake;
  const int fade = shown ? std::min(255, m_fade + kFadeStep) : std::max(0, m_fade - kFadeStep);
  if (fade != m_fade) {
    m_fade = fade;
    ApplyFade();
  }
  // The frames it stays awake change nothing on screen, yet must be
  // counted; so must the one after them, which starts the fade.
  const bool shownNext = IsScrollable() && (m_near || m_dragging || m_awake > 0);
  if (m_awake > 0 || m_fade != (shownNext ? 255 : 0)) kbt::KeepTicking(*this);
  return true;
}

void CPellamScrollBar::SetRect(const tov::rect& r) {
  CPellamVisualControlBaseT::SetRect(r);
  Layout();
}

void CPellamScrollBar::SetRect(int left, int top, int right, int bottom) {
  CPellamVisualControlBaseT::SetRect(left, top, right, bottom);
  Layout();
}

void CPellamScrollBar::ApplyFade() {
  const auto scaled = [&](std::uint32_t rgb, int alpha) {
    // At m_fade 128 the track's alpha is 48 * 128 / 255 = 24. The colours keep their top byte zero
    // so that the alpha can be ORed in.
    return (static_cast<std::uint32_t>(alpha * m_fade / 255) << 24) | rgb;
  };
  m_track.SetColor(scaled(kTrackRgb, kTrackAlpha));
  m_thumb.SetColor(scaled(kThumbRgb, kThumbAlpha));
}

void CPellamScrollBar::SetScroll(long long content, long long view, long long offset) {
  content = std::max(0LL, content);
  view = std::max(0LL, view);
  const long long most = content > view ? content - view : 0;
  offset = std::clamp(offset, 0LL, most);
  // Compared after clamping, so repeated requests past the end cause no new layout.
  if (content == m_content && view == m_view && offset == m_offset) return;
  m_content = content;
  m_view = view;
  m_offset = offset;
  Layout();
}

void CPellamScrollBar::Layout() {
  const tov::rect r = GetRect();
  const int width = r.right - r.left;
  const int track = std::max(0, r.bottom - r.top);
  int length = track;
  int top = 0;
  // Being scrollable means content and largest offset are both above 0, so neither division below
  // can be by zero.
  if (IsScrollable() && track > 0) {
    // view / content of the track, at least kMinThumb (and at most the track).
    const long double share = static_cast<long double>(m_view) / static_cast<long double>(m_content);
    // With track 200, view 250 and content 1000 the thumb is 50 long; offset 375 of 750 then puts
    // its top at 75. Content 10000 would give 5, raised to 24.
    length = std::min(track, std::max(kMinThumb, static_cast<int>(share * track)));
    const long double place = static_cast<long double>(m_offset) / static_cast<long double>(GetMaxOffset());
    top = static_cast<int>(place * (track - length) + 0.5L);
  }
  if (track != m_track.GetRect().bottom || width != m_track.GetRect().right) m_track.SetRect(0, 0, width, track);
  if (top != m_thumbTop || length != m_thumbLength || m_thumb.GetRect().right != width - kThumbInset) {
    m_thumbTop = top;
    m_thumbLength = length;
    m_thumb.SetRect(kThumbInset, top, width - kThumbInset, top + length);
  }
}

// Restarts the count rather than adding to it.
void CPellamScrollBar::Wake() { m_awake = kAwakeFrames; }

void CPellamScrollBar::SetNear(bool near) { m_near = near; }

int CPellamScrollBar::GetThumbTop() const { return GetAbsRect().top + m_thumbTop; }

CPellamScrollBar::Press CPellamScrollBar::PressAt(const tov::point& pt) {
  const tov::rect r = GetAbsRect();
  if (!IsScrollable() || pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) return Press::kNone;
  Wake();
  const int row = pt.y - r.top;
  if (row < m_thumbTop) return Press::kPageUp;
  if (row >= m_thumbTop + m_thumbLength) return Press::kPageDown;
  m_dragging = true;
  // Keeps the grabbed row under the pointer: pressing row 80 of a thumb at 75 stores 5, so the
  // drag starts without a jump.
  m_grab = row - m_thumbTop;
  return Press::kThumb;
}

long long CPellamScrollBar::DragTo(int y) const {
  const tov::rect r = GetAbsRect();
  const int room = (r.bottom - r.top) - m_thumbLength;
  // A thumb that fills the track has no room to move, and the division below needs some.
  if (room <= 0) return 0;
  const long long top = std::clamp<long long>(static_cast<long long>(y) - r.top - m_grab, 0, room);
  const long double share = static_cast<long double>(top) / static_cast<long double>(room);
  return std::clamp(static_cast<long long>(share * static_cast<long double>(GetMaxOffset()) + 0.5L), 0LL,
                    GetMaxOffset());
}

void CPellamScrollBar::EndDrag() {
  // Without a drag, a release must not wake the bar.
  if (!m_dragging) return;
  m_dragging = false;
  Wake();
}
