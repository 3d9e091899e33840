#pragma once

#include <cstdint>
#include <span>

#include "controls/ControlBase.h"
#include "controls/HandlerTable.h"
#include "controls/Point.h"
#include "gfx/Presenter.h"

class CPellamScreen2;

// The source of pointer events for the handlers registered on it
// (RegistHandler, in the order registered). Register it under a screen
// (anywhere below it); each frame, before the frame walk, the screen hands it
// the window's pointer events since the last frame and it calls:
//   (2, 17) with the point, for a click of the left button: a release of the
//           left button inside the window after a press inside it (a press
//           and release between two frames count too);
//   (9, 19) with +1 for each step of the wheel towards the start (button 4),
//           -1 for each step away (button 5), and 0;
//   (9, 0)  with the latest point, once per frame in which the pointer moved,
//           after the frame's clicks and wheel steps.
// Points are in the window's client coordinates. Handlers run on the frame
// thread only; a handler must not destroy the mouse input that calls it.
// A non-visual control: the draw walk and the hit test pass it by.
class CPellamMouseInput : public tov::CControlBase, public tov::CHandlerTable<CPellamMouseInput> {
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

  // Calls the handlers for `events` (oldest first) in a client area of
  // width by height, as described above. The screen calls it; frame thread.
  void HandleEvents(std::span<const kbt::PointerEvent> events, int width, int height);

  // The screen whose events reach this input, or none.
  CPellamScreen2* GetScreen() const { return m_screen; }

 private:
  friend class CPellamScreen2;

  void LeaveScreen();

  tov::point m_position{-1, -1};
  bool m_leftPressed = false;
  CPellamScreen2* m_screen = nullptr;  // not owned; cleared by the screen's destructor
};
