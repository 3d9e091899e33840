#include "tests/support/XvfbServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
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
  if (m_pid <= 0) return;
  // The server's SIGTERM handler only marks the request, which its loop
  // looks at before each wait for its clients: a signal handled just after
  // that look leaves the server waiting until a client or a timer wakes it,
  // minutes later. So a connection to it follows the signal: the wait that
  // missed the request returns for it, and the server ends.
  kill(m_pid, SIGTERM);
  const int wake = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (wake >= 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + m_display.substr(1);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(wake);
  }
  EndChild(m_pid, SIGTERM);
}

}  // namespace tavrel::test
