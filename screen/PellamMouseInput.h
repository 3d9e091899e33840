#pragma once

#include <cstdint>
#include <span>

#include "controls/ControlBase.h"
#include "controls/HandlerTable.h"
#include "controls/Point.h"
#include "gfx/Presenter.h"
#include "screen/PointerInputs.h"

class CPellamScreen2;

// The handler codes (first, second) the mouse input calls, for RegistHandler.
// The first groups them: clicks, and what the pointer does without one.
namespace pellam_pointer {
inline constexpr std::uint16_t kClicks = 2;
inline constexpr std::uint16_t kLeftClick = 17;
inline constexpr std::uint16_t kBackClick = 18;
inline constexpr std::uint16_t kWithoutClick = 9;
inline constexpr std::uint16_t kHover = 0;
inline constexpr std::uint16_t kWheel = 19;
inline constexpr std::uint16_t kLeftPress = 20;
inline constexpr std::uint16_t kLeftRelease = 21;
}  // namespace pellam_pointer

// The source of pointer events for the handlers registered on it
// (RegistHandler, in the order registered). Register it under a screen
// (anywhere below it); each frame, before the frame walk, the screen hands it
// the window's pointer events since the last frame and it calls:
//   (kClicks, kLeftClick) with the point, for a click of the left button: a
//           release of the left button inside the window after a press
//           inside it (a press and release between two frames count too);
//   (kClicks, kBackClick) with the point, for a click of the back button (the
//           mouse's side button; X button 8, XBUTTON1 on Windows), made as a
//           left click is;
//   (kWithoutClick, kWheel) with +1 for each step of the wheel towards the
//           start (button 4), -1 for each step away (button 5), and 0;
//   (kWithoutClick, kLeftPress) with the point, for a press of the left
//           button inside the window, after the press is noted for a click
//           (so a handler's MarkListMoved ends that click); not for a press
//           made before the current view showed;
//   (kWithoutClick, kLeftRelease) with the point, for every release of the
//           left button, inside the window or not, before the click it may
//           end: what a press started (a drag) always ends;
//   (kWithoutClick, kHover) with the latest point, once per frame in which
//           the pointer moved, after the frame's clicks and wheel steps.
// The codes are in pellam_pointer, above. Other buttons call nothing. Points
// are in the window's client coordinates.
//
// A new view: a handler that makes the screen show something else (a new
// list, say) calls MarkViewChange. From then on, button events (clicks and
// wheel steps) that were made before the next frame was shown do not act:
// the user never saw what they would hit. Neither does a click whose press
// comes within the system's double-click time (GetDoubleClickTime) after
// that frame was shown: the second click of a double click is not taken for
// a click on the new view. Moves always count, so the hover follows the
// pointer. Events are compared by the time the window system gave them,
// with the moment the frame was shown on the same clock (the presenter's
// Shown event), so that events that waited in a queue while a handler ran
// long count as made when they were made, not when they were read.
//
// A list that moved under the pointer (a wheel step scrolled it, say): the
// handler calls MarkListMoved. Clicks made before the next frame was shown
// do not act (they were aimed at what was there before), nor does the
// release of a press made before the move; wheel steps do, and there is no
// double-click guard. So between a click's press and its release nothing
// under the pointer has moved, and a click handler can tell whether both
// were over the same thing by its hit test at GetPressPosition().
//
// Between events the input looks whether the screen's frame loop is to
// stop, and if so calls nothing more.
//
// Handlers run on the frame thread only; a handler must not destroy the
// mouse input that calls it. It may register, unregister or destroy other
// mouse inputs: those removed get nothing more, the others their events.
// A non-visual control: the draw walk and the hit test pass it by.
class CPellamMouseInput : public tov::CControlBase,
                          public tov::CHandlerTable<CPellamMouseInput>,
                          public kbt::PointerInput {
 public:
  CPellamMouseInput();
  // Leaves the screen's list of mouse inputs.
  ~CPellamMouseInput() override;

  // Joins the list of the screen in ATTR_SCREEN, whose frames feed it events.
  void OnRegist() override;
  // Leaves the screen's list, then detaches.
  void OnUnregist() override;

  // The pointer's last known position in client coordinates, (-1, -1) before
  // the first event. During a click or wheel handler, the point of that event.
  virtual tov::point GetPosition() const;
  // During a click handler, the point of that click's press; (-1, -1)
  // before the first press.
  tov::point GetPressPosition() const { return m_pressedAt; }
  // During a click, press, release or wheel handler, the window system's
  // time of that event in milliseconds (it wraps; compare with
  // kbt::EarlierThan or by difference).
  std::uint32_t GetEventTime() const { return m_eventTime; }

  // The view is changing: button events made before the next frame is shown,
  // and clicks pressed within the double-click time after, do not act (see
  // above). Frame thread; without a screen, the next Shown event with mark 0
  // or later counts as that frame.
  void MarkViewChange();
  // What is under the pointer moved: clicks made before the next frame is
  // shown do not act (see above). Frame thread.
  void MarkListMoved();

  // Calls the handlers for `events` (oldest first) in a client area of
  // width by height, as described above. The screen calls it; frame thread.
  // Calls nothing while the input is out of its screen's tree (taken out
  // with RemoveControl, which does not tell it).
  void HandleEvents(std::span<const kbt::PointerEvent> events, int width, int height) override;
  // The screen is going: forgets it.
  void OnInputsGone() override;

  // The screen whose events reach this input, or none.
  CPellamScreen2* GetScreen() const { return m_screen; }

 private:
  void LeaveScreen();
  // Whether this input is still below its screen.
  bool IsInScreensTree() const;
  // Whether button event `event` was made before the current view showed.
  bool IsStale(const kbt::PointerEvent& event) const;
  // Whether a click's press or release `event` was made before the frame
  // that showed the list's last move.
  bool IsBeforeMoveShown(const kbt::PointerEvent& event) const;
  // Whether a press at `event` comes within the double-click time after the
  // current view showed.
  bool IsTooSoon(const kbt::PointerEvent& event) const;

  tov::point m_position{-1, -1};
  bool m_leftPressed = false;
  bool m_backPressed = false;
  tov::point m_pressedAt{-1, -1};  // of the pending click's press
  std::uint32_t m_eventTime = 0;
  // A view change was marked and the frame that shows it is awaited: the
  // Shown event with a mark of m_awaitedMark or later.
  bool m_awaitingShown = false;
  std::uint32_t m_awaitedMark = 0;
  // Since the current view showed (at m_shownAt), presses are checked
  // against the double-click time; cleared once one comes after it.
  bool m_guarding = false;
  std::uint32_t m_shownAt = 0;
  // The same for a move of the list: awaiting its frame, then clicks made
  // before m_moveShownAt are stale until one comes after it.
  bool m_awaitingMoveShown = false;
  std::uint32_t m_awaitedMoveMark = 0;
  bool m_moveGuarding = false;
  std::uint32_t m_moveShownAt = 0;
  CPellamScreen2* m_screen = nullptr;  // not owned; cleared when the screen goes (OnInputsGone)
};
