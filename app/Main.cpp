#include "app/MyFrame.h"
#include "platform/win32.h"

// The explorer takes nothing from its command line; it runs until its window
// is closed and then answers 0. A window that could not be made answers 1; the
// platform has said why on standard error where there is one.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CMyFrame frame;
  frame.Start();
  return frame.GetRunResult() == 0 ? 0 : 1;
}
