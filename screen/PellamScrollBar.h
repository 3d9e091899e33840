#pragma once

#include <cstdint>

#include "controls/Point.h"
#include "controls/VisualControlBase.h"
#include "screen/Pellam2dSquare2.h"
#include "screen/PellamVisualControlBaseT.h"

// A vertical overlay scroll bar: a track over the control's rectangle and a
// thumb in it whose place and length show which part of a taller content the
// view shows. It draws nothing while the content fits the view, and
// otherwise fades in while it is woken (Wake: the content scrolled) or the
// pointer is near it (SetNear) or its thumb is dragged, and out again some
// frames after. The track and the thumb are two squares, its children, so
// every visible change goes through their colour and rectangle setters. A
// frame costs the same at any content length: the thumb keeps kMinThumb
// pixels.
//
// The bar moves nothing itself: its owner asks it what a pointer press
// means (Press), where a drag puts the view (DragTo), and sets the view's
// place (SetScroll) after moving the content. Offsets are in pixels of the
// content, 0 at its top. Frame thread.
class CPellamScrollBar : public CPellamVisualControlBaseT<tov::CVisualControlBase> {
 public:
  static constexpr int kMinThumb = 24;
  // Frames the bar stays after it was woken, and the alpha it gains or loses
  // a frame while it fades.
  static constexpr int kAwakeFrames = 45;
  static constexpr int kFadeStep = 32;

  CPellamScrollBar();
  ~CPellamScrollBar() override;

  // Registers the track and the thumb.
  void OnRegist() override;
  // Fades the bar one step towards shown or hidden. Returns true.
  bool OnFrame() override;
  // The track is the rectangle; the thumb is placed in it again.
  void SetRect(const tov::rect& r) override;
  void SetRect(int left, int top, int right, int bottom) override;

  // The content is `content` pixels tall, the view `view` pixels, and shows
  // the content from `offset` (clamped to 0..content - view). Changes
  // nothing when all three are as before.
  void SetScroll(long long content, long long view, long long offset);
  long long GetOffset() const { return m_offset; }
  // The largest offset: content - view, or 0.
  long long GetMaxOffset() const { return m_content > m_view ? m_content - m_view : 0; }
  // Whether the content is taller than the view (the bar has a use).
  bool IsScrollable() const { return m_content > m_view; }

  // Shows the bar for kAwakeFrames from now.
  void Wake();
  // Whether the pointer is near the bar; the bar shows while it is.
  void SetNear(bool near);

  // What a press at `pt` (absolute) does: kNone outside the bar or while it
  // has no use; kThumb starts a drag; kPageUp and kPageDown ask the owner
  // to page towards the press (the bar wakes either way).
  enum class Press : std::uint8_t { kNone, kThumb, kPageUp, kPageDown };
  Press PressAt(const tov::point& pt);
  // During a drag: the offset that puts the thumb where the pointer at
  // absolute row `y` holds it; continuous, clamped to 0..GetMaxOffset().
  long long DragTo(int y) const;
  bool IsDragging() const { return m_dragging; }
  void EndDrag();

  // The thumb's rows (absolute top and length), for inspection.
  int GetThumbTop() const;
  int GetThumbLength() const { return m_thumbLength; }
  int GetFade() const { return m_fade; }

 private:
  // Places the thumb for the content, view and offset.
  void Layout();
  // The track's alpha and colours at full fade.
  void ApplyFade();

  CPellam2dSquare2 m_track;
  CPellam2dSquare2 m_thumb;
  long long m_content = 0;
  long long m_view = 0;
  long long m_offset = 0;
  int m_thumbTop = 0;  // relative to the bar's top
  int m_thumbLength = 0;
  int m_grab = 0;  // the pointer's row in the thumb when the drag began
  int m_fade = 0;  // 0 hidden to 255 shown
  int m_awake = 0;
  bool m_near = false;
  bool m_dragging = false;
};
