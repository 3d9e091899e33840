// When the X server goes away, the process lives on and its windows go:
// each gets WM_DESTROY on its own thread, so the message loop can end.
// Runs in a child process with an X server of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/win32.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kChildVariable = "TAVREL_LOST_DISPLAY_CHILD";

bool g_destroyed = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    g_destroyed = true;
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(LostDisplayChild, WindowsGoWithTheServer) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of LostDisplay";
  auto server = std::make_unique<tavrel::test::XvfbServer>(320, 240);
  ASSERT_TRUE(server->ok());
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "LostDisplayClass";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "LostDisplayClass", "x", WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  server.reset();  // the server ends

  bool quit = false;
  EXPECT_TRUE(tavrel::test::WaitUntil([&] {
    MSG msg;
    while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&msg);
      quit = msg.message == WM_QUIT;
    }
    return quit;
  }));
  EXPECT_TRUE(g_destroyed);
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  // New windows cannot be made any more, and nothing ends the process.
  EXPECT_EQ(CreateWindowExA(0, "LostDisplayClass", "y", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(UnregisterClassA("LostDisplayClass", nullptr));
}

TEST(LostDisplay, ProcessLivesOnAndItsWindowsAreDestroyed) {
  const tavrel::test::ChildResult child = tavrel::test::RunThisProgram(
      {"--gtest_filter=LostDisplayChild.WindowsGoWithTheServer"}, {std::string(kChildVariable) + "=1"}, {});
  ASSERT_TRUE(child.started);
  EXPECT_TRUE(child.exited && child.exitCode == 0) << child.standardError;
}

}  // namespace
