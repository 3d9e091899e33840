#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavrel::test {

// A descriptor the child gets: `source` of this process as its `target`.
struct Redirect {
  int target;
  int source;
};

// Starts argv[0] (looked up on PATH) with `environment` ("NAME=value", the
// whole of it), in `directory` unless it is empty, with each redirect in
// place and every other descriptor of this process closed at exec, its signal
// mask empty. The child is tied to this process: it gets SIGTERM when the
// thread that spawned it ends (PR_SET_PDEATHSIG), so call this from the
// thread that runs the tests, or one that outlives the child; then it also
// ends when this process ends without destructors (_exit, a crash, a kill by
// the test runner). The child's pid, or -1 with errno set when it could not
// be started (exec's failure included).
pid_t SpawnTied(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& directory = "", const std::vector<Redirect>& redirects = {});

// Sends the child `signal` and reaps it.
void EndChild(pid_t pid, int signal);

// This process's environment, each entry whose name `set` gives replaced by
// the one there ("NAME=value") and those named in `unset` left out.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

// The first line that comes on `fd` (a pipe from a child), without its
// newline; empty when none came within `timeout` or the writer closed first.
std::string ReadFirstLine(int fd, std::chrono::seconds timeout = std::chrono::seconds(30));

}  // namespace tavrel::test
