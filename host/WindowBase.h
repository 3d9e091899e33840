#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "controls/VisualControlBase.h"
#include "host/WindowSpec.h"

namespace tov {

// A control that owns a native window: the hooks the window calls on it and
// the operations a window implementation provides (CDnxTovWindow). The
// virtual operations continue CVisualControlBase's slot order.
class CWindowBase : public CVisualControlBase {
 public:
  CWindowBase() = default;
  // A control that owns a window is not copied.
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;
  ~CWindowBase() override = default;

  // Called once by Start on its thread before the window exists; change the
  // fields of `spec` you want. Default: nothing.
  virtual void OnCreateWindow(WindowSpec& spec);
  // Spare slot; does nothing.
  virtual void ReservedHook(std::int32_t);
  // The window exists and ATTR_HWND and ATTR_HWND_SHARED are set; it is not
  // shown yet. Runs on the window's thread. Default: nothing.
  virtual void OnCreatedWindow();
  // Asked on the window's thread when the window receives the close message;
  // true lets it be destroyed. Default: true.
  virtual bool OnClose();
  // Called by Start on its thread once the message loop has ended (or the
  // window could not be created). Default: nothing.
  virtual void OnClosedWindow();
  // The paths dropped on the window (at least one), in the system's order,
  // on the window's thread. Default: false; the result is not used.
  virtual bool OnDropFiles(const std::list<std::string>& files);

  // Creates the window, pumps its messages until it is destroyed, then calls
  // OnClosedWindow. Returns after the window is gone.
  virtual void Start() = 0;
  // Sets the window's caption; nonzero on success, 0 when there is no window.
  // Any thread: from another thread it waits until the window's thread has done it.
  virtual int SetTitle(const char* text) = 0;
  // Sends the close message and waits until it is handled; the window
  // procedure's result, 0 when there is no window. Any thread.
  virtual int Close() = 0;
  // Makes the window accept dropped files (from its creation on, if it does not exist yet).
  virtual void EnableDropFiles() = 0;
  // Makes the window refuse dropped files.
  virtual void DisableDropFiles() = 0;
};

}  // namespace tov
