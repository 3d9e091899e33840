/*
 * Starts Xvfb as a child process and learns its display number through a pipe, whose write end the
 * child gets as descriptor 3. The constructor collects the digits up to the newline and makes the
 * display name from them; the name stays empty when the start fails. The destructor stops the
 * child only if m_pid is positive, so failed starts set it back to -1.
 */
#include "tests/support/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrel::test {

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;

  // The write end must survive exec in the child; dup it to a fixed number.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  }
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb",      "-displayfd", "3",   "-screen",  "0",    geometry.c_str(),
                        "-nolisten", "tcp",        "-ac", "-noreset", nullptr};
  const int rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (devnull >= 0) close(devnull);
  // With the parent's copy open, the read below would not see the end of the pipe when Xvfb exits
  // early, and the loop would run its full 30 seconds.
  close(fds[1]);
  if (rc != 0) {
    m_pid = -1;
    close(fds[0]);
    return;
  }

  // Xvfb writes the display number and a newline once it is ready.
  std::string number;
  const std::time_t deadline = std::time(nullptr) + 30;
  while (std::time(nullptr) < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Wakes at least once a second to check the deadline.
    if (poll(&p, 1, 1000) <= 0) continue;
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // No digit came before the deadline or the end of the pipe; the child is stopped and reaped
  // here, since the destructor will skip it.
  if (number.empty()) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return;
  }
  m_display = ":" + number;
  setenv("DISPLAY", m_display.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // A signal can interrupt the wait; without the retry the child would be left unreaped.
  while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tavrel::test
