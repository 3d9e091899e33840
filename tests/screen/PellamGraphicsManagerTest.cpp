#include <gtest/gtest.h>

#include <string>

#include "controls/Attributes.h"
#include "screen/PellamGraphicsManager.h"

namespace tavrel::test {
namespace {

using namespace kbt;

// A handle that names no window: the manager falls back to drawing off
// screen and says why on stderr, once for that window.
TEST(PellamGraphicsManager, AWindowItCannotPresentToIsSaidOnceAndDrawnOffScreen) {
  CPellamGraphicsManager manager;
  manager.SetAttribute(tov::ATTR_HWND_SHARED, 0x7654321);
  testing::internal::CaptureStderr();
  manager.OnRegist();
  manager.OnRegist();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(manager.GetOffscreenPresenter(), nullptr);
  EXPECT_FALSE(manager.IsPresentingToWindow());
  EXPECT_EQ(said,
            "kbt: frames are drawn off screen, not shown: the window cannot be presented to (no display, no such "
            "window, or no memory for its frame)\n");
}

}  // namespace
}  // namespace tavrel::test
