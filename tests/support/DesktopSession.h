#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace tavrel::test {

// Points HOME and the XDG base folders (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR) at fresh folders made
// under `root`; DBUS_SESSION_BUS_ADDRESS names the socket "bus" in the
// runtime folder.
void UseSessionFolders(const TempDir& root);

// A desktop session of the test's own, for the desktop's programs that the
// test runs (openbox, the real xdg-open and what it starts): HOME and the XDG
// folders of its own (UseSessionFolders) and a session bus, a dbus-daemon
// tied to this process (see SpawnTied) that listens on the runtime folder's
// "bus". The destructor ends the daemon, reaps it and puts the variables
// back as they were.
class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // False when the bus could not be started.
  bool ok() const { return m_bus > 0; }
  pid_t busPid() const { return m_bus; }

  // Makes a program of the session's own the default application for
  // `mimeType`: it writes the arguments it is started with, one a line, to
  // the file whose path this returns.
  std::string RecordOpensOf(const std::string& mimeType);

 private:
  TempDir m_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;  // the variables as they were
  pid_t m_bus = -1;
  int m_handlers = 0;
  std::string m_defaults;  // the lines of mimeapps.list's [Default Applications]
};

}  // namespace tavrel::test
