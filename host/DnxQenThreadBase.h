#pragma once

#include <cstdint>
#include <memory>

#include "host/QuorThreadManager.h"
#include "host/ThreadBase.h"

// The worker thread of an object: StartThread runs the object's ThreadFunc
// on a new thread. The operations are for the thread that starts the worker;
// the destructor neither waits for the thread nor stops it, so the owner ends
// the thread before the object goes.
class CDnxQenThreadBase : public qen::CThreadBase {
 public:
  CDnxQenThreadBase();
  ~CDnxQenThreadBase() override;

  bool ThreadFunc(int arg) override = 0;
  // Starts a thread running ThreadFunc(arg), unless the previous thread still
  // runs (then nothing starts). Always true; IsThreadAlive tells what happened.
  bool StartThread(int arg) override;
  // False also when no thread was ever started.
  bool IsThreadAlive() override;
  // True once the thread has ended; false on time-out or when none was started.
  bool WaitThreadEnd(DWORD milliseconds) override;
  // Ends the thread at once with exit code 0xFFFFFFFF (a last resort: it
  // gets no chance to clean up); true when the system did it, false when no
  // thread was started.
  virtual bool KillThread();

  // Ends the whole process at once with exit status 0, running no
  // destructor and no exit handler and flushing nothing: the way out when a
  // worker cannot be ended, since the objects it uses must not be destroyed
  // under it. Any thread.
  [[noreturn]] static void EndProcessNow();

  // The thread's owner, for its handle and identifier.
  const CQuorThreadManager& GetThreadManager() const { return *m_manager; }

 private:
  // What the new thread is handed: the argument and the object to run it on.
  struct ThreadPair {
    std::int32_t arg = 0;
    CDnxQenThreadBase* self = nullptr;
  };

  static DWORD WINAPI ThreadRoutine(LPVOID parameter);

  ThreadPair m_pair;
  std::unique_ptr<CQuorThreadManager> m_manager;
};
