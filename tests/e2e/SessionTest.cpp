// What a test program starts ends with it: its X server, the explorer and a
// session bus end when the program ends without running a destructor (as by
// TerminateProcess, a crash or the test runner's kill after a time-out).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ExplorerProcess.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;

constexpr const char* kChildVariable = "TAVREL_SESSION_CHILD";

// Whether `pid` has ended: gone, or a zombie that its new parent has yet to
// reap.
bool Ended(pid_t pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return true;
  char state = '?';
  const bool read = std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
  std::fclose(stat);
  return read && state == 'Z';
}

// The child's part: starts the three, names their pids on standard error
// and ends at once.
TEST(SessionChild, StartsAServerAProgramAndABusThenEndsAtOnce) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of Session";
  auto* server = new XvfbServer(320, 240);
  ASSERT_TRUE(server->ok());
  auto* program = new ExplorerProcess(TAVREL_EXPLORER_PATH, {});
  ASSERT_TRUE(program->started());
  auto* bus = new DesktopSession;
  ASSERT_TRUE(bus->ok());
  std::fprintf(stderr, "%d %d %d\n", static_cast<int>(ChildNamed("Xvfb")), static_cast<int>(program->pid()),
               static_cast<int>(bus->busPid()));
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(Session, WhatATestProgramStartsEndsWithItHoweverItEnds) {
  const ChildResult child = RunThisProgram({"--gtest_filter=SessionChild.*"}, {std::string(kChildVariable) + "=1"}, {});
  ASSERT_TRUE(child.started);
  ASSERT_TRUE(child.exited && child.exitCode == 0) << child.standardError;
  std::istringstream pids(child.standardError);
  const char* names[] = {"Xvfb", "the explorer", "dbus-daemon"};
  for (const char* name : names) {
    pid_t pid = -1;
    ASSERT_TRUE(pids >> pid) << child.standardError;
    ASSERT_GT(pid, 0) << name;
    EXPECT_TRUE(WaitUntil([&] { return Ended(pid); }, 30s)) << name << " " << pid << " still runs";
  }
}

}  // namespace
