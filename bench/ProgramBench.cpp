// start: from spawning the real explorer under an Xvfb of our own to its
// first frame presented (the library's "first-frame" trace event), against
// spawning a program that does nothing; idle: the explorer's processor use
// while it shows the drive view, against a thread that only sleeps 1 ms in a
// loop, as the message loop does when its queue is empty; a big folder: the
// folder of 1,000,000 files opened in the program by a click, until its last
// entry is in (the explorer's "folder-built"), with the frames it presents
// meanwhile (the library's "frame" events), and a close request halfway
// through its build to the end of the process; views: the program idle in
// folder views of 10,000, 100,000 and 1,000,000 files against the drive view,
// and the frames it shows there with the pointer still and moving.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MyFrame.h"
#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"
#include "platform/win32.h"
#include "tests/support/InotifyWatches.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

extern char** environ;

namespace bench {

namespace {

constexpr int kStartRuns = 7;
constexpr int kTraceFd = 3;
constexpr int kFirstFrameTimeoutMs = 20000;
constexpr auto kIdleSettle = std::chrono::seconds(1);
constexpr auto kIdleSpan = std::chrono::seconds(5);
constexpr auto kFloorSpan = std::chrono::seconds(2);
constexpr int kBuildTimeoutMsForViews = 120000;

// A program run as a child with its trace on a pipe; killed and reaped when
// the object goes.
class Child {
 public:
  // Runs `argv` with the extra "NAME=value" entries of `env`, standard output
  // to /dev/null and KBT_TRACE_FD naming the write end of a pipe.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> environment = env;
    environment.push_back("KBT_TRACE_FD=" + std::to_string(kTraceFd));
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "KBT_TRACE_FD=", 13) != 0) environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kTraceFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    m_spawnedAt = MonotonicNs();
    if (posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_trace = fds[0];
  }
  ~Child() {
    if (m_trace >= 0) close(m_trace);
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // Bounded: a child that ignores the request is killed.
    for (int i = 0; i < 500; ++i) {
      if (Reaped(WNOHANG)) return;
      usleep(10000);
    }
    kill(m_pid, SIGKILL);
    Reaped(0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }
  std::int64_t spawnedAt() const { return m_spawnedAt; }

  // The time of the trace line "kbt <event> <ns>", or -1 when none came
  // within `timeoutMs` (or the child ended first).
  std::int64_t WaitForEvent(const std::string& event, int timeoutMs) {
    const std::int64_t deadline = MonotonicNs() + std::int64_t{timeoutMs} * 1000000;
    const std::string prefix = "kbt " + event + " ";
    for (;;) {
      for (std::size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
        const std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        const std::size_t space = line.rfind(' ');
        if (line.compare(0, 4, "kbt ") == 0 && space != std::string::npos && space > 4)
          m_events.emplace_back(line.substr(4, space - 4), std::atoll(line.c_str() + space + 1));
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atoll(line.c_str() + prefix.size());
      }
      const std::int64_t left = (deadline - MonotonicNs()) / 1000000;
      if (left <= 0 || m_trace < 0) return -1;
      pollfd p{m_trace, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return -1;
      char chunk[256];
      const ssize_t got = read(m_trace, chunk, sizeof chunk);
      if (got <= 0) {
        m_closedAt = MonotonicNs();  // the child closed it: it has ended
        close(m_trace);
        m_trace = -1;
        return -1;
      }
      m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The times of every `event` line read so far, in order.
  std::vector<std::int64_t> Times(const std::string& event) const {
    std::vector<std::int64_t> times;
    for (const auto& [name, at] : m_events)
      if (name == event) times.push_back(at);
    return times;
  }
  // Waits at most `timeoutMs` for the child to end by itself (its end of the
  // trace pipe closes as it exits) and reaps it; the time it ended, or -1.
  std::int64_t WaitForExit(int timeoutMs) {
    WaitForEvent("", timeoutMs);  // matches no line: reads up to the end
    if (m_closedAt < 0) return -1;
    Reaped(0);
    return m_closedAt;
  }

 private:
  bool Reaped(int options) {
    int status = 0;
    pid_t got;
    while ((got = waitpid(m_pid, &status, options)) < 0 && errno == EINTR) {
    }
    if (got != m_pid) return false;
    m_pid = -1;
    return true;
  }

  pid_t m_pid = -1;
  int m_trace = -1;
  std::int64_t m_spawnedAt = 0;
  std::int64_t m_closedAt = -1;
  std::string m_buffer;
  std::vector<std::pair<std::string, std::int64_t>> m_events;
};

// The time on a processor in seconds of /proc/<path>/schedstat (to the
// nanosecond), or -1.
double RunSeconds(const std::string& schedstatPath) {
  std::FILE* file = std::fopen(schedstatPath.c_str(), "r");
  if (file == nullptr) return -1;
  unsigned long long ns = 0;
  const int read = std::fscanf(file, "%llu", &ns);
  std::fclose(file);
  return read == 1 ? static_cast<double>(ns) / 1e9 : -1;
}

// The Xvfb this process started (a child of ours by that name), or -1.
pid_t OurXvfb() {
  pid_t found = -1;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::FILE* file = std::fopen(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), "r");
    if (file == nullptr) continue;
    char name[64] = {};
    int parent = 0;
    const int read = std::fscanf(file, "%*d (%63[^)]) %*c %d", name, &parent);
    std::fclose(file);
    if (read == 2 && parent == getpid() && std::strcmp(name, "Xvfb") == 0) found = pid;
  }
  closedir(proc);
  return found;
}

// Processor share of one core that a thread takes that calls `wait` in a
// loop (a sleep).
template <class Wait>
double SleepLoopShare(Wait wait) {
  double share = 0;
  std::thread sleeper([&] {
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < kFloorSpan) wait();
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double cpu = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) +
                       static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
    share = cpu / std::chrono::duration<double>(Clock::now() - start).count();
  });
  sleeper.join();
  return share;
}

