// Threads over pthreads, their handles, waiting, and Sleep.
//
// A thread handle keeps the thread's state (running, exit code) alive for as
// long as either the handle or the thread exists; CloseHandle detaches the
// pthread, so an ended thread leaves nothing behind. TerminateThread cancels
// the thread at its next cancellation point (Sleep is one, the platform's own
// locked sections are not); the exit code it gives is what the thread ends with.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <sched.h>
#include <unordered_map>

#include "platform/Cancel.h"
#include "platform/Handles.h"
#include "platform/SearchProgress.h"
#include "platform/WindowInternal.h"
#include "platform/win32.h"

namespace tavrel::platform {
namespace {

struct ThreadObject {
  std::mutex lock;  // guards the fields below
  std::condition_variable ended;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminating = false;
  DWORD terminateCode = 0;
  pthread_t thread{};
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // The thread's cancellable call (see Cancel.h): kIdle, kInCall or kCancelled.
  // Only the thread itself enters and leaves; CancelSynchronousIo only
  // turns kInCall into kCancelled.
  std::atomic<unsigned char> call{0};
  // What the thread's cancellable call has read so far (TavrelSearchProgress).
  std::atomic<std::size_t> progress{0};
  // The eventfd of the cancellable call under way, or -1; guarded by lock.
  int wakeFd = -1;
};

void Wake(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

constexpr unsigned char kIdle = 0, kInCall = 1, kCancelled = 2;

// The running thread's state, for its cancellable calls; null on threads
// not started with CreateThread.
thread_local ThreadObject* t_self = nullptr;

std::mutex g_handlesLock;
// The open thread handles; never destroyed, so threads that outlive main still find it.
auto* g_handles = new std::unordered_map<HANDLE, std::shared_ptr<ThreadObject>>;

// The thread of an open handle; null, and the last error ERROR_INVALID_HANDLE,
// when `handle` is none.
std::shared_ptr<ThreadObject> FindThread(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_handlesLock);
  const auto it = g_handles->find(handle);
  if (it != g_handles->end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Makes the ended thread visible to WaitForSingleObject and GetExitCodeThread.
void MarkEnded(ThreadObject& thread, DWORD code) {
  std::lock_guard<std::mutex> guard(thread.lock);
  thread.exitCode = code;
  thread.finished = true;
  thread.ended.notify_all();
}

// What a thread leaves for the destructor of EndKey: its state and the code
// it ended with.
struct Ending {
  std::shared_ptr<ThreadObject> thread;
  DWORD code = 0;
};

// A pthread key whose destructor marks the thread ended. The C library runs
// the destructors of the thread's thread_local objects before those of its
// pthread keys, so the thread counts as ended only once nothing of its own
// runs any more, as a Windows thread handle is signalled only once the thread
// is gone: a waiter may then destroy what those objects refer to.
void EndKeyDestructor(void* value) {
  const std::unique_ptr<Ending> ending(static_cast<Ending*>(value));
  MarkEnded(*ending->thread, ending->code);
}

pthread_key_t EndKey(bool* ok) {
  static pthread_key_t key;
  static const bool made = pthread_key_create(&key, EndKeyDestructor) == 0;
  *ok = made;
  return key;
}

// Takes the code the thread ends with when its routine returns, and also
// when it is cancelled (the forced unwinding runs this destructor), and
// leaves it to EndKey's destructor; without the key, marks the thread ended
// at once.
struct EndMarker {
  std::shared_ptr<ThreadObject> thread;
  bool returned = false;
  DWORD result = 0;

  ~EndMarker() {
    DWORD code = result;
    if (!returned) {
      std::lock_guard<std::mutex> guard(thread->lock);
      code = thread->terminateCode;
    }
    bool haveKey = false;
    const pthread_key_t key = EndKey(&haveKey);
    if (haveKey) {
      // Not allowed to throw: this may run in the unwinding of a cancellation.
      Ending* ending = new (std::nothrow) Ending{thread, code};
      if (ending != nullptr && pthread_setspecific(key, ending) == 0) return;
      delete ending;
    }
    MarkEnded(*thread, code);
  }
};

void* ThreadMain(void* argument) {
  // The creator handed over one reference; it keeps the state alive until the end.
  std::unique_ptr<std::shared_ptr<ThreadObject>> holder(static_cast<std::shared_ptr<ThreadObject>*>(argument));
  EndMarker marker{*holder};
  holder.reset();
  t_self = marker.thread.get();
  marker.result = marker.thread->start(marker.thread->parameter);
  marker.returned = true;
  return nullptr;
}

std::atomic<DWORD> g_nextThreadId{4};

}  // namespace
}  // namespace tavrel::platform

using namespace tavrel::platform;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  (void)attributes;
  NoCancel noCancel;
  // Without ResumeThread in this platform a suspended thread could never run.
  if (start == nullptr || (creationFlags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>();
  thread->start = start;
  thread->parameter = parameter;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize != 0) {
    const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    SIZE_T size = std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN);
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(NewHandleValue());
  {
    // Entered before the thread runs, so that the handle is valid from the start.
    std::lock_guard<std::mutex> guard(g_handlesLock);
    (*g_handles)[handle] = thread;
  }
  auto* reference = new std::shared_ptr<ThreadObject>(thread);
  const int rc = pthread_create(&thread->thread, &attr, ThreadMain, reference);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete reference;
    std::lock_guard<std::mutex> guard(g_handlesLock);
    g_handles->erase(handle);
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = g_nextThreadId.fetch_add(4);
  return handle;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  const std::shared_ptr<ThreadObject> thread = FindThread(handle);
  if (!thread) return WaitForChangeNotification(handle, milliseconds);
  std::unique_lock<std::mutex> lock(thread->lock);
  const auto finished = [&thread] { return thread->finished; };
  if (milliseconds == INFINITE) {
    thread->ended.wait(lock, finished);
    return WAIT_OBJECT_0;
  }
  const bool ended = thread->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), finished);
  return ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  const std::shared_ptr<ThreadObject> thread = FindThread(handle);
  if (!thread) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(thread->lock);
  *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL WINAPI TerminateThread(HANDLE handle, DWORD exitCode) {
  const std::shared_ptr<ThreadObject> thread = FindThread(handle);
  if (!thread) return FALSE;
  std::lock_guard<std::mutex> guard(thread->lock);
  // An ended thread keeps the exit code it ended with; a second request keeps the first code.
  if (thread->finished || thread->terminating) return TRUE;
  thread->terminating = true;
  thread->terminateCode = exitCode;
  pthread_cancel(thread->thread);
  return TRUE;
}

HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // std::_Exit, not _exit: the sanitizers watch _exit and would report the
  // threads the process leaves behind, which is what ending at once means.
  std::_Exit(ExitStatusOfProcess(static_cast<int>(exitCode)));
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread;
  {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    const auto it = g_handles->find(handle);
    if (it != g_handles->end()) {
      thread = it->second;
      g_handles->erase(it);
    }
  }
  // Not a thread: a folder's handle, closed without the threads' lock (the
  // close of an inotify descriptor can take a while).
  if (!thread) return CloseFolderHandle(handle);
  // Running or ended, the pthread frees itself once it is gone.
  pthread_detach(thread->thread);
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal does not cut the sleep short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void (*g_tavrelCancelCheckHook)() = nullptr;

TavrelCancellableCall::TavrelCancellableCall() : m_state(t_self) {
  if (t_self == nullptr) return;
  t_self->progress.store(0, std::memory_order_relaxed);
  t_self->call.store(kInCall);
}

void TavrelCancellableCall::Progress(std::size_t names) const {
  if (m_state != nullptr) static_cast<ThreadObject*>(m_state)->progress.store(names, std::memory_order_relaxed);
}

std::size_t TavrelSearchProgress(HANDLE thread) {
  // Not FindThread: the last error stays as it is.
  std::lock_guard<std::mutex> guard(g_handlesLock);
  const auto it = g_handles->find(thread);
  return it != g_handles->end() ? it->second->progress.load(std::memory_order_relaxed) : 0;
}

bool TavrelCancellableCall::Cancelled() const {
  return m_state != nullptr && static_cast<ThreadObject*>(m_state)->call.load(std::memory_order_relaxed) == kCancelled;
}

void TavrelCancellableCall::SetWake(int fd) {
  if (m_state == nullptr) return;
  auto* thread = static_cast<ThreadObject*>(m_state);
  NoCancel noCancel;
  std::lock_guard<std::mutex> guard(thread->lock);
  thread->wakeFd = fd;
  if (thread->call.load() == kCancelled) Wake(fd);
}

bool TavrelCancellableCall::Leave() {
  if (m_state == nullptr) return false;
  {
    std::lock_guard<std::mutex> guard(static_cast<ThreadObject*>(m_state)->lock);
    static_cast<ThreadObject*>(m_state)->wakeFd = -1;
  }
  const bool cancelled = static_cast<ThreadObject*>(m_state)->call.exchange(kIdle) == kCancelled;
  m_state = nullptr;
  return cancelled;
}

BOOL WINAPI CancelSynchronousIo(HANDLE handle) {
  const std::shared_ptr<ThreadObject> thread = FindThread(handle);
  if (!thread) return FALSE;
  unsigned char expected = kInCall;
  if (!thread->call.compare_exchange_strong(expected, kCancelled)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  NoCancel noCancel;
  std::lock_guard<std::mutex> guard(thread->lock);
  if (thread->wakeFd >= 0) Wake(thread->wakeFd);
  return TRUE;
}
