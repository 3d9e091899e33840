#pragma once

#include <string>

#include "platform/win32.h"

namespace tavrel::test {

// A plain top-level window of the test's own (a class of its own with
// DefWindowProcA), with a client area of width by height, shown; made and
// destroyed on the calling thread, whose messages the test pumps.
class TestWindow {
 public:
  TestWindow(int width = 200, int height = 100);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return m_hwnd; }
  // Destroys the window now (the object stays).
  void Destroy();

  // Removes and dispatches every message waiting for this thread.
  static void Pump();
  // The colour (0x00RRGGBB) at (x, y) of the window's client area as the system shows it.
  std::uint32_t PixelAt(int x, int y) const;

 private:
  std::string m_class;
  HWND m_hwnd = nullptr;
};

}  // namespace tavrel::test
