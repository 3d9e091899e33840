#include "app/MyFrame.h"
#include "platform/win32.h"

// The explorer takes nothing from its command line; it runs until its window
// is closed.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CMyFrame frame;
  frame.Start();
  return 0;
}
