/*
 * Spawns a program as a child process, follows it to its end, and answers questions about
 * processes from /proc. The constructor leaves the pid, and a pidfd where the kernel has them, for
 * the code that waits. WaitForEnd() and the destructor share m_status and m_reaped, so a child
 * that has been reaped is not waited for or signalled again. The /proc queries read a changing
 * system, so an answer may be out of date once returned.
 */
#include "tests/reliability/ExplorerProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tavrel::reliability {
namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The command name and the parent of a process, from /proc/<pid>/stat
// ("pid (comm) state ppid ..."; the name may hold anything, so it ends at
// the last ')').
bool ReadStat(const std::string& pid, std::string* comm, pid_t* parent) {
  // A process that ended since /proc was listed gives an empty string here, and the check for the
  // brackets then returns false.
  const std::string stat = ReadWhole("/proc/" + pid + "/stat");
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  // The parent's number starts four characters after the last ')': in "7 (a b) S 1" that bracket
  // is at 6 and the 1 at 10.
  if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) return false;
  *comm = stat.substr(open + 1, close - open - 1);
  *parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
  return true;
}

template <typename Visit>
void ForEachProcess(Visit visit) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string comm;
    pid_t parent = 0;
    if (ReadStat(entry->d_name, &comm, &parent))
      visit(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)), comm, parent);
  }
  closedir(proc);
}

}  // namespace

ExplorerProcess::ExplorerProcess(const std::string& program, const std::vector<std::string>& environment) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // An inherited entry gives way to a given one of the same name; with both present, getenv() in
    // the child could find the old value first.
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& s) { return NameOf(s) == NameOf(entry); });
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  // envp points into the strings of entries, so entries must not change between here and the
  // spawn.
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string path = program;
  std::vector<char*> argv = {path.data(), nullptr};
  const std::string folder = program.substr(0, program.rfind('/'));
  const std::string errorFile = m_dir / "stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself. On failure m_pid stays -1, which makes started()
  // false and turns WaitForEnd() and the destructor's kill into no-ops.
  if (rc != 0) return;
  m_pid = pid;
  // A descriptor that becomes readable when the process ends, so that the
  // wait for it needs no polling; older kernels have none.
  m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

ExplorerProcess::~ExplorerProcess() {
  // Once reaped, the pid may belong to an unrelated process, so it must not be killed.
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
  }
  if (m_pidfd >= 0) close(m_pidfd);
}

bool ExplorerProcess::WaitForEnd(std::chrono::milliseconds timeout) {
  if (m_pid <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!m_reaped) {
    // The state is checked before the deadline, so even a zero timeout notices a child that has
    // already ended.
    const pid_t done = waitpid(m_pid, &m_status, WNOHANG);
    if (done == m_pid) {
      m_reaped = true;
      break;
    }
    if (done < 0 && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (m_pidfd >= 0) {
      pollfd p{m_pidfd, POLLIN, 0};
      // The result is ignored because the loop asks waitpid again anyway. The cap of 1000 ms also
      // keeps a long timeout within poll's int.
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  m_exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  return true;
}

std::string ExplorerProcess::Outcome() const {
  // This depends on reaping: a child that has ended still counts as running until WaitForEnd() has
  // collected it.
  if (!m_reaped) return "running";
  if (WIFEXITED(m_status)) return "exit " + std::to_string(WEXITSTATUS(m_status));
  if (WIFSIGNALED(m_status)) return "signal " + std::to_string(WTERMSIG(m_status));
  return "status " + std::to_string(m_status);
}

std::string ExplorerProcess::StandardError() const { return ReadWhole(m_dir / "stderr"); }

std::set<pid_t> ChildrenOf(pid_t parent) {
  std::set<pid_t> children;
  ForEachProcess([&](pid_t pid, const std::string&, pid_t ppid) {
    if (ppid == parent) children.insert(pid);
  });
  return children;
}

bool BecomeSubreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

int SocketCount(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    // readlink adds no terminating zero, so the length comes from n. A target cut at 63 bytes does
    // no harm, since the prefix alone is compared.
    const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0) ++count;
  }
  closedir(fds);
  return count;
}

pid_t ChildNamed(const std::string& name) {
  pid_t found = -1;
  const pid_t self = getpid();
  ForEachProcess([&](pid_t pid, const std::string& comm, pid_t ppid) {
    // The kernel keeps at most 15 characters of a command name, so a longer `name` finds nothing.
    // Among several matches the last one listed wins.
    if (ppid == self && comm == name) found = pid;
  });
  return found;
}

}  // namespace tavrel::reliability
