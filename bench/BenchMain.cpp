// tavrel-bench: the explorer's figures at scale, each beside its floor and
// its target. scripts/bench.sh builds it in Release and runs it.
//
//   tavrel-bench [open] [frame] [program] [close] [follow]
//                                           the named benchmarks (all by
//                                           default), each in a process of
//                                           its own, as one table
//   tavrel-bench --child NAME FIXTURE       one benchmark (the runner's use)
//   tavrel-bench --noop                     does nothing (the start floor)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"

// Runs the chosen benchmarks one after another, each in a fresh process of this same program, and
// merges what they print into one table. main checks the names, makes the shared fixture and calls
// RunChild for each name; the new process enters main again with --child and goes through RunOne.
// Rows and notes come back over a pipe as tab-separated lines, and Totals carries the counts and
// notes on to the closing summary.
extern char** environ;

namespace {

// Set in the signal handler and read in main, hence the volatile sig_atomic_t. It stops no
// benchmark by itself: main looks at it before starting the next one.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Keeps empty fields, which RunChild's field counts rely on: "ROW\tx\t1 ms\t\t\t" still gives six
// fields, the last three empty.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + 1)
    fields.push_back(line.substr(from, at - from));
  fields.push_back(line.substr(from));
  return fields;
}

// Rows with an empty verdict count in neither number.
struct Totals {
  int met = 0;
  int missed = 0;
  std::vector<std::string> notes;
};

// Reads f[0] to f[4], so callers must pass five fields. The flush shows each row at once even when
// the output goes to a file or pipe.
void PrintRow(const std::vector<std::string>& f) {
  std::printf("%-52s %-22s %-32s %-24s %s\n", f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str());
  std::fflush(stdout);
}

// Runs one benchmark in a child process and prints its rows as they come.
void RunChild(const std::string& name, const std::string& fixture, Totals& totals) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // posix_spawn takes writable char pointers, so the arguments are copied into named strings that
  // outlive the call.
  std::string self = "/proc/self/exe", child = "--child", which = name, where = fixture;
  char* argv[] = {self.data(), child.data(), which.data(), where.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or read would never report the end of the
  // output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    totals.notes.push_back(name + ": could not be started");
    return;
  }
  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    // The handlers are installed without SA_RESTART, so a signal can break off this read; retrying
    // keeps the rows still to come.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    // A chunk may hold several lines or end inside one. The unfinished tail stays in pending until
    // a later chunk brings its newline.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::vector<std::string> fields = Split(pending.substr(0, end), '\t');
      pending.erase(0, end + 1);
      if (fields.size() == 6 && fields[0] == "ROW") {
        PrintRow({fields[1], fields[2], fields[3], fields[4], fields[5]});
        if (fields[5] == "met") ++totals.met;
        if (fields[5] == "MISSED") ++totals.missed;
      } else if (fields.size() == 2 && fields[0] == "NOTE") {
        totals.notes.push_back(fields[1]);
      }
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed too, though its rows printed so far stay in the
  // table.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) totals.notes.push_back(name + ": the benchmark process failed");
}

int RunOne(const std::string& name, const std::string& fixture) {
  if (name == "open") {
    bench::OpenBenchmark(fixture);
  } else if (name == "frame") {
    bench::FrameBenchmark(fixture);
  } else if (name == "program") {
    bench::ProgramBenchmark();
  } else if (name == "close") {
    bench::CloseBenchmark();
  } else if (name == "follow") {
    bench::FollowBenchmark();
  } else {
    std::fprintf(stderr, "tavrel-bench: no benchmark %s\n", name.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Answered before anything else is set up, so that timing it gives little more than the cost of
  // starting a process.
  if (args.size() == 1 && args[0] == "--noop") return 0;
  if (args.size() == 3 && args[0] == "--child") return RunOne(args[1], args[2]);

  std::vector<std::string> names = args;
  if (names.empty()) names = {"open", "frame", "program", "close", "follow"};
  for (const std::string& name : names) {
    if (name != "open" && name != "frame" && name != "program" && name != "close" && name != "follow") {
      std::fprintf(stderr, "usage: tavrel-bench [open] [frame] [program] [close] [follow]\n");
      return 2;
    }
  }

  // An interrupted run still removes its fixture; the benchmark processes
  // end by the same signal.
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigaction(SIGINT, &interrupt, nullptr);
  sigaction(SIGTERM, &interrupt, nullptr);

  std::fprintf(stderr, "tavrel-bench: making %s empty files in /dev/shm ...\n",
               bench::Thousands(bench::FixtureFolder::kFiles).c_str());
  // Removed by its destructor when main returns, so it must outlive the loop below, whose children
  // use its path.
  const bench::FixtureFolder fixture;
  if (fixture.path().empty()) {
    std::fprintf(stderr, "tavrel-bench: cannot make the fixture folder in /dev/shm\n");
    return 1;
  }
  PrintRow({"figure", "value", "floor (same run)", "target", "verdict"});
  Totals totals;
  for (const std::string& name : names) {
    if (g_interrupted) break;
    RunChild(name, fixture.path(), totals);
  }
  for (const std::string& note : totals.notes) std::printf("note: %s\n", note.c_str());
  std::printf("%d of %d targets met\n", totals.met, totals.met + totals.missed);
  // Missed targets do not change the exit code; only an interruption does here.
  return g_interrupted ? 130 : 0;
}
