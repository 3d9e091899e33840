#pragma once

#include "platform/win32.h"

// Owns one thread handle of the system's thread functions. Used from one
// thread (the one that starts the worker).
class CQuorThreadManager {
 public:
  CQuorThreadManager() = default;
  // Closes the handle it holds; a thread still running goes on running.
  virtual ~CQuorThreadManager();
  CQuorThreadManager(const CQuorThreadManager&) = delete;
  CQuorThreadManager& operator=(const CQuorThreadManager&) = delete;

  // Starts a thread running routine(parameter). False, changing nothing,
  // while the previous thread still runs; otherwise closes the previous
  // handle and creates the thread: false when the system refuses.
  bool Start(LPTHREAD_START_ROUTINE routine, LPVOID parameter, LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
             DWORD creationFlags);
  // A handle is held and its thread has not ended.
  bool IsRunning() const;
  // Waits up to `milliseconds` for the thread to end: true once it has ended;
  // false on time-out, on a failed wait and when no handle is held.
  bool Wait(DWORD milliseconds) const;
  // Ends the thread with `exitCode` (TerminateThread: a last resort, the
  // thread gets no chance to clean up). The system's result; FALSE when no
  // handle is held. The handle stays held.
  BOOL Terminate(DWORD exitCode);

  // The handle (null while no thread was started) and the thread's identifier.
  HANDLE GetHandle() const { return m_thread; }
  DWORD GetThreadId() const { return m_threadId; }

 private:
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
};
