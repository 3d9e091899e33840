/*
 * Points the process's HOME, XDG and session bus variables into a temporary folder and starts a
 * private dbus-daemon there. The constructor saves the old values before overwriting them; the
 * destructor ends the daemon and puts them back. In between, RecordOpensOf installs scripts as
 * default handlers for MIME types, so a test can read what was opened.
 */
#include "tests/support/DesktopSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/Spawn.h"

namespace tavrel::test {
namespace {

constexpr std::pair<const char*, const char*> kFolders[] = {{"HOME", "home"},
                                                            {"XDG_CONFIG_HOME", "config"},
                                                            {"XDG_DATA_HOME", "data"},
                                                            {"XDG_CACHE_HOME", "cache"},
                                                            {"XDG_STATE_HOME", "state"},
                                                            {"XDG_RUNTIME_DIR", "runtime"}};

}  // namespace

void UseSessionFolders(const TempDir& root) {
  for (const auto& [name, folder] : kFolders) {
    root.MakeDir(folder);
    setenv(name, (root / folder).c_str(), 1);
  }
  // The XDG base directory specification wants the runtime folder open to its owner alone.
  chmod((root / "runtime").c_str(), 0700);
  // Set whether or not a daemon runs; the constructor has its daemon listen on this same path.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "runtime/bus")).c_str(), 1);
}

DesktopSession::DesktopSession() {
  for (const auto& [name, folder] : kFolders) {
    const char* value = std::getenv(name);
    // nullopt marks a variable that was unset, as distinct from one set to an empty string, so the
    // destructor can unset it again.
    m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  m_saved.emplace_back("DBUS_SESSION_BUS_ADDRESS", address ? std::optional<std::string>(address) : std::nullopt);
  UseSessionFolders(m_dir);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<Redirect> redirects = {{3, fds[1]}};
  if (devnull >= 0) redirects.insert(redirects.end(), {{0, devnull}, {1, devnull}, {2, devnull}});
  // The daemon prints its address on descriptor 3 once it listens.
  m_bus = SpawnTied({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--address=unix:path=" + (m_dir / "runtime/bus"), "--print-address=3"},
                    EnvironmentWith({}), "/", redirects);
  if (devnull >= 0) close(devnull);
  // With the parent's write end closed, a daemon that exits without printing an address leaves the
  // pipe at end of file.
  close(fds[1]);
  const bool listens = m_bus > 0 && !ReadFirstLine(fds[0]).empty();
  close(fds[0]);
  if (!listens && m_bus > 0) {
    EndChild(m_bus, SIGTERM);
    // Keeps the destructor from ending the same child twice.
    m_bus = -1;
  }
}

DesktopSession::~DesktopSession() {
  if (m_bus > 0) EndChild(m_bus, SIGTERM);
  for (const auto& [name, value] : m_saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

std::string DesktopSession::RecordOpensOf(const std::string& mimeType) {
  const std::string id = "tavrel-record-" + std::to_string(++m_handlers);
  const std::string program = m_dir / (id + ".sh");
  const std::string record = m_dir / (id + ".opened");
  // The record appears whole, by rename.
  m_dir.WriteFile(id + ".sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" +
                                  record + "'\n");
  chmod(program.c_str(), 0755);
  // xdg-open takes Exec's first word as it stands, quotes and all: the path
  // goes unquoted (temporary folders hold no space).
  m_dir.MakeDir("data/applications");
  m_dir.WriteFile("data/applications/" + id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" +
                                                              program + " %f\nMimeType=" + mimeType + ";\n");
  // The list is written from all the defaults so far: a call for image/png after one for
  // text/plain writes both lines.
  m_defaults += mimeType + "=" + id + ".desktop\n";
  m_dir.WriteFile("config/mimeapps.list", "[Default Applications]\n" + m_defaults);
  // The script creates this file when it runs, with the arguments it was given one per line.
  return record;
}

}  // namespace tavrel::test
