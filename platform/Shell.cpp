// The shell's open verb over xdg-open.
#include "platform/win32.h"

#include "platform/Drives.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

HINSTANCE Result(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// What one start needs, shared by the caller and the launcher thread: the
// caller waits until `done`, the thread then goes on to reap the child.
struct Launch {
  std::string file;
  std::string directory;  // empty: the child starts in our working folder
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool done = false;
  int error = 0;
};

// Starts xdg-open with the file as its only argument, in a clean state: no
// descriptor but 0, 1 and 2, no blocked signal, every signal at its default.
int Spawn(const Launch& launch, pid_t& pid) {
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
  if (rc == 0 && !launch.directory.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());
  }
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (rc == 0) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(launch.file.c_str()), nullptr};
    rc = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// The launcher thread: starts the child, tells the caller, then waits for
// the child so that it never stays a zombie. Waiting for this one pid leaves
// the program's other children alone.
void* LaunchThread(void* argument) {
  std::unique_ptr<std::shared_ptr<Launch>> owner(static_cast<std::shared_ptr<Launch>*>(argument));
  const std::shared_ptr<Launch> launch = *owner;
  pid_t pid = -1;
  const int error = Spawn(*launch, pid);
  pthread_mutex_lock(&launch->lock);
  launch->error = error;
  launch->done = true;
  pthread_cond_signal(&launch->changed);
  pthread_mutex_unlock(&launch->lock);
  if (error == 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return nullptr;
}

// Starts the launcher thread with every signal blocked (signal handlers of
// the program never run on it) and waits for the outcome of the spawn.
int StartDetached(const std::shared_ptr<Launch>& launch) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return ENOMEM;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  auto* argument = new std::shared_ptr<Launch>(launch);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attributes, LaunchThread, argument);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete argument;
    return rc;
  }
  pthread_mutex_lock(&launch->lock);
  while (!launch->done) pthread_cond_wait(&launch->changed, &launch->lock);
  const int error = launch->error;
  pthread_mutex_unlock(&launch->lock);
  return error;
}

std::intptr_t ErrorForMissing(int error) {
  switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case EACCES:
    case EPERM: return SE_ERR_ACCESSDENIED;
    default: return SE_ERR_PNF;
  }
}

}  // namespace

// Only the default verb (null or "") and "open" are supported; any other verb
// answers SE_ERR_NOASSOC. `parameters` and `showCmd` are not used: xdg-open
// takes the file alone. `directory`, when given, is the child's working
// folder. Does not wait for the program that opens the file.
HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR directory, INT) {
  if (operation && *operation && strcasecmp(operation, "open") != 0) return Result(SE_ERR_NOASSOC);

  auto launch = std::make_shared<Launch>();
  TavrelPathFailure why;
  if (!TavrelDrivePathToLinux(file, launch->file, &why)) {
    return Result(why == TavrelPathFailure::kEmpty ? SE_ERR_FNF : SE_ERR_PNF);
  }
  // Always absolute, so xdg-open cannot take a name starting with '-' for an
  // option (it knows no "--").
  if (launch->file.empty() || launch->file.front() != '/') return Result(SE_ERR_FNF);
  struct stat st;
  if (stat(launch->file.c_str(), &st) != 0) return Result(ErrorForMissing(errno));

  if (directory && *directory) {
    if (!TavrelDrivePathToLinux(directory, launch->directory) || stat(launch->directory.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      return Result(SE_ERR_PNF);
    }
  }

  switch (StartDetached(launch)) {
    case 0: return Result(42);
    case ENOMEM:
    case EAGAIN: return Result(SE_ERR_OOM);
    default: return Result(SE_ERR_NOASSOC);  // no xdg-open on PATH, or not runnable
  }
}
