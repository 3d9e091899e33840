#pragma once

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/TempDir.h"

namespace tavrel::test {

// A stand-in `xdg-open`, first on PATH while the object lives. It reads its
// own status with shell builtins only: a forked reader could see the mask the
// shell holds around its own fork instead of the one it was started with.
// Each run
// writes, for the record file named by TAVREL_XDG_RECORD:
//   <record>.status  the SigBlk and SigIgn lines of its /proc status, and
//                    "fd 57 open" when descriptor 57 reached it;
//   <record>         argc, then each argument, each ended by a NUL
//                    (written last, by rename, so it appears whole).
// It then waits while the file named by TAVREL_XDG_HOLD (when set) exists,
// and exits with the status in TAVREL_XDG_EXIT (0 when not set), as
// xdg-open does: 2 for a missing file, 3 when no program can open it.
class XdgOpenStandIn {
 public:
  XdgOpenStandIn() {
    m_dir.MakeDir("bin");
    const std::string script = m_dir / "bin/xdg-open";
    m_dir.WriteFile("bin/xdg-open",
                    "#!/bin/sh\n"
                    "out=\"$TAVREL_XDG_RECORD\"\n"
                    "{ while IFS= read -r l; do case $l in SigBlk:*|SigIgn:*) printf '%s\\n' \"$l\";; esac; done"
                    " < /proc/$$/status; [ -e /proc/$$/fd/57 ] && echo 'fd 57 open'; }"
                    " > \"$out.status\"\n"
                    "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\""
                    " && mv \"$out.part\" \"$out\"\n"
                    "if [ -n \"$TAVREL_XDG_HOLD\" ]; then while [ -e \"$TAVREL_XDG_HOLD\" ]; do sleep 1; done; fi\n"
                    "exit \"${TAVREL_XDG_EXIT:-0}\"\n");
    chmod(script.c_str(), 0755);
    if (const char* path = std::getenv("PATH")) m_oldPath = path;
    setenv("PATH", ((m_dir / "bin") + ":" + m_oldPath).c_str(), 1);
  }
  ~XdgOpenStandIn() {
    setenv("PATH", m_oldPath.c_str(), 1);
    unsetenv("TAVREL_XDG_RECORD");
    unsetenv("TAVREL_XDG_HOLD");
    unsetenv("TAVREL_XDG_EXIT");
  }
  XdgOpenStandIn(const XdgOpenStandIn&) = delete;
  XdgOpenStandIn& operator=(const XdgOpenStandIn&) = delete;

  // Names a fresh record file for the next run and returns its path.
  std::string NextRecord() {
    const std::string record = m_dir / ("record" + std::to_string(++m_count));
    setenv("TAVREL_XDG_RECORD", record.c_str(), 1);
    return record;
  }

  // Waits (generously) for a run's record; its arguments without argv[0],
  // or false when the record never came or is malformed.
  static bool WaitForRecord(const std::string& record, std::vector<std::string>& args) {
    if (!WaitFor([&] { return access(record.c_str(), F_OK) == 0; })) return false;
    std::ifstream in(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::string field;
    for (const char c : bytes) {
      if (c == '\0') {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    if (fields.empty() || !field.empty() || fields[0] != std::to_string(fields.size() - 1)) return false;
    args.assign(fields.begin() + 1, fields.end());
    return true;
  }

  static std::string ReadStatus(const std::string& record) {
    std::ifstream in(record + ".status", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // True once this process has no child named xdg-open left, running or
  // zombie, and no zombie child at all; false after a generous time-out.
  static bool WaitUntilNoChildLeft() {
    return WaitFor([] { return !HasLingeringChild(); });
  }

 private:
  template <typename Condition>
  static bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static bool HasLingeringChild() {
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      // Read with read(): a process that has gone since the listing fails the
      // read (ESRCH), which a stream would throw as an exception.
      std::string stat;
      const int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        char buffer[1024];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) stat.assign(buffer, static_cast<std::size_t>(got));
        close(fd);
      }
      // "pid (comm) state ppid ..."; comm may hold anything, so split at the last ')'.
      const size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
      const std::string comm = stat.substr(open + 1, close - open - 1);
      const char state = stat[close + 2];
      const size_t ppidEnd = stat.find(' ', close + 4);
      const std::string ppid = stat.substr(close + 4, ppidEnd - (close + 4));
      if (ppid == self && (state == 'Z' || comm == "xdg-open")) found = true;
    }
    closedir(proc);
    return found;
  }

  TempDir m_dir;
  std::string m_oldPath;
  int m_count = 0;
};

}  // namespace tavrel::test
