// Synchronous calls that CancelSynchronousIo can cut short. Thread.cpp keeps
// one small state per thread started with CreateThread: idle, in a
// cancellable call, or cancelled. The call enters and leaves it; another
// thread's cancel turns "in a call" into "cancelled" and answers whether it
// found one. Files.cpp's directory search is such a call: it checks the
// state every few thousand entries and fails with ERROR_OPERATION_ABORTED.
// The call may also say how far it got (Progress), which another thread
// reads with TavrelSearchProgress (platform/SearchProgress.h).
#pragma once

#include <cstddef>

class TavrelCancellableCall {
 public:
  // Enters the call. On a thread not started with CreateThread the call can
  // never be cancelled.
  TavrelCancellableCall();
  ~TavrelCancellableCall() { Leave(); }
  TavrelCancellableCall(const TavrelCancellableCall&) = delete;
  TavrelCancellableCall& operator=(const TavrelCancellableCall&) = delete;

  // Whether the call has been cancelled so far.
  bool Cancelled() const;
  // Leaves the call (once; later calls answer false): whether it had been
  // cancelled. A cancel that returned TRUE is always seen here, so a call
  // that fails when this answers true fails for every cancel that found it.
  bool Leave();
  // How many names the call has read so far; 0 when it starts.
  void Progress(std::size_t names) const;
  // Makes a cancel write to `fd` (an eventfd the call polls) while the call
  // lasts; at once when it has been cancelled already. Until Leave.
  void SetWake(int fd);

 private:
  void* m_state;  // the thread's state; null when it has none
};

// Called at every check for a cancel of the directory search, on the
// searching thread; null unless a test sets it.
extern void (*g_tavrelCancelCheckHook)();
