#pragma once

#include "host/DnxTovWindow.h"

// The library's window: starting it goes through the library (_Start), which
// prepares what it needs and then has the window created and run
// (_StartWindow). Main thread.
class CPellamWindow2 : public CDnxTovWindow {
 public:
  CPellamWindow2();
  ~CPellamWindow2() override;

  // _Start(); returns when the window is gone.
  void Start() override;

 private:
  // Prepares, then calls _StartWindow(); returns after it.
  virtual void _Start();

 public:
  // CDnxTovWindow::Start(): creates the window, pumps it until it is
  // destroyed, calls OnClosedWindow.
  virtual void _StartWindow();
};
