#pragma once

#include <memory>

#include "host/WindowBase.h"
#include "platform/win32.h"

class CQuorWindow_DnxTovCallback;

// The window-level control over one native window (CQuorWindow_DnxTovCallback):
// Start fills in a WindowSpec, has the window created and pumped on the
// calling thread, and the native window's events come back as this control's
// hooks (OnCreatedWindow, OnClose, OnDropFiles).
//
// Threads: Start, the hooks and the destructor run on the thread that calls
// Start (the window's thread). SetTitle and Close may be called from any
// thread; from another one they wait until the window's thread has served them.
class CDnxTovWindow : public tov::CWindowBase {
 public:
  // Makes the native window object; no native window exists yet.
  CDnxTovWindow();
  // Deletes the native window object. Call it only when Start has returned
  // (or was never called).
  ~CDnxTovWindow() override;

  // Seeds rand() with the time, fills a WindowSpec with the defaults ("Application",
  // "DnxTov_DefaultWindowClass_<N>" with a pseudo-random N, centred, 640 by 480),
  // lets OnCreateWindow change it, sets this control's rectangle to
  // (0, 0, width, height), runs the native window until its loop ends and
  // calls OnClosedWindow. When the window cannot be created, OnCreatedWindow
  // is never called and OnClosedWindow still is.
  void Start() override;
  // SetWindowTextA on the window; nonzero on success, 0 before the window
  // exists and once it is gone.
  int SetTitle(const char* text) override;
  // SendMessageA(WM_CLOSE, 0, 0) to the window; its result, 0 when there is
  // no window (or it went while the message waited).
  int Close() override;
  void EnableDropFiles() override;
  void DisableDropFiles() override;

  // What the native window's Run answered in the last Start: 0 when the
  // window was made and its loop has ended, otherwise the failure (see
  // CQuorWindow::Run); 0 before any Start. Same thread as Start.
  int GetRunResult() const { return m_runResult; }

  // The native window object; owned by this control.
  CQuorWindow_DnxTovCallback& GetNativeWindow() const { return *m_window; }

 private:
  // The window for SetTitle and Close: ATTR_HWND, which the window glue sets
  // before any other thread can call them and nothing clears. Unlike the
  // native object's handle, which the window's thread clears when the loop
  // ends, it can be read from any thread without a race; once the window is
  // gone the system refuses the stale handle (handles are not reused).
  HWND TargetWindow() const;

  std::unique_ptr<CQuorWindow_DnxTovCallback> m_window;
  // The control on which Start calls OnCreateWindow and OnClosedWindow; this
  // control itself (not owned).
  tov::CWindowBase* m_hookTarget;
  int m_runResult = 0;
};
