// Without an X display: one line on standard error, and window calls fail as
// on Windows. Runs in a child process of its own with DISPLAY unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kChildVariable = "TAVREL_NO_DISPLAY_CHILD";

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The child's part; skipped when run on its own.
TEST(NoDisplayChild, WindowCallsFail) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of NoDisplay";
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "NoDisplayClass";
  ASSERT_NE(RegisterClassExA(&wc), 0);  // classes need no display
  for (int attempt = 0; attempt < 2; ++attempt) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, "NoDisplayClass", "x", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), 1167u);  // "The device is not connected"
  }
  EXPECT_EQ(GetDC(nullptr), nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(UnregisterClassA("NoDisplayClass", nullptr));
}

TEST(NoDisplay, SaysCannotOpenDisplayOnceAndCreationFails) {
  const tavrel::test::ChildResult child = tavrel::test::RunThisProgram(
      {"--gtest_filter=NoDisplayChild.WindowCallsFail"}, {std::string(kChildVariable) + "=1"}, {"DISPLAY"});
  ASSERT_TRUE(child.started);
  EXPECT_TRUE(child.exited && child.exitCode == 0) << "the child's checks failed";
  EXPECT_EQ(child.standardError, "cannot open display\n");
}

}  // namespace
