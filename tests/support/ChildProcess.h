#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tavrel::test {

struct ChildResult {
  bool started = false;
  bool exited = false;  // ended by itself (not by a signal or the time-out)
  int exitCode = -1;
  std::string standardError;
};

// Runs this test program again (/proc/self/exe) with `arguments`, in the
// environment of this one less the variables named in `unset` and with the
// "NAME=value" entries of `set`; standard output goes to /dev/null. Waits at
// most `timeout` (then kills it) and always reaps it. The child is tied to
// this process (see SpawnTied).
ChildResult RunThisProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& set,
                           const std::vector<std::string>& unset,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace tavrel::test
