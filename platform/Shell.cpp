// The shell's open verb over xdg-open, and the one thread that reaps every
// opener it starts.
#include "platform/win32.h"

#include "platform/Drives.h"
#include "platform/ErrnoMap.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

HINSTANCE Result(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// What a thread that called ShellExecuteA has still to take: the file as
// given and the SE_ERR_ code of each opener that failed after the call.
struct LateAnswers {
  std::mutex lock;  // guards all below
  std::deque<std::pair<std::string, INT>> answers;
  // Told of each answer kept (TavrelSetLateShellAnswerWake).
  void (*wake)(void*) = nullptr;
  void* wakeContext = nullptr;
};

const std::shared_ptr<LateAnswers>& ThisThreadsAnswers() {
  thread_local const std::shared_ptr<LateAnswers> answers = std::make_shared<LateAnswers>();
  return answers;
}

// xdg-open's exit status as the shell's code, 0 for none to report: 2 is
// "file not found", 3 "no tool found for the file", 4 "the tool failed".
INT LateCode(int status) {
  if (!WIFEXITED(status)) return 0;
  switch (WEXITSTATUS(status)) {
    case 2: return SE_ERR_FNF;
    case 3:
    case 4: return SE_ERR_NOASSOC;
    default: return 0;
  }
}

// One opener child until it is reaped. `pidfd` is -1 where the kernel gives
// none; such a child is asked for by its pid every kPollWithoutPidfdMs.
struct Child {
  pid_t pid = -1;
  int pidfd = -1;
  std::string file;
  std::shared_ptr<LateAnswers> answers;
};

constexpr int kPollWithoutPidfdMs = 50;

// The reaper: one thread for every child, whatever their number. It waits
// in poll() on one process descriptor per child and an eventfd that says a
// child was added, reaps each child that ends (waiting for its own pid
// leaves the program's other children alone) and hands a failure to the
// thread that started it. Made at the first open and never destroyed: it
// runs until the process ends.
class Reaper {
 public:
  // The reaper, its thread started; null when no thread could be had (a
  // later call tries again).
  static Reaper* Get() {
    static std::mutex lock;
    static Reaper* reaper = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (!reaper) reaper = Make();
    return reaper;
  }

  void Add(Child child) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_incoming.push_back(std::move(child));
    }
    const std::uint64_t one = 1;
    while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  static Reaper* Make() {
    auto* reaper = new Reaper;
    reaper->m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (reaper->m_wake < 0 || !reaper->StartThread()) {
      if (reaper->m_wake >= 0) close(reaper->m_wake);
      delete reaper;
      return nullptr;
    }
    return reaper;
  }

  // Detached, with a small stack and every signal blocked, so that the
  // program's signal handlers never run on it.
  bool StartThread() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attributes,
        [](void* self) -> void* {
          static_cast<Reaper*>(self)->Run();
          return nullptr;
        },
        this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    return rc == 0;
  }

  [[noreturn]] void Run() {
    std::vector<Child> children;
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign(1, pollfd{m_wake, POLLIN, 0});
      bool anyWithoutPidfd = false;
      for (const Child& child : children) {
        fds.push_back(pollfd{child.pidfd, POLLIN, 0});  // a negative descriptor is skipped
        anyWithoutPidfd = anyWithoutPidfd || child.pidfd < 0;
      }
      if (poll(fds.data(), fds.size(), anyWithoutPidfd ? kPollWithoutPidfdMs : -1) < 0 && errno != EINTR) {
        // Nothing poll() can fail with here but a lack of memory: try again shortly.
        usleep(kPollWithoutPidfdMs * 1000);
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        while (read(m_wake, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> hold(m_lock);
        for (Child& child : m_incoming) children.push_back(std::move(child));
        m_incoming.clear();
      }
      // A child that is not asked for now is asked at the next turn.
      for (std::size_t i = 0; i < children.size();) {
        if (Reaped(children[i])) {
          if (children[i].pidfd >= 0) close(children[i].pidfd);
          children[i] = std::move(children.back());
          children.pop_back();
        } else {
          ++i;
        }
      }
    }
  }

  // Reaps the child if it has ended and reports a failure; true then.
  static bool Reaped(const Child& child) {
    int status = 0;
    pid_t rc;
    while ((rc = waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (rc == 0) return false;
    if (rc < 0) return true;  // not our child any more: nothing to wait for
    if (const INT code = LateCode(status)) {
      std::lock_guard<std::mutex> hold(child.answers->lock);
      child.answers->answers.emplace_back(child.file, code);
      if (child.answers->wake) child.answers->wake(child.answers->wakeContext);
    }
    return true;
  }

  std::mutex m_lock;
  std::vector<Child> m_incoming;
  int m_wake = -1;
};

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec
#else
  (void)pid;
  return -1;
#endif
}

// Starts xdg-open with the file as its only argument, in a clean state: no
// descriptor but 0, 1 and 2, no blocked signal, every signal at its default.
int Spawn(const std::string& file, const std::string& directory, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ENOMEM;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0 && !directory.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (rc == 0) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(file.c_str()), nullptr};
    rc = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// The shell's code for a file that cannot be opened, its error code set.
HINSTANCE Fail(DWORD error) {
  SetLastError(error);
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return Result(SE_ERR_FNF);
    case ERROR_ACCESS_DENIED: return Result(SE_ERR_ACCESSDENIED);
    case ERROR_NOT_ENOUGH_MEMORY: return Result(SE_ERR_OOM);
    case ERROR_NO_ASSOCIATION: return Result(SE_ERR_NOASSOC);
    default: return Result(SE_ERR_PNF);
  }
}

}  // namespace

