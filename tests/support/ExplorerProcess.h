#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tavrel::test {

// The explorer program (or any program) run as a child of the test, tied to
// it (see SpawnTied). The destructor kills it if it still runs and always
// reaps it.
class ExplorerProcess {
 public:
  // Started through `launcher`: a command (looked up on PATH) that runs the
  // program, given as its last argument, in its own place, as setpriv does;
  // pid() is then the program's. An empty launcher runs the program itself.
  // It runs in `workingFolder` with this process's environment and output.
  ExplorerProcess(const std::vector<std::string>& launcher, const std::string& program,
                  const std::string& workingFolder);
  // Started in `workingFolder`, or when it is empty in the folder that holds
  // the program (and its two pictures), in this process's environment plus
  // the "NAME=value" entries given, with standard output to /dev/null and
  // standard error into a file of its own that StandardError() reads.
  ExplorerProcess(const std::string& program, const std::vector<std::string>& environment,
                  const std::string& workingFolder = "");
  ~ExplorerProcess();
  ExplorerProcess(const ExplorerProcess&) = delete;
  ExplorerProcess& operator=(const ExplorerProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // Waits at most `timeout` for the program to end by itself and reaps it.
  // Its exit code, 128 + the signal when a signal ended it, or nullopt when
  // it still runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // A description of how it ended: "exit 0", "signal 9", "running".
  std::string Outcome() const;

  // The program's own child processes, running or zombie (none once it has
  // ended).
  std::vector<pid_t> Children() const;

  // Everything the program wrote to its standard error so far; empty unless
  // it was started with standard error into a file.
  std::string StandardError() const;

 private:
  void Spawn(const std::vector<std::string>& launcher, const std::string& program, const std::string& workingFolder,
             const std::vector<std::string>& environment, bool captureOutput);

  TempDir m_dir;
  bool m_capturesOutput = false;
  pid_t m_pid = -1;
  int m_pidfd = -1;
  std::optional<int> m_raw;  // the wait status, set once reaped
};

// What can be read of the file at `path`, empty when there is none. A
// process's /proc files fail to read (not throw) once the process has ended,
// which may happen in the middle.
std::string ReadWhole(const std::string& path);

// The processes whose parent is `parent`, running or zombie, with their
// command names (comm).
struct ProcessInfo {
  pid_t pid;
  std::string name;
  char state;
};
std::vector<ProcessInfo> ChildrenOf(pid_t parent);
// The same, only their ids.
std::set<pid_t> ChildPids(pid_t parent);

// Makes this process the reaper of its orphaned descendants, so that a
// grandchild left behind by a child shows up in ChildrenOf(getpid()).
bool BecomeSubreaper();

// The number of open sockets of a process (for an X server: its listening
// sockets plus one per client connection), or -1 when it cannot be read.
int SocketCount(pid_t pid);

// The child of this process whose command name is `name`, or -1.
pid_t ChildNamed(const std::string& name);

}  // namespace tavrel::test
