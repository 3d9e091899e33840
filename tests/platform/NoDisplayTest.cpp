// Without an X display: one line on standard error, and window calls fail as
// on Windows. Runs in a child process of its own with DISPLAY unset.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"

extern char** environ;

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
    EXPECT_EQ(CreateWindowExA(0, "NoDisplayClass", "x", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), 1167u);  // "The device is not connected"
  }
  EXPECT_EQ(GetDC(nullptr), nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(UnregisterClassA("NoDisplayClass", nullptr));
}

TEST(NoDisplay, SaysCannotOpenDisplayOnceAndCreationFails) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) environment.emplace_back(*e);
  environment.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
  std::string filter = "--gtest_filter=NoDisplayChild.WindowCallsFail";
  char self[] = "/proc/self/exe";
  char* argv[] = {self, filter.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ASSERT_EQ(rc, 0);

  std::string errors;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;  // generous: the child only fails fast
    char buffer[512];
    const ssize_t n = read(out[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    errors.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
  EXPECT_EQ(errors, "cannot open display\n");
}

}  // namespace
