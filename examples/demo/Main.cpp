/*
 * Runs the demo screen from WinMain; the exit code is 0.
 */
#include "examples/demo/DemoScreen.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CDemoScreen screen;
  screen.Start();
  return 0;
}
