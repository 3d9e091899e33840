#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tavrel::reliability {

// The real explorer program as a child process: started in the folder that
// holds it and its two pictures, in this process's environment plus the
// "NAME=value" entries given, with standard output to /dev/null and standard
// error into a file of its own that StandardError() reads. The destructor
// kills a process that still runs and always reaps it.
class ExplorerProcess {
 public:
  ExplorerProcess(const std::string& program, const std::vector<std::string>& environment);
  ~ExplorerProcess();
  ExplorerProcess(const ExplorerProcess&) = delete;
  ExplorerProcess& operator=(const ExplorerProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // Waits until the process has ended, at most `timeout`; true once it has
  // ended and been reaped (ended() and exitCode() tell how).
  bool WaitForEnd(std::chrono::milliseconds timeout);
  bool ended() const { return m_reaped; }
  // The exit status when it ended by itself, -1 when a signal ended it.
  int exitCode() const { return m_exitCode; }
  // A description of how it ended: "exit 0", "signal 9", "running".
  std::string Outcome() const;

  // Everything the process wrote to its standard error so far.
  std::string StandardError() const;

 private:
  test::TempDir m_dir;
  pid_t m_pid = -1;
  int m_pidfd = -1;
  bool m_reaped = false;
  int m_status = 0;
  int m_exitCode = -1;
};

// The processes whose parent is `parent`, zombies included, from /proc.
std::set<pid_t> ChildrenOf(pid_t parent);

// Makes this process the reaper of its orphaned descendants, so that a
// grandchild left behind by a child shows up in ChildrenOf(getpid()).
bool BecomeSubreaper();

// The number of open sockets of a process (for an X server: its listening
// sockets plus one per client connection), or -1 when it cannot be read.
int SocketCount(pid_t pid);

// The child of this process whose command name is `name`, or -1.
pid_t ChildNamed(const std::string& name);

}  // namespace tavrel::reliability
