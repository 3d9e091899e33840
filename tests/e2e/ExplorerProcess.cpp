/*
 * Spawns a program as a child process, follows it until it is reaped, and finds the children of a
 * process through /proc. A failed spawn leaves m_pid at -1, and m_status is filled once
 * WaitForExit has reaped the child. The destructor, WaitForExit and Children check both first,
 * because the system may reuse a reaped pid for another process.
 */
#include "tests/e2e/ExplorerProcess.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "tests/support/Wait.h"

extern char** environ;

namespace tavrel::test {

ExplorerProcess::ExplorerProcess(const std::string& program, const std::string& workingFolder)
    : ExplorerProcess(std::vector<std::string>{}, program, workingFolder) {}

ExplorerProcess::ExplorerProcess(const std::vector<std::string>& launcher, const std::string& program,
                                 const std::string& workingFolder) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  std::vector<char*> argv;
  // The pointers borrow the callers' strings, which outlive the spawn call; argv[0] is the
  // launcher's first word, or the program itself when the launcher is empty.
  for (const std::string& word : launcher) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ExplorerProcess::~ExplorerProcess() {
  if (m_pid <= 0 || m_status) return;
  kill(m_pid, SIGKILL);
  // A signal can interrupt the wait, and giving up then would leave a zombie.
  while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::optional<int> ExplorerProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (m_pid <= 0 || m_status) return m_status;
  WaitUntil(
      [&] {
        int raw = 0;
        // WNOHANG returns 0 while the child runs, so each poll comes back at once and the timeout
        // holds.
        if (waitpid(m_pid, &raw, WNOHANG) != m_pid) return false;
        // A child ended by SIGKILL (9) gives 137.
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return true;
      },
      timeout);
  return m_status;
}

std::vector<pid_t> ExplorerProcess::Children() const {
  std::vector<pid_t> pids;
  if (m_pid <= 0 || m_status) return pids;
  for (const ProcessInfo& child : ChildrenOf(m_pid)) pids.push_back(child.pid);
  return pids;
}

std::vector<ProcessInfo> ChildrenOf(pid_t parent) {
  std::vector<ProcessInfo> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid ..."; comm may hold anything, so split at the last ')'.
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    // In "42 (a) b) S 7" the last ')' is at 8, the state at 10 and the parent at 12. A process
    // that ended since readdir reads as empty and is skipped.
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    const pid_t ppid = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
    if (ppid != parent) continue;
    children.push_back(ProcessInfo{static_cast<pid_t>(std::atol(entry->d_name)),
                                   stat.substr(open + 1, close - open - 1), stat[close + 2]});
  }
  closedir(proc);
  return children;
}

}  // namespace tavrel::test
