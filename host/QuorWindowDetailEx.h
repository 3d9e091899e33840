#pragma once

#include "host/QuorWndBase.h"

// Registers a window class, creates, shows and updates one window and pumps
// the calling thread's messages until the loop ends. Everything here runs on
// the thread that calls CreateAndRun.
class CQuorWindowDetailEx : public CQuorWndBase {
 public:
  CQuorWindowDetailEx() = default;
  ~CQuorWindowDetailEx() override;

  // Registers `windowClass`, creates the window with a client area of
  // width x height at (x, y) (outer top-left corner) and runs the message
  // loop. Returns 0 once the loop has ended (the handle is null again and the
  // class unregistered), -1 when an after-step refused (no loop ran, the window
  // and the class stay), or the system error code when the window could not
  // be sized or created (no after-step, no loop; the class stays registered).
  int CreateAndRun(WNDCLASSEXA& windowClass, const char* title, int x, int y, int width, int height, DWORD style,
                   int showCmd, HMENU menu, HWND parent, LPVOID param);

  // Pumps this thread's queue: every message is translated and dispatched;
  // stops after dispatching WM_QUIT or when OnIdle() answers false.
  virtual void MessageLoop();
  // Called when the queue is empty; the default waits for the next message,
  // at most kIdleWaitMs, and goes on.
  virtual bool OnIdle();
  static constexpr DWORD kIdleWaitMs = 100;
  // Called right after creation, before ShowWindow; false makes CreateAndRun return -1.
  virtual bool AfterCreate();
  // Called after ShowWindow; false makes CreateAndRun return -1.
  virtual bool AfterShow();
  // Called after UpdateWindow; false makes CreateAndRun return -1.
  virtual bool AfterUpdate();
};
