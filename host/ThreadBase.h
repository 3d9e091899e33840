#pragma once

#include "platform/win32.h"

namespace qen {

// A worker thread's interface: the body to run and the operations on the thread.
class CThreadBase {
 public:
  CThreadBase() = default;
  CThreadBase(const CThreadBase&) = delete;
  CThreadBase& operator=(const CThreadBase&) = delete;

  // The thread's body, run on the new thread with the argument StartThread
  // was given; its answer becomes the exit code (true 1, false 0).
  virtual bool ThreadFunc(int arg) = 0;
  virtual ~CThreadBase() = default;
  // Starts a thread running ThreadFunc(arg).
  virtual bool StartThread(int arg) = 0;
  // Whether a started thread still runs.
  virtual bool IsThreadAlive() = 0;
  // Waits up to `milliseconds` for the thread to end; true once it has.
  virtual bool WaitThreadEnd(DWORD milliseconds) = 0;
};

}  // namespace qen
