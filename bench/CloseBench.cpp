// close: the time from a window manager's close request to the explorer's
// end, as a user meets it: under openbox, after a file was handed to the
// desktop's real xdg-open (and that has finished), the close asked for
// through the window manager (_NET_CLOSE_WINDOW, which openbox turns into
// WM_DELETE_WINDOW). The floor is the same close without a file opened.
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/MyFrame.h"
#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

extern char** environ;

namespace bench {

namespace {

constexpr int kRuns = 7;

// A process of ours, killed and reaped when the object goes unless it ended.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp, argp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (m_pid > 0) m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
  }
  ~Process() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (m_pidfd >= 0) close(m_pidfd);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return m_pid; }

  // Waits at most `timeoutMs` for the process to end and reaps it; the
  // monotonic time it was seen to end, or -1.
  std::int64_t WaitForExit(int timeoutMs) {
    if (m_pid <= 0 || m_pidfd < 0) return -1;
    pollfd p{m_pidfd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return -1;
    const std::int64_t at = MonotonicNs();
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return at;
  }

 private:
  pid_t m_pid = -1;
  int m_pidfd = -1;
};

// Whether `parent` has a child process, running or not yet reaped.
bool HasChild(pid_t parent) {
  bool found = false;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const std::string path = std::string("/proc/") + entry->d_name + "/stat";
      std::FILE* file = std::fopen(path.c_str(), "r");
      if (file == nullptr) continue;
      char text[512] = {};
      const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
      std::fclose(file);
      text[got] = '\0';
      const char* close = std::strrchr(text, ')');
      int ppid = 0;
      if (close != nullptr && std::sscanf(close + 1, " %*c %d", &ppid) == 1 && ppid == parent) found = true;
    }
    closedir(proc);
  }
  return found;
}

void SendCloseToWindowManager(tavrel::test::XClient& x, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x.AtomOf("_NET_CLOSE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager or task bar
  XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(x.display(), False);
}

// One run: the explorer on drive C: (a folder with one text file), that
// file opened from the folder view when `openFile`, then the close through
// the window manager. Seconds from the request to the end, or -1.
double CloseOnce(tavrel::test::XClient& x, const std::string& folder, bool openFile) {
  Process explorer({ExplorerProgram()}, {"TAVREL_DRIVES=C=" + folder});
  if (explorer.pid() <= 0) return -1;
  const Window window = x.WaitForWindowByName(CMyFrame::kTitle, std::chrono::seconds(20));
  if (window == 0) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (openFile) {
    // Row 1 (the drive), then, after more than a double-click time, row 2
    // (the file, under ".."), as a person clicks.
    for (const int row : {1, 2}) {
      if (row == 2) std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (!x.MovePointerIn(window, 60, 17 * row + 7) || !x.Click(1)) return -1;
    }
    // xdg-open runs as the explorer's child until it has done its work.
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
      started = HasChild(explorer.pid());
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!started) return -1;
    for (int i = 0; i < 2000 && HasChild(explorer.pid()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::int64_t asked = MonotonicNs();
  SendCloseToWindowManager(x, window);
  const std::int64_t ended = explorer.WaitForExit(20000);
  return ended < 0 ? -1 : static_cast<double>(ended - asked) / 1e9;
}

}  // namespace

void CloseBenchmark() {
  if (chdir(PictureFolder()) != 0) {
    Note("close: cannot enter the picture folder");
    return;
  }
  char pattern[] = "/tmp/tavrel-close-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    Note("close: cannot make a folder in /tmp");
    return;
  }
  const std::string folder = pattern;
  const std::string file = folder + "/notes.txt";
  const std::string ready = folder + ".ready";
  if (std::FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
  {
    tavrel::test::XvfbServer xvfb(1280, 1024);
    if (!xvfb.ok()) {
      Note("close: Xvfb could not be started");
    } else {
      // openbox runs its start-up command once it manages the screen.
      Process openbox({"openbox", "--startup", "touch " + ready}, {});
      for (int i = 0; i < 2000 && access(ready.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      tavrel::test::XClient x;
      if (openbox.pid() <= 0 || access(ready.c_str(), F_OK) != 0 || !x.ok()) {
        Note("close: openbox did not start (scripts/install-deps.sh installs it)");
      } else {
        std::vector<double> floors, afterOpen;
        for (int i = 0; i < kRuns; ++i) {
          if (const double s = CloseOnce(x, folder, false); s >= 0) floors.push_back(s);
          if (const double s = CloseOnce(x, folder, true); s >= 0) afterOpen.push_back(s);
        }
        if (afterOpen.empty() || floors.empty()) {
          Note("close: no run of the explorer under openbox ended (or xdg-open never started)");
        } else {
          const double worst = *std::max_element(afterOpen.begin(), afterOpen.end());
          Emit({"close from openbox after xdg-open, median (worst)", Ms(Median(afterOpen)) + " (" + Ms(worst) + ")",
                "no file opened " + Ms(Median(floors)), "<= 200 ms", Verdict(worst <= 0.2)});
        }
      }
    }
  }
  unlink(file.c_str());
  unlink(ready.c_str());
  rmdir(folder.c_str());
}

}  // namespace bench
