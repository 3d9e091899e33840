#include "tests/support/XvfbServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "tests/support/Spawn.h"

namespace tavrel::test {

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;

  // Xvfb writes its display number to descriptor 3, the pipe's write end. The
  // SIGTERM it gets when this process ends lets it remove its socket and lock.
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<Redirect> redirects = {{3, fds[1]}};
  if (devnull >= 0) redirects.insert(redirects.end(), {{1, devnull}, {2, devnull}});
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
  m_pid = SpawnTied({"Xvfb", "-displayfd", "3", "-screen", "0", geometry, "-nolisten", "tcp", "-ac", "-noreset"},
                    EnvironmentWith({}), "", redirects);
  if (devnull >= 0) close(devnull);
  close(fds[1]);
  if (m_pid < 0) {
    close(fds[0]);
    return;
  }

  // Xvfb writes the display number and a newline once it is ready.
  const std::string number = ReadFirstLine(fds[0]);
  close(fds[0]);
  if (number.empty()) {
    EndChild(m_pid, SIGTERM);
    m_pid = -1;
    return;
  }
  m_display = ":" + number;
  setenv("DISPLAY", m_display.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  if (m_pid > 0) EndChild(m_pid, SIGTERM);
}

}  // namespace tavrel::test