// A thread that wakes 60 times a second, as the frame loop does, and does nothing else.
double TickLoopShare() {
  Clock::time_point next = Clock::now();
  return SleepLoopShare([&] {
    next += std::chrono::nanoseconds(1000000000LL / 60);
    std::this_thread::sleep_until(next);
  });
}

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", share * 100);
  return text;
}

// Processor time in seconds of the whole process `pid` (every thread, also
// those that have ended), to the nanosecond; -1 when it cannot be read.
double ProcessCpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec now{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) return -1;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string PercentOfCore(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", share * 100);
  return text;
}

std::string FramesPerSecond(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f frames/s", fps);
  return text;
}

// What the explorer does over a span: its share of a core (all threads, and
// its main thread alone), the X server's, and the frames it showed a second;
// negative when it could not be measured.
struct Span {
  double share = -1;
  double mainShare = -1;
  double serverShare = -1;
  double framesPerSecond = -1;
  // The explorer and the X server together.
  double AtRest() const { return share < 0 || serverShare < 0 ? -1 : share + serverShare; }
};

// Measures `child` for `span`, reading its trace meanwhile.
Span Measure(Child& child, std::chrono::milliseconds span) {
  const pid_t server = OurXvfb();
  // Clock ticks are too coarse for a share of a few tenths of a percent.
  const std::string mainStat =
      "/proc/" + std::to_string(child.pid()) + "/task/" + std::to_string(child.pid()) + "/schedstat";
  const double cpuBefore = ProcessCpuSeconds(child.pid());
  const double mainBefore = RunSeconds(mainStat);
  const double serverBefore = server > 0 ? ProcessCpuSeconds(server) : -1;
  const std::int64_t from = MonotonicNs();
  child.WaitForEvent("", static_cast<int>(span.count()));  // matches no line: reads for the span
  const double cpuAfter = ProcessCpuSeconds(child.pid());
  const double mainAfter = RunSeconds(mainStat);
  const double serverAfter = server > 0 ? ProcessCpuSeconds(server) : -1;
  const std::int64_t to = MonotonicNs();
  Span result;
  if (cpuBefore < 0 || cpuAfter < 0) return result;
  int frames = 0;
  for (const std::int64_t at : child.Times("frame")) frames += at > from && at <= to;
  const double wall = static_cast<double>(to - from) / 1e9;
  result.share = (cpuAfter - cpuBefore) / wall;
  if (mainBefore >= 0 && mainAfter >= 0) result.mainShare = (mainAfter - mainBefore) / wall;
  if (serverBefore >= 0 && serverAfter >= 0) result.serverShare = (serverAfter - serverBefore) / wall;
  result.framesPerSecond = frames / wall;
  return result;
}

