/*
 * Starts a dbus-daemon, waits for the address it prints into a pipe and only then points
 * DBUS_SESSION_BUS_ADDRESS at it.
 */
#include "tests/support/SessionBus.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/Spawn.h"

namespace tavrel::test {

SessionBus::SessionBus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_oldAddress = address;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<Redirect> redirects = {{3, fds[1]}};
  if (devnull >= 0) redirects.insert(redirects.end(), {{0, devnull}, {1, devnull}, {2, devnull}});
  // The daemon prints its address on descriptor 3 once it listens.
  m_pid = SpawnTied({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + (m_dir / "bus"),
                     "--print-address=3"},
                    EnvironmentWith({}), "/", redirects);
  if (devnull >= 0) close(devnull);
  // Must come before the read: while this process holds the write end, a daemon that dies without
  // printing would never bring the end of file.
  close(fds[1]);
  const std::string address = m_pid > 0 ? ReadFirstLine(fds[0]) : "";
  close(fds[0]);
  if (address.empty()) {
    if (m_pid > 0) EndChild(m_pid, SIGTERM);
    // Marks the start as failed, so the destructor neither ends a process nor touches the
    // variable.
    m_pid = -1;
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

SessionBus::~SessionBus() {
  if (m_pid <= 0) return;
  EndChild(m_pid, SIGTERM);
  if (m_oldAddress) {
    setenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress->c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace tavrel::test
