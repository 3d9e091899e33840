/*
 * Takes one window from class registration to the end of its message loop, all inside
 * CreateAndRun. Virtual after-steps let a derived class act between creation, showing and
 * updating, and MessageLoop calls OnIdle whenever the queue is empty. m_hWnd is set before the
 * first after-step and cleared once the loop has returned.
 */
#include "host/QuorWindowDetailEx.h"

CQuorWindowDetailEx::~CQuorWindowDetailEx() = default;

int CQuorWindowDetailEx::CreateAndRun(WNDCLASSEXA& windowClass, const char* title, int x, int y, int width, int height,
                                      DWORD style, int showCmd, HMENU menu, HWND parent, LPVOID param) {
  // A failed registration shows up as a failed creation below.
  RegisterClassExA(&windowClass);

  // AdjustWindowRect grows this client rectangle outwards, so left and top can turn negative; the
  // outer size is therefore taken from the differences.
  RECT frame{0, 0, width, height};
  const BOOL hasMenu = (menu != nullptr || windowClass.lpszMenuName != nullptr) ? TRUE : FALSE;
  if (!AdjustWindowRect(&frame, style, hasMenu)) return static_cast<int>(GetLastError());

  if (parent == nullptr) parent = GetDesktopWindow();

  m_hWnd = CreateWindowExA(0, windowClass.lpszClassName, title, style, x, y, frame.right - frame.left,
                           frame.bottom - frame.top, parent, menu, windowClass.hInstance, param);
  if (m_hWnd == nullptr) return static_cast<int>(GetLastError());

  if (!AfterCreate()) return -1;
  ShowWindow(m_hWnd, showCmd);
  if (!AfterShow()) return -1;
  UpdateWindow(m_hWnd);
  if (!AfterUpdate()) return -1;

  MessageLoop();

  m_hWnd = nullptr;
  UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
  return 0;
}

void CQuorWindowDetailEx::MessageLoop() {
  MSG msg;
  for (;;) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // PeekMessageA reports WM_QUIT like any other message, so the loop has to test for it.
      if (msg.message == WM_QUIT) break;
    } else if (!OnIdle()) {
      break;
    }
  }
}

// QS_ALLINPUT also wakes for messages sent by other threads, which the next PeekMessageA then
// delivers.
bool CQuorWindowDetailEx::OnIdle() {
  // Asleep until the next message, and back at least every kIdleWaitMs.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleWaitMs, QS_ALLINPUT);
  return true;
}

bool CQuorWindowDetailEx::AfterCreate() { return true; }
bool CQuorWindowDetailEx::AfterShow() { return true; }
bool CQuorWindowDetailEx::AfterUpdate() { return true; }
