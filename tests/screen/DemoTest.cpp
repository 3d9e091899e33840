// The demo program as a whole, under the test's own X server: it shows its
// frames, prints what its pointer handlers get, and ends with status 0 when
// its window is asked to close.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;

#ifdef KBT_DEMO_PATH
constexpr const char* kDemoPath = KBT_DEMO_PATH;
#else
constexpr const char* kDemoPath = nullptr;
#endif

// The demo running from its own folder, its standard output read through a
// pipe. The destructor kills it if it still runs, and always reaps it.
class CDemoProcess {
 public:
  explicit CDemoProcess(const std::string& path) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string folder = path.substr(0, path.rfind('/'));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_output = fds[0];
    fcntl(m_output, F_SETFL, O_NONBLOCK);
  }
  ~CDemoProcess() {
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
  }

  bool started() const { return m_pid > 0; }

  // Whether the output has held `line` as a whole line within `timeout`.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout = 10s) {
    return WaitUntil(
        [&] {
          ReadOutput();
          return ("\n" + m_text).find("\n" + line + "\n") != std::string::npos;
        },
        timeout);
  }
  // Whether it ended by itself within `timeout`; its exit status then.
  bool WaitForExit(int* status, std::chrono::milliseconds timeout = 10s) {
    const bool ended = WaitUntil(
        [&] {
          int raw = 0;
          if (waitpid(m_pid, &raw, WNOHANG) != m_pid) return false;
          m_reaped = true;
          *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          return true;
        },
        timeout);
    return ended;
  }
  const std::string& output() const { return m_text; }

 private:
  void ReadOutput() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_output, buffer, sizeof buffer)) > 0) m_text.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_output = -1;
  std::string m_text;
};

TEST(Demo, ShowsItsFramesPrintsPointerEventsAndClosesWithStatusZero) {
  if (kDemoPath == nullptr) GTEST_SKIP() << "built without the demo";
  ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
  XClient x;
  CDemoProcess demo(kDemoPath);
  ASSERT_TRUE(demo.started());
  const Window window = x.WaitForWindowByName("kbt demo");
  ASSERT_NE(window, 0u);

  XClient::Geometry geometry;
  ASSERT_TRUE(x.GetGeometry(window, &geometry));
  EXPECT_EQ(geometry.width, 400u);
  EXPECT_EQ(geometry.height, 300u);
  // The background, the panel, and the picture loaded from the demo's folder.
  tavrel::test::Image image;
  EXPECT_TRUE(WaitUntil([&] {
    return x.Capture(window, &image) && image.At(5, 5) == 0x202830 && image.At(25, 25) == 0x3366CC &&
           image.At(228, 48) != 0x202830;
  }));
  x.Screenshot(window, "kbt-demo.png");  // kept beside the test program for people to look at

  x.MovePointerIn(window, 60, 50);
  EXPECT_TRUE(demo.WaitForLine("hover 60 50")) << demo.output();
  x.Click(1);
  EXPECT_TRUE(demo.WaitForLine("click 60 50")) << demo.output();
  x.Wheel(1);
  EXPECT_TRUE(demo.WaitForLine("wheel 1")) << demo.output();
  x.Wheel(-1);
  EXPECT_TRUE(demo.WaitForLine("wheel -1")) << demo.output();

  x.SendDeleteWindow(window);
  int status = -1;
  ASSERT_TRUE(demo.WaitForExit(&status)) << "the demo did not end";
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(x.Exists(window));
}

}  // namespace
