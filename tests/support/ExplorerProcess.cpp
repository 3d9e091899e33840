/*
 * Runs a program as a tied child, waits for its end and reads the state of processes from /proc.
 * Both constructors go through Spawn, which sets m_pid only when the start worked. WaitForExit
 * reaps the child and keeps its wait status in m_raw; from then on the methods answer from that
 * status and leave the pid alone, since the kernel may give the number to another process. The
 * free functions that look for children share one walk over /proc.
 */
#include "tests/support/ExplorerProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "tests/support/Spawn.h"

namespace tavrel::test {
namespace {

// Calls visit(pid, comm, state, parent) for each process in /proc. Its stat
// is "pid (comm) state ppid ..."; the name may hold anything, so it ends at
// the last ')'.
template <typename Visit>
void ForEachProcess(Visit visit) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string stat = ReadWhole(std::string("/proc/") + entry->d_name + "/stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    // The state stands two characters after the ')' and the parent's id four: in "7 (sh) S 1" the
    // ')' is at 5, the state at 7, the parent at 9. A process that ended since readdir gives an
    // empty text and is skipped here.
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    const pid_t parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
    visit(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)), stat.substr(open + 1, close - open - 1),
          stat[close + 2], parent);
  }
  closedir(proc);
}

}  // namespace

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[4096];
  for (;;) {
    // Reads to the end without asking for a size, because /proc files report a size of 0. An
    // interrupted read is tried again; another error ends the loop and keeps the bytes read so
    // far.
    const ssize_t got = read(fd, block, sizeof block);
    if (got > 0) {
      bytes.append(block, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return bytes;
}

ExplorerProcess::ExplorerProcess(const std::vector<std::string>& launcher, const std::string& program,
                                 const std::string& workingFolder) {
  Spawn(launcher, program, workingFolder, {}, false);
}

ExplorerProcess::ExplorerProcess(const std::string& program, const std::vector<std::string>& environment,
                                 const std::string& workingFolder) {
  // With no folder given, "/opt/x/prog" runs in "/opt/x".
  Spawn({}, program, workingFolder.empty() ? program.substr(0, program.rfind('/')) : workingFolder, environment, true);
}

void ExplorerProcess::Spawn(const std::vector<std::string>& launcher, const std::string& program,
                            const std::string& workingFolder, const std::vector<std::string>& environment,
                            bool captureOutput) {
  std::vector<std::string> argv = launcher;
  argv.push_back(program);
  m_capturesOutput = captureOutput;
  std::vector<Redirect> redirects;
  int devnull = -1, errors = -1;
  if (captureOutput) {
    devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    errors = open((m_dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Without both files nothing is started: m_pid stays -1, so started() is false.
    if (devnull < 0 || errors < 0) {
      if (devnull >= 0) close(devnull);
      if (errors >= 0) close(errors);
      return;
    }
    redirects = {{1, devnull}, {2, errors}};
  }
  const pid_t pid = SpawnTied(argv, EnvironmentWith(environment), workingFolder, redirects);
  if (devnull >= 0) close(devnull);
  if (errors >= 0) close(errors);
  if (pid < 0) return;
  m_pid = pid;
  // A descriptor that becomes readable when the process ends, so that the
  // wait for it needs no polling; older kernels have none.
  m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

ExplorerProcess::~ExplorerProcess() {
  // A set m_raw means the child is already reaped, and a signal to its old pid could hit a
  // stranger.
  if (m_pid > 0 && !m_raw) EndChild(m_pid, SIGKILL);
  if (m_pidfd >= 0) close(m_pidfd);
}

std::optional<int> ExplorerProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (m_pid > 0 && !m_raw) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int raw = 0;
      // Asked before the deadline is looked at, so a timeout of 0 still reaps a child that has
      // already ended.
      const pid_t done = waitpid(m_pid, &raw, WNOHANG);
      if (done == m_pid) {
        m_raw = raw;
        break;
      }
      // An error other than an interruption, such as no such child, would not go away by waiting;
      // m_raw stays empty and the result is nullopt.
      if (done < 0 && errno != EINTR) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (m_pidfd >= 0) {
        pollfd p{m_pidfd, POLLIN, 0};
        // Waits at most a second at a time, which also keeps a very long timeout within poll's
        // int. The result is not needed, as the next round asks waitpid again.
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  if (!m_raw) return std::nullopt;
  // A program killed by signal 9 gives 128 + 9 = 137, the way a shell reports it. Later calls
  // return the same value from m_raw.
  return WIFEXITED(*m_raw) ? WEXITSTATUS(*m_raw) : 128 + WTERMSIG(*m_raw);
}

std::string ExplorerProcess::Outcome() const {
  if (!m_raw) return "running";
  if (WIFEXITED(*m_raw)) return "exit " + std::to_string(WEXITSTATUS(*m_raw));
  if (WIFSIGNALED(*m_raw)) return "signal " + std::to_string(WTERMSIG(*m_raw));
  return "status " + std::to_string(*m_raw);
}

std::vector<pid_t> ExplorerProcess::Children() const {
  std::vector<pid_t> pids;
  if (m_pid <= 0 || m_raw) return pids;
  for (const ProcessInfo& child : ChildrenOf(m_pid)) pids.push_back(child.pid);
  return pids;
}

std::string ExplorerProcess::StandardError() const {
  return m_capturesOutput ? ReadWhole(m_dir / "stderr") : std::string();
}

std::vector<ProcessInfo> ChildrenOf(pid_t parent) {
  std::vector<ProcessInfo> children;
  ForEachProcess([&](pid_t pid, const std::string& comm, char state, pid_t ppid) {
    if (ppid == parent) children.push_back(ProcessInfo{pid, comm, state});
  });
  return children;
}

std::set<pid_t> ChildPids(pid_t parent) {
  std::set<pid_t> pids;
  for (const ProcessInfo& child : ChildrenOf(parent)) pids.insert(child.pid);
  return pids;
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
    // readlink adds no terminating zero, so the text is built from the length it returns. A target
    // longer than the buffer is cut, which does not matter as only its start is compared.
    const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0) ++count;
  }
  closedir(fds);
  return count;
}

// When several children share the name, the last one listed wins. Linux keeps at most 15
// characters of a command name, so a longer `name` finds nothing.
pid_t ChildNamed(const std::string& name) {
  pid_t found = -1;
  for (const ProcessInfo& child : ChildrenOf(getpid()))
    if (child.name == name) found = child.pid;
  return found;
}

}  // namespace tavrel::test
