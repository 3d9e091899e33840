/*
 * Fills a WindowSpec with defaults, lets the OnCreateWindow hook edit it, and hands the result to
 * the native window's Run, which returns when the message loop has ended. Title, class name, size
 * and position are taken from the edited spec, so the hook has to run before SetRect and Run.
 * SetTitle and Close find the window through the ATTR_HWND attribute instead of asking the native
 * object.
 */
#include "host/DnxTovWindow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "controls/Attributes.h"
#include "host/QuorWindow_DnxTovCallback.h"

CDnxTovWindow::CDnxTovWindow() : m_window(std::make_unique<CQuorWindow_DnxTovCallback>(this)), m_hookTarget(this) {}

CDnxTovWindow::~CDnxTovWindow() = default;

void CDnxTovWindow::Start() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::rand();
  const unsigned number = static_cast<unsigned>(std::rand());
  char className[64];
  // The prefix takes 26 characters and a 32-bit number at most 10, so with the terminator no more
  // than 37 of the 64 bytes are used.
  std::snprintf(className, sizeof className, "DnxTov_DefaultWindowClass_%u", number);

  WindowSpec spec;
  spec.title = "Application";
  spec.className = className;
  spec.x = kWindowCentred;
  spec.y = kWindowCentred;
  spec.width = 640;
  spec.height = 480;
  m_hookTarget->OnCreateWindow(spec);

  SetRect(0, 0, spec.width, spec.height);
  // The result tells only how far creation got; the hooks have seen the rest.
  m_runResult = m_window->Run(spec.title.c_str(), spec.className.c_str(), spec.width, spec.height, spec.x, spec.y,
                              kFixedWindowStyle, SW_SHOWDEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
  m_hookTarget->OnClosedWindow();
}

HWND CDnxTovWindow::TargetWindow() const { return reinterpret_cast<HWND>(GetAttribute(tov::ATTR_HWND)); }

int CDnxTovWindow::SetTitle(const char* text) {
  const HWND hwnd = TargetWindow();
  if (hwnd == nullptr) return 0;
  return SetWindowTextA(hwnd, text != nullptr ? text : "") ? 1 : 0;
}

int CDnxTovWindow::Close() {
  const HWND hwnd = TargetWindow();
  if (hwnd == nullptr) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_CLOSE, 0, 0));
}

void CDnxTovWindow::EnableDropFiles() { m_window->EnableDropFiles(); }

void CDnxTovWindow::DisableDropFiles() { m_window->DisableDropFiles(); }
