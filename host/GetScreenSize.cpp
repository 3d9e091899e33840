/*
 * Borrows the whole screen's device context just long enough to read its pixel size.
 */
#include "host/GetScreenSize.h"

bool GetScreenSize(int* width, int* height) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  *width = GetDeviceCaps(screen, HORZRES);
  *height = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  return true;
}
