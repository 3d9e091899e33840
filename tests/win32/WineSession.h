#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavrel::test {

// Programs of the Windows build run under Wine (64-bit `wine`) on the current
// DISPLAY, in the Wine prefix `prefix` (made by scripts/test-windows.sh), with
// Wine's own messages off. With a non-empty `locale` (for example
// "ja_JP.UTF-8", compiled into `localePath`) Wine takes its code page from it.
//
// The session owns the prefix's server: the constructor ends any server left
// from an earlier run (which may be bound to another display), the destructor
// ends the server and every Wine process of the prefix. Every wait has a
// time-out; every child is reaped.
class WineSession {
 public:
  WineSession(std::string prefix, std::string locale = "", std::string localePath = "");
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  struct Result {
    bool exited = false;  // ended by itself within the time-out
    int status = -1;
    std::string output;  // its standard output
  };
  // Runs `wine program args...` in `directory` and waits for it.
  Result Run(const std::string& program, const std::vector<std::string>& args, const std::string& directory = ".",
             std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  // Starts `wine program` in `directory` with `extraEnvironment`
  // ("NAME=value") and returns at once; -1 when it could not be started.
  pid_t Start(const std::string& program, const std::string& directory,
              const std::vector<std::string>& extraEnvironment = {}) const;
  // Waits for a child of Start; false after the time-out (it is then killed and reaped).
  static bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status);

  // `path` (a Linux path) as Wine names it on drive Z:.
  static std::string ZPath(const std::string& path);

 private:
  std::vector<std::string> Environment(const std::vector<std::string>& extra) const;
  void KillServer() const;

  std::string m_prefix;
  std::string m_locale;
  std::string m_localePath;
};

// A small window manager (openbox) on the current DISPLAY for the object's
// lifetime: Wine waits for one when it hides a window.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // True once the manager has announced itself on the root window.
  bool ok() const { return m_ready; }

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

}  // namespace tavrel::test
