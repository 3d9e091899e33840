#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "host/QuorHwndMap.h"
#include "host/QuorWindowDetailEx.h"
#include "host/WindowSpec.h"

// A fixed-size window with caption, system menu and minimise box.
inline constexpr DWORD kFixedWindowStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// One top-level window with its own class and message loop. Messages reach
// the object through the program's handle map (g_quorWindowMap) and, inside
// it, through a table from message number to member handler.
//
// Threads: the object belongs to the thread that calls Run. Run, the loop,
// WindowProc, the handlers and every hook (OnCreated, CanClose, OnDropFiles)
// run there. Another thread may reach the window only through synchronous
// messages on its handle (SendMessageA, SetWindowTextA), which the loop serves.
class CQuorWindow : public CQuorWindowDetailEx {
 public:
  // A message handler: called on this object with the window handle, WPARAM and LPARAM.
  typedef LRESULT (CQuorWindow::*MessageHandler)(HWND hwnd, WPARAM wParam, LPARAM lParam);

  // Handle null, both flags 0, WM_CLOSE and WM_DESTROY in the handler table.
  CQuorWindow();
  // Empties the handler table; destroys no window and leaves the handle map alone.
  ~CQuorWindow() override;

  // Registers a class for StaticWindowProc, creates the window with a client
  // area of width x height logical pixels, 96 an inch, and runs its message
  // loop. The client area has as many device pixels as that size takes at the
  // screen's dots an inch (GetDpiForSystem; on Windows the window's own
  // monitor's once it is made, and again whenever it moves to a monitor of
  // another scale, WM_DPICHANGED). Null instance, icon,
  // cursor and brush take the defaults (this module, the application icon,
  // the arrow, the white brush); x or y kWindowCentred centres the window in
  // that direction (y 16 pixels above centre). Returns when the loop has ended:
  // 0 then, -1 when an after-step refused, else the system error code of the
  // step that failed.
  int Run(const char* title, const char* className, std::int32_t width, std::int32_t height, std::int32_t x,
          std::int32_t y, DWORD style, int showCmd, HINSTANCE instance, HICON icon, HCURSOR cursor, HBRUSH background,
          const char* menuName, HICON smallIcon, HMENU menu, HWND parent, LPVOID param);

  // Enters (or replaces) the handler for `msg`.
  void SetMessageHandler(UINT msg, MessageHandler handler);
  // Makes the window accept dropped files (now if it exists, else from its
  // creation on) and routes WM_DROPFILES to OnWmDropFiles.
  void EnableDropFiles();
  // Makes the window refuse dropped files.
  void DisableDropFiles();

  // The window procedure that Run puts into the class: forwards to the
  // object entered for `hwnd` in g_quorWindowMap, or to DefWindowProcA.
  static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // 1 once the message loop has returned; 0 at construction and while Run runs.
  std::int32_t GetLoopEnded() const { return m_loopEnded; }
  // 1 while the window is to accept dropped files.
  std::int32_t GetDropAccept() const { return m_dropAccept; }

  // Runs the base loop, then sets the loop-ended flag.
  void MessageLoop() override;
  // Enters the object into g_quorWindowMap, applies the drop-accept flag,
  // calls OnCreated() and answers true.
  bool AfterCreate() override;

  // Calls the table's handler for `msg`, or DefWindowProcA when there is none.
  virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The window exists and is in the handle map; it is not shown yet.
  virtual void OnCreated();
  // Asked on a close request; false keeps the window. Default: true.
  virtual bool CanClose();
  // Called with the dropped paths (at least one), in the system's order. Default: false; the result is unused.
  virtual bool OnDropFiles(const std::list<std::string>& files);

  // WM_CLOSE: destroys the window through DefWindowProcA when CanClose() agrees; 0 otherwise.
  virtual LRESULT OnWmClose(HWND hwnd, WPARAM wParam, LPARAM lParam);
  // WM_DESTROY: posts the quit message (exit code 0); returns 0.
  virtual LRESULT OnWmDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam);
  // WM_DROPFILES: collects the paths of the drop in wParam, calls
  // OnDropFiles when there is at least one, releases the drop; returns 0.
  virtual LRESULT OnWmDropFiles(HWND hwnd, WPARAM wParam, LPARAM lParam);
#if defined(_WIN32)
  // Moves and sizes the window to the rectangle the system suggests for its
  // new dots an inch.
  LRESULT OnWmDpiChanged(HWND hwnd, WPARAM wParam, LPARAM lParam);
#endif

 private:
  std::int32_t m_loopEnded = 0;
  std::map<UINT, MessageHandler> m_handlers;
  std::int32_t m_dropAccept = 0;
  // The client size in logical pixels, as given to Run.
  std::int32_t m_logicalWidth = 0;
  std::int32_t m_logicalHeight = 0;
};

// The program's one map from window handle to the object that serves it.
// Written (AfterCreate) and read (StaticWindowProc) only on the window's
// thread. Entries stay after their window is destroyed.
extern CQuorHwndMap<CQuorWindow*> g_quorWindowMap;
