/*
 * Starts Wine programs, the Wine server's shutdown command and a window manager as child
 * processes, and bounds how long the code waits for them to end. The launches share one helper
 * that takes an environment built afresh for each call, so a session keeps no process state
 * besides its prefix and locale. Run collects output and exit status itself; a pid from Start is
 * the caller's to hand to WaitForExit, which reaps it.
 */
#include "tests/win32/WineSession.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "tests/support/Spawn.h"
#include "tests/support/Wait.h"

namespace tavrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` in `directory` with `environment`, its standard output to
// `output` (or /dev/null when -1) and its standard error to /dev/null, tied
// to this process (see SpawnTied).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& directory, int output = -1) {
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return -1;
  const pid_t pid =
      SpawnTied(argv, environment, directory, {{0, devnull}, {1, output >= 0 ? output : devnull}, {2, devnull}});
  close(devnull);
  return pid;
}

// Whether `pid` has ended (and is reaped), without waiting.
bool Reaped(pid_t pid, int* status) {
  int raw = 0;
  pid_t got;
  // waitpid gives 0 while the child still runs and -1 when there is no such child; both count as
  // not reaped and leave status untouched. A child ended by a signal is reaped with status -1.
  while ((got = waitpid(pid, &raw, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != pid) return false;
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return true;
}

}  // namespace

WineSession::WineSession(std::string prefix, std::string locale, std::string localePath)
    : m_prefix(std::move(prefix)), m_locale(std::move(locale)), m_localePath(std::move(localePath)) {
  // Runs after the members are set, because the kill command's environment is built from them.
  KillServer();
}

WineSession::~WineSession() { KillServer(); }

std::vector<std::string> WineSession::Environment(const std::vector<std::string>& extra) const {
  std::vector<std::string> env;
  for (const std::string& entry : EnvironmentWith({})) {
    bool overridden = false;
    // The "=" in each name keeps the prefix match exact. An inherited LC_ALL is dropped even when
    // no locale was given, so the other inherited locale variables then decide.
    for (const char* name : {"WINEPREFIX=", "WINEDEBUG=", "WINEDLLOVERRIDES=", "LC_ALL=", "LOCPATH="})
      overridden = overridden || entry.rfind(name, 0) == 0;
    if (!overridden) env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + m_prefix);
  env.push_back("WINEDEBUG=-all");
  // No offer to install Wine's .NET and HTML engines.
  env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
  if (!m_locale.empty()) {
    env.push_back("LC_ALL=" + m_locale);
    if (!m_localePath.empty()) env.push_back("LOCPATH=" + m_localePath);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

void WineSession::KillServer() const {
  const pid_t pid = Spawn({"wineserver", "-k"}, Environment({}), "/");
  // The check matters: with -1, waitpid would take any child and kill would signal every process
  // it may.
  if (pid > 0) WaitForExit(pid, std::chrono::seconds(30), nullptr);
}

WineSession::Result WineSession::Run(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& directory, std::chrono::milliseconds timeout) const {
  Result result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argv = {"wine", program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = Spawn(argv, Environment({}), directory, fds[1]);
  // With the parent's write end open, the pipe would never report end of file.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  // Read until the program has ended: the pipe itself may stay open in a
  // Wine server the program started.
  const auto deadline = Clock::now() + timeout;
  bool open = true;
  bool ended = false;
  for (;;) {
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
          result.output.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        open = n < 0 && errno == EINTR;  // end of file: only the exit is left to see
      }
    } else {
      // A closed pipe would make poll return at once, so this sleep keeps the loop from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended) break;
    if (Reaped(pid, &result.status)) {
      ended = true;  // one more look drains what is left in the pipe
      continue;
    }
    // On a time-out the output read so far is kept, while exited stays false and status -1.
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      WaitForExit(pid, std::chrono::seconds(10), nullptr);
      close(fds[0]);
      return result;
    }
  }
  close(fds[0]);
  result.exited = true;
  return result;
}

pid_t WineSession::Start(const std::string& program, const std::string& directory,
                         const std::vector<std::string>& extraEnvironment) const {
  return Spawn({"wine", program}, Environment(extraEnvironment), directory);
}

bool WineSession::WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  // A true result means the pid is already reaped and must not be waited for or signalled again.
  if (WaitUntil([&] { return Reaped(pid, status); }, timeout)) return true;
  kill(pid, SIGKILL);
  // After SIGKILL the child goes at once; reap it whatever happens.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

std::string WineSession::ZPath(const std::string& path) {
  // The path must be absolute: "/tmp/a" becomes "Z:\tmp\a", while "a/b" would give "Z:a\b",
  // relative to the drive's current directory.
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

WindowManager::WindowManager() {
  m_pid = Spawn({"openbox"}, EnvironmentWith({}), "/");
  if (m_pid < 0) return;
  Display* display = XOpenDisplay(nullptr);
  // m_pid stays set here, so the destructor still ends the manager although ok() is false.
  if (display == nullptr) return;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  m_ready = WaitUntil(
      [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A missing property also returns Success, with a count of 0, so the count tells whether
        // it is there.
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                              &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data != nullptr) XFree(data);
        return found;
      },
      std::chrono::seconds(20));
  XCloseDisplay(display);
}

WindowManager::~WindowManager() {
  if (m_pid < 0) return;
  // SIGTERM lets the manager close down by itself; WaitForExit turns to SIGKILL after ten seconds.
  kill(m_pid, SIGTERM);
  WineSession::WaitForExit(m_pid, std::chrono::seconds(10), nullptr);
}

}  // namespace tavrel::test
