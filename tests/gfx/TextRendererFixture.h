#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "gfx/Canvas.h"
#include "gfx/TextRenderer.h"

// What the tests of both text renderers (FreeType on Linux, Uniscribe on Windows)
// share: one renderer for the whole suite and ways to look at what it drew.
namespace tavrel::test {

inline constexpr std::uint32_t kBlack = 0xFF000000;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

struct Ink {
  int count = 0;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// Where a canvas cleared to black has been drawn on, in device pixels.
inline Ink FindInk(const kbt::Canvas& canvas) {
  Ink ink;
  for (int y = 0; y < canvas.DeviceHeight(); ++y)
    for (int x = 0; x < canvas.DeviceWidth(); ++x)
      if (canvas.Pixel(x, y) != kBlack) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

inline bool SamePixels(const kbt::Canvas& a, const kbt::Canvas& b) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The renderer is made once for the suite: finding the faces is the slow part.
class TextRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_renderer = new kbt::TextRenderer(); }
  static void TearDownTestSuite() {
    delete s_renderer;
    s_renderer = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_renderer->Ready()) << "no sans-serif face found"; }

  static kbt::Canvas Draw(std::string_view text, int width = 160, int height = 32, int x = 4, int y = 8,
                          std::uint32_t color = kWhite) {
    kbt::Canvas canvas(width, height);
    s_renderer->DrawText(canvas, x, y, text, color);
    return canvas;
  }

  inline static kbt::TextRenderer* s_renderer = nullptr;
};

}  // namespace tavrel::test
