#pragma once

#include <cstdint>
#include <string>

// How the native window is to be created. CDnxTovWindow::Start fills in the
// defaults, then the window-level control's OnCreateWindow changes the fields
// it wants.
struct WindowSpec {
  std::string title;
  std::string className;
  // Outer top-left corner on the screen; kWindowCentred centres in that direction.
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Client area in pixels.
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A position value that asks for the window to be centred in that direction.
inline constexpr std::int32_t kWindowCentred = 0x7FFFFFFF;
