/*
 * Runs the test program again as a child and collects its standard error and exit code. The
 * environment and argument arrays are built first, then the child is spawned with its standard
 * error on a pipe. The parent reads that pipe until it ends or the deadline passes, and only then
 * reaps the child.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace tavrel::test {

ChildResult RunThisProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& set,
                           const std::vector<std::string>& unset, std::chrono::milliseconds timeout) {
  ChildResult result;
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // Names are compared up to the '=': with "A=1" in `set`, an inherited "A=0" is dropped, so the
    // child sees one A. `unset` filters inherited entries only.
    const bool dropped =
        std::find(unset.begin(), unset.end(), name) != unset.end() ||
        std::any_of(set.begin(), set.end(), [&](const std::string& s) { return s.substr(0, s.find('=')) == name; });
    if (!dropped) environment.push_back(entry);
  }
  environment.insert(environment.end(), set.begin(), set.end());
  // These pointers refer into the strings of `environment`, which must not change until the spawn
  // is done.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = {program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int err[2];
  // Both ends close by themselves when the child executes; the copy that adddup2 puts on
  // descriptor 2 lacks the flag and stays open.
  if (pipe2(err, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the read below would never report the end of the pipe.
  close(err[1]);
  if (rc != 0) {
    close(err[0]);
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{err[0], POLLIN, 0};
    // A poll that times out or is interrupted goes back to the deadline check, at the latest after
    // a second.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(err[0], buffer, sizeof(buffer));
    if (n <= 0) break;  // the child closed its standard error: it has ended
    result.standardError.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  // The kill must come before the wait, which would otherwise last as long as the child does.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = !timedOut && WIFEXITED(status);
  // A child ended by a signal or the time-out keeps -1, which no real exit code (0 to 255) can
  // equal.
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tavrel::test
