#pragma once

#include "platform/win32.h"

// The root of the native window classes: holds the window handle.
// The handle is written only by the thread that runs the window (the one that
// calls CQuorWindow::Run); other threads may read it while the window exists.
class CQuorWndBase {
 public:
  CQuorWndBase() = default;
  virtual ~CQuorWndBase();
  CQuorWndBase(const CQuorWndBase&) = delete;
  CQuorWndBase& operator=(const CQuorWndBase&) = delete;

  // The native window, or null while none exists.
  HWND GetHwnd() const { return m_hWnd; }

 protected:
  HWND m_hWnd = nullptr;
};
