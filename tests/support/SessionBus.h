#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace tavrel::test {

// A D-Bus session bus of the test's own, for the desktop's programs that the
// test runs (xdg-open asks the bus which desktop runs; a desktop's file
// manager starts its services through it): a dbus-daemon tied to this
// process (see SpawnTied), listening in a folder of its own.
// DBUS_SESSION_BUS_ADDRESS names it while the object lives; the destructor
// ends the daemon, reaps it and puts the variable back as it was.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // False when the daemon could not be started.
  bool ok() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

 private:
  TempDir m_dir;
  pid_t m_pid = -1;
  std::optional<std::string> m_oldAddress;
};

}  // namespace tavrel::test
