/*
 * Starts the running test binary again as a child with its standard error on a pipe. The parent
 * collects that output until end of file or the deadline, kills the child if the time ran out, and
 * then reaps it.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/Spawn.h"

namespace tavrel::test {

ChildResult RunThisProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& set,
                           const std::vector<std::string>& unset, std::chrono::milliseconds timeout) {
  ChildResult result;
  std::vector<std::string> argv = {"/proc/self/exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return result;
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<Redirect> redirects = {{2, err[1]}};
  if (devnull >= 0) redirects.push_back({1, devnull});
  const pid_t pid = SpawnTied(argv, EnvironmentWith(set, unset), "", redirects);
  if (devnull >= 0) close(devnull);
  // While the parent holds a write end, the pipe never reports end of file, and the loop below
  // would run to its deadline.
  close(err[1]);
  if (pid < 0) {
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
    // One poll waits a second at most, which also keeps the cast to int in range; a quiet or
    // interrupted one goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(err[0], buffer, sizeof(buffer));
    if (n <= 0) break;  // the child closed its standard error: it has ended
    result.standardError.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  // Must come before waitpid, which would otherwise block on a child that is still running.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = !timedOut && WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tavrel::test
