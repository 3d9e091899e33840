// Handle values, the tick count and the cancellation guard: what the
// platform's parts share apart from windows and X.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/win32.h"

namespace tavrel::platform {

// A handle value never used before in this process (windows, device contexts,
// drops and kernel handles share the space, so no value means two things).
std::uintptr_t NewHandleValue();

// The handle that GetDesktopWindow returns; not a window of this process.
HWND DesktopHandle();

// Milliseconds of a steady clock, for MSG::time.
DWORD TickCount();

// The handles of ChangeNotify.cpp, for WaitForSingleObject and CloseHandle
// (Thread.cpp) when `handle` is no thread: a change notification waits as
// WaitForSingleObject does; a folder closes as CloseHandle does. Both fail
// with ERROR_INVALID_HANDLE for any other handle.
DWORD WaitForChangeNotification(HANDLE handle, DWORD milliseconds);
BOOL CloseFolderHandle(HANDLE handle);

// Disables thread cancellation for a scope, so that TerminateThread never
// leaves the platform's tables half-changed or its mutex held.
class NoCancel {
 public:
  NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_old); }
  ~NoCancel() { pthread_setcancelstate(m_old, nullptr); }
  NoCancel(const NoCancel&) = delete;
  NoCancel& operator=(const NoCancel&) = delete;

 private:
  int m_old = PTHREAD_CANCEL_ENABLE;
};

}  // namespace tavrel::platform
