#pragma once

#include <list>
#include <string>

#include "host/QuorWindow.h"
#include "host/WindowBase.h"

// The native window of a window-level control (CDnxTovWindow): forwards the
// window's events to that control's hooks, on the window's thread.
class CQuorWindow_DnxTovCallback : public CQuorWindow {
 public:
  // `owner` owns this object and outlives it.
  explicit CQuorWindow_DnxTovCallback(tov::CWindowBase* owner);

  // Sets ATTR_HWND, then ATTR_HWND_SHARED on the control (and every control
  // already below it), then calls its OnCreatedWindow.
  void OnCreated() override;
  // The control's OnClose.
  bool CanClose() override;
  // The control's OnDropFiles.
  bool OnDropFiles(const std::list<std::string>& files) override;

 private:
  tov::CWindowBase* m_owner;  // not owned
};