// The pointer moved by a thread of its own over the rows of the list in the
// explorer's window, a step every 4 ms (more often than frames come), until
// the object goes.
class MovingPointer {
 public:
  explicit MovingPointer(Window window)
      : m_thread([this, window] {
          tavrel::test::XClient x;
          for (int i = 0; x.ok() && !m_stop.load(); ++i) {
            // Up and down across rows 2 to 32, never still.
            const int step = i % 120;
            x.MovePointerIn(window, 100 + (i & 7), 40 + 4 * (step < 60 ? step : 120 - step));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
          }
        }) {}
  ~MovingPointer() {
    m_stop.store(true);
    m_thread.join();
  }
  MovingPointer(const MovingPointer&) = delete;
  MovingPointer& operator=(const MovingPointer&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

constexpr auto kViewSpan = std::chrono::milliseconds(5000);
constexpr auto kViewSettle = std::chrono::milliseconds(1000);
constexpr auto kMovingSpan = std::chrono::milliseconds(4000);
constexpr int kViewRounds = 2;

// Clicks the first row of the explorer's view as a user does (not within the
// double-click time of the view's appearing) and waits for the caption
// `caption` and, for a folder, for its last entry; then lets the view settle
// (a highlight fades out), the pointer still at (x, y). False when that does
// not happen in time.
bool OpenFirstRow(tavrel::test::XClient& x, Window window, Child& run, const std::string& caption, bool folder,
                  int pointerX, int pointerY) {
  x.MovePointerIn(window, 60, 24);
  run.WaitForEvent("", 600);
  if (!x.Click(1)) return false;
  if (folder && run.WaitForEvent("folder-built", kBuildTimeoutMsForViews) < 0) return false;
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    shown = x.NetWmName(window) == caption;
    if (!shown) run.WaitForEvent("", 50);
  }
  if (!shown) return false;
  x.MovePointerIn(window, pointerX, pointerY);
  run.WaitForEvent("", static_cast<int>(kViewSettle.count()));
  return true;
}

// The folders of 10,000, 100,000 and 1,000,000 files, each in an explorer of
// its own as drive C: (the one row of its drive view): the idle share of a
// core in the folder view, pointer still, against the drive view's before
// and after it (rounds of drive view, folder view, drive view, ...), the
// explorer and the X server at rest, and the frames shown idle and with the
// pointer moving over the list.
void FolderViewsInProgram(const std::vector<std::string>& explorer) {
  struct Size {
    const char* name;
    std::size_t files;
    int digits;
  };
  const Size sizes[] = {{"10k", 10000, 6}, {"100k", 100000, 6}, {"1m", 1000000, 7}};
  tavrel::test::XClient x;
  if (!x.ok()) {
    Note("views: no X connection");
    return;
  }
  for (const Size& size : sizes) {
    const std::string folder = DiskFolder(size.name, size.files, size.digits);
    if (folder.empty()) {
      Note(std::string("views: cannot make the folder ") + size.name + " under " + DiskDataRoot());
      continue;
    }
    const std::string list = Thousands(size.files) + " files";
    Child run(explorer, {"TAVREL_DRIVES=C=" + folder});
    const Window window = run.WaitForEvent("first-frame", kFirstFrameTimeoutMs) >= 0
                              ? x.WaitForWindowByName(CMyFrame::kTitle, std::chrono::seconds(10))
                              : 0;
    if (window == 0) {
      Note("views: the explorer showed no window for " + list);
      continue;
    }
    // The pointer still beside the drive's row in the drive view, over an
    // entry in the middle of the window in the folder view.
    x.MovePointerIn(window, 600, 300);
    run.WaitForEvent("", static_cast<int>(kViewSettle.count()));
    std::vector<Span> driveSpans{Measure(run, kViewSpan)};
    std::vector<Span> folderSpans;
    Span still;
    Span moving;
    bool measured = driveSpans[0].share >= 0;
    for (int round = 0; round < kViewRounds && measured; ++round) {
      measured = OpenFirstRow(x, window, run, "C:\\", true, 100, 300);
      if (!measured) break;
      const Span span = Measure(run, kViewSpan);
      folderSpans.push_back(span);
      if (round == 0) {
        still = span;
        const MovingPointer pointer(window);
        run.WaitForEvent("", 200);
        moving = Measure(run, kMovingSpan);
      }
      // Back in the drive view: ".." is the first row.
      measured = OpenFirstRow(x, window, run, CMyFrame::kTitle, false, 600, 300);
      if (!measured) break;
      driveSpans.push_back(Measure(run, kViewSpan));
      measured = span.share >= 0 && driveSpans.back().share >= 0;
    }
    if (!measured || moving.share < 0) {
      Note("views: the explorer could not be measured with " + list);
      continue;
    }
    const auto shares = [](const std::vector<Span>& spans, double (*of)(const Span&)) {
      std::vector<double> values;
      for (const Span& span : spans) values.push_back(of(span));
      return values;
    };
    const std::vector<double> drives = shares(driveSpans, [](const Span& s) { return s.share; });
    const std::vector<double> folders = shares(folderSpans, [](const Span& s) { return s.share; });
    const std::vector<double> drivesAtRest = shares(driveSpans, [](const Span& s) { return s.AtRest(); });
    const std::vector<double> foldersAtRest = shares(folderSpans, [](const Span& s) { return s.AtRest(); });
    const std::vector<double> foldersMain = shares(folderSpans, [](const Span& s) { return s.mainShare; });
    const auto mean = [](const std::vector<double>& shares) {
      double sum = 0;
      for (double share : shares) sum += share;
      return sum / static_cast<double>(shares.size());
    };
    const auto joined = [](const std::vector<double>& shares) {
      std::string text;
      for (double share : shares) {
        if (!text.empty()) text += ' ';
        text += PercentOfCore(share);
      }
      return text;
    };
    const double above = mean(folders) - mean(drives);
    char added[48];
    std::snprintf(added, sizeof added, "%+.2f pt", above * 100);
    Emit({"idle, " + list + ", pointer still, all threads", joined(folders), "drive view " + joined(drives),
          "<= drive + 0.5 pt: " + std::string(added), Verdict(above <= 0.005)});
    Emit({"  frames shown, idle", FramesPerSecond(still.framesPerSecond), "", "", ""});
    const double worstAtRest = *std::max_element(foldersAtRest.begin(), foldersAtRest.end());
    Emit({"at rest, " + list + ", explorer + X server", joined(foldersAtRest), "drive view " + joined(drivesAtRest),
          "<= 0.3%", Verdict(worstAtRest >= 0 && worstAtRest <= 0.003)});
    Emit({"  of that the main thread (message loop)", joined(foldersMain), "", "", ""});
    Emit({"frames shown, " + list + ", pointer moving", FramesPerSecond(moving.framesPerSecond), "", ">= 59.5 frames/s",
          Verdict(moving.framesPerSecond >= 59.5)});
    Emit({"  processor meanwhile, all threads", PercentOfCore(moving.share), "", "", ""});
  }
}

constexpr int kBigFolderRuns = 3;
constexpr int kBuildTimeoutMs = 60000;

// One run of the explorer on drive F:, the folder of 1,000,000 files, opened
// from the drive view by a click. With `closeAfter` >= 0, a close request
// goes that many seconds after the click and the result is the time from it
// to the process's end; otherwise the figures of the build: seconds from the
// click to the last entry, the fewest frames the loop ran in any one second
// meanwhile, the longest time between two of them, the time to the first frame
// after the click (the one that shows ".." and the reading line, since the
// click is handled at the start of a frame), and the time to the frame that
// adds the first entries (the first rows). Empty when a step failed.
std::vector<double> BigFolderRun(tavrel::test::XClient& x, const std::vector<std::string>& explorer,
                                 const std::vector<std::string>& env, double closeAfter) {
  Child run(explorer, env);
  if (run.WaitForEvent("first-frame", kFirstFrameTimeoutMs) < 0) return {};
  const Window window = x.WaitForWindowByName(CMyFrame::kTitle, std::chrono::seconds(10));
  // The drive view: C:\ then F:\, 17 pixels apart from y 17.
  if (window == 0 || !x.MovePointerIn(window, 60, 17 * 2 + 7)) return {};
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::int64_t click = MonotonicNs();
  if (!x.Click(1)) return {};
  if (closeAfter >= 0) {
    std::this_thread::sleep_until(Clock::now() + std::chrono::duration<double>(closeAfter));
    const std::int64_t request = MonotonicNs();
    if (!x.SendDeleteWindow(window)) return {};
    const std::int64_t ended = run.WaitForExit(20000);
    if (ended < 0) return {};
    return {static_cast<double>(ended - request) / 1e9};
  }
  const std::int64_t built = run.WaitForEvent("folder-built", kBuildTimeoutMs);
  if (built < 0) return {};
  std::int64_t last = click;
  std::int64_t longest = 0;
  std::int64_t first = -1;
  std::vector<double> frames;  // seconds after the click
  // The frames the loop ran, presented or not: a frame that changes no
  // pixel is drawn and presented no more.
  for (const std::int64_t at : run.Times("tick")) {
    if (at <= click) continue;
    if (first < 0) first = at - click;
    longest = std::max(longest, at - last);
    last = at;
    frames.push_back(static_cast<double>(at - click) / 1e9);
  }
  std::int64_t rows = -1;
  for (const std::int64_t at : run.Times("folder-rows"))
    if (at > click && rows < 0) rows = at - click;
  if (rows < 0) return {};
  const double open = static_cast<double>(built - click) / 1e9;
  return {open, FewestFramesInASecond(frames, 0, open), static_cast<double>(longest) / 1e9,
          static_cast<double>(first) / 1e9, static_cast<double>(rows) / 1e9};
}

void BigFolderInProgram(const std::vector<std::string>& explorer) {
  const std::string folder = DiskFolder("1m", 1000000, 7);
  if (folder.empty()) {
    Note("big folder: cannot make the folder of 1,000,000 files under " + DiskDataRoot());
    return;
  }
  tavrel::test::XClient x;
  if (!x.ok()) {
    Note("big folder: no X connection");
    return;
  }
  const std::vector<std::string> env{"TAVREL_DRIVES=C=/;F=" + folder};
  std::vector<double> opens, rates, longest, firsts, rows, closes;
  for (int i = 0; i < kBigFolderRuns; ++i) {
    const std::vector<double> figures = BigFolderRun(x, explorer, env, -1);
    if (figures.size() != 5) continue;
    opens.push_back(figures[0]);
    rates.push_back(figures[1]);
    longest.push_back(figures[2]);
    firsts.push_back(figures[3]);
    rows.push_back(figures[4]);
  }
  if (opens.empty()) {
    Note("big folder: no run of the explorer finished its build");
    return;
  }
  const double open = Median(opens);
  for (int i = 0; i < kBigFolderRuns; ++i) {
    const std::vector<double> figures = BigFolderRun(x, explorer, env, open / 2);
    if (figures.size() == 1) closes.push_back(figures[0]);
  }
  // 0.1 s after the click: while the search reads the whole folder (in name
  // order, it must before its first entry) and the reading line shows.
  std::vector<double> earlyCloses;
  for (int i = 0; i < kBigFolderRuns; ++i) {
    const std::vector<double> figures = BigFolderRun(x, explorer, env, 0.1);
    if (figures.size() == 1) earlyCloses.push_back(figures[0]);
  }
  // Once the view is built: the screen's destruction frees every entry.
  std::vector<double> lateCloses;
  for (int i = 0; i < kBigFolderRuns; ++i) {
    const std::vector<double> figures = BigFolderRun(x, explorer, env, open + 0.5);
    if (figures.size() == 1) lateCloses.push_back(figures[0]);
  }
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f in the worst second", Median(rates));
  Emit({"program: 1,000,000 files, click to last entry", Ms(Median(opens), 0), "", "", ""});
  Emit({"  first rows (click to the frame that adds them)", Ms(Median(rows), 0),
        "the next frame, with the reading line: " + Ms(Median(firsts), 0), "<= 1000 ms", Verdict(Median(rows) <= 1.0)});
  Emit({"  frames the loop ran meanwhile", rate, "", ">= 55/s", Verdict(Median(rates) >= 55)});
  Emit({"  longest time between two of them", Ms(Median(longest), 0), "", "", ""});
  if (!closes.empty())
    Emit({"  close request halfway to process end", Ms(Median(closes), 1), "", "<= 200 ms",
          Verdict(Median(closes) <= 0.2)});
  if (!lateCloses.empty())
    Emit({"  close request once it is built to process end", Ms(Median(lateCloses), 1), "", "", ""});
  if (!earlyCloses.empty())
    Emit({"  close request 0.1 s after the click to process end", Ms(Median(earlyCloses), 1), "", "<= 200 ms",
          Verdict(Median(earlyCloses) <= 0.2)});
}

constexpr std::size_t kFollowFiles = 100000;
constexpr int kFollowTimeoutMs = 120000;

// The list area left of the scroll bar, below the path line: whether two
// captures of it are the same.
bool SameList(const tavrel::test::Image& a, const tavrel::test::Image& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return false;
  for (int y = 17; y < 578; ++y)
    for (int x = 0; x < 430; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// Drags the scroll bar's thumb from row `from` of the window to row `to`,
// 20 rows a step.
bool DragThumb(tavrel::test::XClient& x, Window window, Child& run, int from, int to) {
  x.MovePointerIn(window, 793, from);
  run.WaitForEvent("", 100);
  if (!x.Press(1)) return false;
  const int step = to > from ? 20 : -20;
  for (int y = from; (to - y) * step > 0; y += step) {
    x.MovePointerIn(window, 793, y);
    run.WaitForEvent("", 20);
  }
  x.MovePointerIn(window, 793, to);
  run.WaitForEvent("", 100);
  return x.Release(1);
}

// The list's first and last screenfuls: captured at the top, then with the
// scroll bar's thumb dragged to the bottom, the pointer back at rest beside
// the list and every highlight faded; the list is left at the top again.
bool CaptureEnds(tavrel::test::XClient& x, Window window, Child& run, tavrel::test::Image& top,
                 tavrel::test::Image& bottom) {
  x.MovePointerIn(window, 600, 300);
  run.WaitForEvent("", 800);
  if (!x.Capture(window, &top) || !DragThumb(x, window, run, 19, 599)) return false;
  x.MovePointerIn(window, 600, 300);
  run.WaitForEvent("", 800);
  return x.Capture(window, &bottom) && DragThumb(x, window, run, 590, 0);
}

// What one burst did to the view: the frames the loop ran in its worst
// second from the first change to the view's last, the time from the last
// change made to the view showing it, and how long the burst took to make.
struct Burst {
  double worstSecond = -1;
  double shownAfter = -1;
  double made = -1;
  int relists = 0;  // new listings of the folder meanwhile
};

// Makes (or removes) the files f000000 ... in `folder` in a scrambled order,
// as fast as this process can, and waits for the view to hold `entries`.
Burst RunBurst(Child& run, const std::string& folder, bool make, std::size_t entries) {
  Burst burst;
  const int dir = open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (dir < 0) return burst;
  const std::int64_t from = MonotonicNs();
  for (std::size_t i = 0; i < kFollowFiles; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "f%06zu", (i * 7919) % kFollowFiles);  // 7919 is prime to 100,000
    if (make) {
      const int fd = openat(dir, file, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    } else {
      unlinkat(dir, file, 0);
    }
  }
  const std::int64_t made = MonotonicNs();
  close(dir);
  const std::int64_t shown = run.WaitForEvent("folder-changed " + std::to_string(entries), kFollowTimeoutMs);
  if (shown < 0) return burst;
  std::vector<double> frames;
  for (const std::int64_t at : run.Times("tick"))
    if (at > from && at <= shown) frames.push_back(static_cast<double>(at - from) / 1e9);
  burst.worstSecond = FewestFramesInASecond(frames, 0, static_cast<double>(shown - from) / 1e9);
  burst.shownAfter = static_cast<double>(std::max<std::int64_t>(shown - made, 0)) / 1e9;
  burst.made = static_cast<double>(made - from) / 1e9;
  for (const std::int64_t at : run.Times("folder-relist")) burst.relists += at > from && at <= shown;
  return burst;
}

// Waits until the explorer watches `folder`.
bool WaitForWatch(Child& run, const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return false;
  for (int i = 0; i < 200; ++i) {
    if (tavrel::test::WatchesInode(run.pid(), st.st_ino)) return true;
    run.WaitForEvent("", 50);
  }
  return false;
}

// 100,000 files made in the shown folder, and then removed, as fast as a
// program can, in a scrambled order of names: the frames the loop runs
// meanwhile, how soon the view shows the last change, and whether it ends
// as a fresh listing of the folder shows it (its length, its first and its
// last screenful).
void FollowInProgram(const std::vector<std::string>& explorer) {
  const std::string folder = DiskDataRoot() + "/follow";
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  if (error) {
    Note("follow: cannot make " + folder);
    return;
  }
  tavrel::test::XClient x;
  if (!x.ok()) {
    Note("follow: no X connection");
    return;
  }
  Child run(explorer, {"TAVREL_DRIVES=C=" + folder});
  const Window window = run.WaitForEvent("first-frame", kFirstFrameTimeoutMs) >= 0
                            ? x.WaitForWindowByName(CMyFrame::kTitle, std::chrono::seconds(10))
                            : 0;
  if (window == 0 || !OpenFirstRow(x, window, run, "C:\\", true, 600, 300) || !WaitForWatch(run, folder)) {
    Note("follow: the explorer did not show and watch the folder");
    return;
  }
  const std::string count = Thousands(kFollowFiles) + " files";
  for (const bool make : {true, false}) {
    const std::size_t entries = make ? kFollowFiles + 1 : 1;
    const Burst burst = RunBurst(run, folder, make, entries);
    const std::string what = std::string(make ? "made in" : "removed from") + " the shown folder";
    if (burst.worstSecond < 0) {
      Note("follow: the view never held " + std::to_string(entries) + " entries after " + count + " " + what);
      return;
    }
    tavrel::test::Image top, bottom, freshTop, freshBottom;
    bool same = CaptureEnds(x, window, run, top, bottom);
    // A fresh listing: the back button leads to the drive view, whose first row is C:.
    x.MovePointerIn(window, 600, 300);
    run.WaitForEvent("", 600);
    same = same && x.Click(8) && OpenFirstRow(x, window, run, "C:\\", true, 600, 300) &&
           CaptureEnds(x, window, run, freshTop, freshBottom) && SameList(top, freshTop) &&
           SameList(bottom, freshBottom);
    char made[48];
    std::snprintf(made, sizeof made, "made in %.2f s", burst.made);
    char rate[48];
    std::snprintf(rate, sizeof rate, "%.0f in the worst second", burst.worstSecond);
    Emit({"follow: " + count + " " + what + ", frames the loop ran", rate, made, ">= 55/s",
          Verdict(burst.worstSecond >= 55)});
    Emit({"  last change to the view showing it", Ms(burst.shownAfter, 0),
          std::to_string(burst.relists) + " new listings meanwhile", "", ""});
    Emit({"  the view then, against a fresh listing", same ? "the same" : "DIFFERENT", "", "the same", Verdict(same)});
    if (make && !WaitForWatch(run, folder)) {
      Note("follow: the fresh view did not watch the folder");
      return;
    }
  }
  std::filesystem::remove_all(folder, error);
}

// Runs `group` in the picture folder with an Xvfb of its own; `name` heads
// the notes of what failed.
template <class Group>
void UnderXvfb(const char* name, Group group) {
  if (chdir(PictureFolder()) != 0) {
    Note(std::string(name) + ": cannot enter the picture folder");
    return;
  }
  tavrel::test::XvfbServer xvfb(1280, 1024);
  if (!xvfb.ok()) {
    Note(std::string(name) + ": Xvfb could not be started");
    return;
  }
  group();
}

// The program's figures (see the top of this file).
void ProgramInXvfb() {
  const std::vector<std::string> explorer{ExplorerProgram()};
  const std::vector<std::string> env{"TAVREL_DRIVES=C=/"};

  // Floor: this program started to do nothing, with the same libraries to load.
  std::vector<double> floors;
  for (int i = 0; i < kStartRuns; ++i) {
    Child noop({"/proc/self/exe", "--noop"}, env);
    if (noop.pid() <= 0) continue;
    const std::int64_t ended = noop.WaitForExit(10000);
    if (ended >= 0) floors.push_back(static_cast<double>(ended - noop.spawnedAt()) / 1e9);
  }

  // The first run warms the font cache and the page cache; it is not counted.
  std::vector<double> starts;
  for (int i = 0; i <= kStartRuns; ++i) {
    Child run(explorer, env);
    const std::int64_t at = run.WaitForEvent("first-frame", kFirstFrameTimeoutMs);
    if (at < 0) {
      Note("start: the explorer showed no first frame within " + std::to_string(kFirstFrameTimeoutMs) + " ms");
      return;
    }
    if (i > 0) starts.push_back(static_cast<double>(at - run.spawnedAt()) / 1e9);
  }
  const double start = Median(starts);
  Emit({"start to first frame (Xvfb, warm font cache)", Ms(start, 1), "empty process " + Ms(Median(floors), 1),
        "<= 100 ms", Verdict(start <= 0.100)});

  const double floorShare = SleepLoopShare([] { Sleep(1); });
  const double tickShare = TickLoopShare();
  {
    Child idle(explorer, env);
    if (idle.WaitForEvent("first-frame", kFirstFrameTimeoutMs) < 0) {
      Note("idle: the explorer showed no first frame");
      return;
    }
    std::this_thread::sleep_for(kIdleSettle);
    const Span rest = Measure(idle, kIdleSpan);
    if (rest.share < 0 || rest.mainShare < 0) {
      Note("idle: the explorer could not be measured");
      return;
    }
    Emit({"idle in the drive view, all threads", Percent(rest.share) + " of a core",
          "1 ms sleep loop " + Percent(floorShare), "<= 5%", Verdict(rest.share <= 0.05)});
    Emit({"  main thread (message loop)", PercentOfCore(rest.mainShare), "", "", ""});
    Emit({"  other threads (the frame loop, the pointer reader)", PercentOfCore(rest.share - rest.mainShare), "", "",
          ""});
    Emit({"  the X server", PercentOfCore(rest.serverShare), "", "", ""});
    Emit({"  frames shown (presented)", FramesPerSecond(rest.framesPerSecond), "", "", ""});
    Emit({"at rest in the drive view, explorer + X server", PercentOfCore(rest.AtRest()),
          "60 Hz sleep loop " + PercentOfCore(tickShare), "<= 0.3%",
          Verdict(rest.AtRest() >= 0 && rest.AtRest() <= 0.003)});
  }  // the idle explorer ends here: the next runs find their window by its caption

  BigFolderInProgram(explorer);
  FolderViewsInProgram(explorer);
}

}  // namespace

void FollowBenchmark() {
  UnderXvfb("follow", [] { FollowInProgram({ExplorerProgram()}); });
}

void ProgramBenchmark() { UnderXvfb("start", ProgramInXvfb); }

}  // namespace bench
