#pragma once

#include "screen/Pellam2dSquare2.h"
#include "screen/PellamImage2.h"
#include "screen/PellamMouseInput.h"
#include "screen/PellamScreen2.h"
#include "screen/PellamText2.h"

// The demo's screen: a 400 by 300 window titled "kbt demo" with a filled
// square, a text, the picture "folder.bmp" from the working directory and the
// frame rate. Its pointer handlers print one line each on standard output:
// "click X Y", "hover X Y", "wheel D".
class CDemoScreen : public CPellamScreen2 {
 public:
  CDemoScreen();
  ~CDemoScreen() override;

  // Main thread, before the window exists.
  void OnCreateWindow(WindowSpec& spec) override;
  // Frame thread, once: builds the tree and registers the handlers.
  bool OnInit() override;
  // Frame thread: refreshes the frame-rate text.
  bool OnScreenFrame() override;

  bool OnClick(int x, int y);
  bool OnHover(int x, int y);
  bool OnWheel(int delta, int);

 private:
  CPellam2dSquare2 m_sqPanel;
  CPellamText2 m_txtGreeting;
  CPellamImage2 m_imgFolder;
  CPellamText2 m_txtFrameRate;
  CPellamMouseInput m_mouse;
};
