#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::test {

// The explorer program run as a child of the test, in a working folder of the
// test's choosing and with the test's environment (DISPLAY, PATH,
// TAVREL_DRIVES, ...). The destructor kills it if it still runs and always
// reaps it.
class ExplorerProcess {
 public:
  ExplorerProcess(const std::string& program, const std::string& workingFolder);
  // As above, but started through `launcher`: a command (looked up on PATH)
  // that runs the program, given as its last argument, in its own place, as
  // setpriv does; pid() is then the program's.
  ExplorerProcess(const std::vector<std::string>& launcher, const std::string& program,
                  const std::string& workingFolder);
  ~ExplorerProcess();
  ExplorerProcess(const ExplorerProcess&) = delete;
  ExplorerProcess& operator=(const ExplorerProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // Waits at most `timeout` for the program to end by itself and reaps it.
  // Its exit code, 128 + the signal when a signal ended it, or nullopt when
  // it still runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

  // The program's own child processes, running or zombie (none once it has
  // ended).
  std::vector<pid_t> Children() const;

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;  // set once reaped
};

// The processes whose parent is `parent`, running or zombie, with their
// command names (comm).
struct ProcessInfo {
  pid_t pid;
  std::string name;
  char state;
};
std::vector<ProcessInfo> ChildrenOf(pid_t parent);

}  // namespace tavrel::test
