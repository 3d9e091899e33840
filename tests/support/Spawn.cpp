/*
 * Starts and ends child processes and reads what they report. SpawnTied forks, lets the child set
 * itself up and exec, and learns the outcome through a close-on-exec pipe, so it returns only
 * after the exec has worked or a step has failed. A pid it returns stays with the caller until
 * EndChild reaps it. EnvironmentWith builds the environment to pass in, and ReadFirstLine takes a
 * line from a pipe the child writes to.
 */
#include "tests/support/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace tavrel::test {
namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Where the child keeps the redirects' sources until it puts them in place:
// above any target, so that one redirect cannot overwrite another's source.
constexpr int kParkedBase = 100;

}  // namespace

// With set {"A=1"} and unset {"B"}, the inherited A and B entries go and "A=1" is appended. A name
// in both lists stays, with the value from `set`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set, const std::vector<std::string>& unset) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = NameOf(entry);
    const bool dropped = std::find(unset.begin(), unset.end(), name) != unset.end() ||
                         std::any_of(set.begin(), set.end(), [&](const std::string& s) { return NameOf(s) == name; });
    if (!dropped) entries.push_back(entry);
  }
  entries.insert(entries.end(), set.begin(), set.end());
  return entries;
}

pid_t SpawnTied(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& directory, const std::vector<Redirect>& redirects) {
  // Everything the child uses is made before the fork: between fork and exec
  // it may only make async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const char* folder = directory.empty() ? nullptr : directory.c_str();
  // The child writes its errno here when it cannot exec; exec closes it.
  int report[2];
  if (argv.empty() || pipe2(report, O_CLOEXEC) != 0) return -1;
  // Sized here because the child may not allocate; it only fills the slots in.
  std::vector<int> parked(redirects.size(), -1);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    int error = 0;
    sigset_t none;
    sigemptyset(&none);
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) error = errno;
    // The parent may have ended before the prctl took hold.
    if (error == 0 && getppid() != parent) error = ESRCH;
    // A signal mask survives exec, so signals blocked in the calling thread would stay blocked in
    // the new program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (std::size_t i = 0; error == 0 && i < redirects.size(); ++i)
      if ((parked[i] = fcntl(redirects[i].source, F_DUPFD_CLOEXEC, kParkedBase)) < 0) error = errno;
    // The parked copies are close-on-exec, but dup2 onto a different number clears that flag, so
    // just the targets stay open. This holds even when a source equals its target.
    for (std::size_t i = 0; error == 0 && i < redirects.size(); ++i)
      if (dup2(parked[i], redirects[i].target) < 0) error = errno;
    if (error == 0 && folder != nullptr && chdir(folder) != 0) error = errno;
    if (error == 0) {
      execvpe(args[0], args.data(), env.data());
      error = errno;
    }
    while (write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // While the parent held this write end, the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  // Zero bytes mean exec closed the pipe. Otherwise the failed child is reaped first and errno set
  // last, since waitpid may change it.
  if (got > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = error;
    return -1;
  }
  return pid;
}

void EndChild(pid_t pid, int signal) {
  kill(pid, signal);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string ReadFirstLine(int fd, std::chrono::seconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char c;
    // One byte at a time, so whatever follows the newline stays in the pipe for a later reader.
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // At end of file a partial line is dropped: "93" without a newline gives "".
    if (n <= 0) return "";
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

}  // namespace tavrel::test