// Only the default verb (null or "") and "open" are supported; any other verb
// answers SE_ERR_NOASSOC. `parameters` and `showCmd` are not used: xdg-open
// takes the file alone. `directory`, when given, is the child's working
// folder. Does not wait for the program that opens the file; a failure of
// xdg-open's comes later, through TavrelTakeLateShellAnswer. A failure
// answered now also sets the error code (GetLastError).
HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR directory, INT) {
  if (operation && *operation && strcasecmp(operation, "open") != 0) return Fail(ERROR_NO_ASSOCIATION);

  std::string linuxFile, linuxDirectory;
  TavrelPathFailure why;
  if (!TavrelDrivePathToLinux(file, linuxFile, &why)) {
    return Fail(why == TavrelPathFailure::kEmpty ? ERROR_FILE_NOT_FOUND : TavrelErrorFromPathFailure(why));
  }
  // Always absolute, so xdg-open cannot take a name starting with '-' for an
  // option (it knows no "--").
  if (linuxFile.empty() || linuxFile.front() != '/') return Fail(ERROR_FILE_NOT_FOUND);
  struct stat st;
  if (stat(linuxFile.c_str(), &st) != 0) {
    return Fail(TavrelErrorFromErrno(errno, linuxFile.c_str(), TavrelPathRole::kEntry));
  }

  if (directory && *directory) {
    if (!TavrelDrivePathToLinux(directory, linuxDirectory) || stat(linuxDirectory.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      return Fail(ERROR_DIRECTORY);
    }
  }

  // No child is started that nobody would reap.
  Reaper* reaper = Reaper::Get();
  if (!reaper) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  Child child;
  switch (Spawn(linuxFile, linuxDirectory, child.pid)) {
    case 0: break;
    case ENOMEM:
    case EAGAIN: return Fail(ERROR_NOT_ENOUGH_MEMORY);
    default: return Fail(ERROR_NO_ASSOCIATION);  // no xdg-open on PATH, or not runnable
  }
  child.pidfd = OpenPidfd(child.pid);
  child.file = file;
  child.answers = ThisThreadsAnswers();
  reaper->Add(std::move(child));
  return Result(42);
}

void WINAPI TavrelSetLateShellAnswerWake(void (*wake)(void*), void* context) {
  LateAnswers& mine = *ThisThreadsAnswers();
  std::lock_guard<std::mutex> hold(mine.lock);
  mine.wake = wake;
  mine.wakeContext = wake ? context : nullptr;
}

DWORD WINAPI TavrelTakeLateShellAnswer(LPSTR file, DWORD size, INT* code) {
  LateAnswers& mine = *ThisThreadsAnswers();
  std::lock_guard<std::mutex> hold(mine.lock);
  if (mine.answers.empty()) return 0;
  const auto& [text, shellCode] = mine.answers.front();
  const DWORD length = static_cast<DWORD>(text.size());
  if (!file || !code || size <= length) return length;
  std::memcpy(file, text.c_str(), text.size() + 1);
  *code = shellCode;
  mine.answers.pop_front();
  return length;
}
