#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

// Opens files with the system's default program on a thread of its own, so
// that the frame thread waits neither for the file system (the file's folder
// on a server that stopped answering) nor for the program to be started.
// The answers come back in the order the opens were asked for; failures the
// system's opener reports later (on Linux, xdg-open's exit status) follow as
// answers of their own. The owner takes them once a frame, without waiting.
class COpener {
 public:
  struct Answer {
    std::string path;
    DWORD error = ERROR_SUCCESS;  // ERROR_SUCCESS: the program was started
  };

  COpener();
  // Does not wait for an open in progress: its thread ends by itself, after
  // the call, and drops what was still asked for.
  ~COpener();
  COpener(const COpener&) = delete;
  COpener& operator=(const COpener&) = delete;

  // Called from the worker each time an answer is ready (after it is there
  // to take); nothing when empty. Replaces the one before.
  void SetWake(std::function<void()> wake);
  // Asks for `path` to be opened, as ShellExecuteA's "open" does.
  void Open(std::string path);
  // Moves the answers that are ready into `out` (replacing what it held).
  // False when there were none.
  bool Take(std::vector<Answer>& out);
  // Opens asked for whose answer has not been taken yet (for tests).
  std::size_t Waiting() const;

  // The error code that says what a failed ShellExecuteA result means.
  static DWORD ErrorOfShellResult(std::intptr_t result);

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};
