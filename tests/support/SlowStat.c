/* A preloaded library (LD_PRELOAD) that makes stat slow, standing in for a
 * slow network file system: stat, lstat, fstatat and statx (and their 64-bit
 * names) of a path whose last name starts with TAVREL_SLOW_STAT_NAMED wait
 * TAVREL_SLOW_STAT_US microseconds before they do what they always do, or,
 * with TAVREL_SLOW_STAT_WHILE naming a file, as long as that file exists
 * (none of them waits while it does not). The settings are read once.
 * Without them, or for other names, nothing waits.
 *
 * And one that does not answer at all: readdir (and readdir64) of a folder
 * whose last name starts with TAVREL_BLOCKED_READDIR_NAMED never returns.
 *
 * The waits are no cancellation point, as a call that waits for a server is
 * not: a thread cannot be cancelled out of them. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct stat;
struct stat64;
struct statx;

static long g_delay = -1;
static const char* g_named = NULL;
static const char* g_while = NULL;

static void ReadSettings(void) {
  if (g_delay >= 0) return;
  const char* text = getenv("TAVREL_SLOW_STAT_US");
  const char* named = getenv("TAVREL_SLOW_STAT_NAMED");
  const char* gate = getenv("TAVREL_SLOW_STAT_WHILE");
  long delay = text != NULL ? atol(text) : 0;
  if (delay < 0 || named == NULL || *named == '\0') delay = 0;
  g_named = named;
  g_while = gate != NULL && *gate != '\0' && named != NULL && *named != '\0' ? gate : NULL;
  g_delay = delay;
}

static int LastNameStartsWith(const char* path, const char* start) {
  const char* slash = strrchr(path, '/');
  const char* last = slash != NULL ? slash + 1 : path;
  return strncmp(last, start, strlen(start)) == 0;
}

static void Sleep(long microseconds) {
  int state = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
  struct timespec left = {microseconds / 1000000, (microseconds % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0) {
  }
  pthread_setcancelstate(state, NULL);
}

static void Wait(const char* path) {
  ReadSettings();
  if (path == NULL) return;
  if (g_while != NULL) {
    if (!LastNameStartsWith(path, g_named)) return;
    while (access(g_while, F_OK) == 0) Sleep(10000);
    return;
  }
  if (g_delay != 0 && LastNameStartsWith(path, g_named)) Sleep(g_delay);
}

/* Blocks for good when `dir` is a folder whose readdir must not answer. */
static void BlockReaddir(DIR* dir) {
  const char* named = getenv("TAVREL_BLOCKED_READDIR_NAMED");
  if (named == NULL || *named == '\0' || dir == NULL) return;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(dir));
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return;
  path[length] = '\0';
  if (!LastNameStartsWith(path, named)) return;
  for (;;) Sleep(3600L * 1000 * 1000);
}

#define NEXT(name) ((name##_fn)dlsym(RTLD_NEXT, #name))

typedef int (*stat_fn)(const char*, struct stat*);
typedef int (*stat64_fn)(const char*, struct stat64*);
typedef int (*lstat_fn)(const char*, struct stat*);
typedef int (*lstat64_fn)(const char*, struct stat64*);
typedef int (*fstatat_fn)(int, const char*, struct stat*, int);
typedef int (*fstatat64_fn)(int, const char*, struct stat64*, int);
typedef int (*statx_fn)(int, const char*, int, unsigned, struct statx*);
typedef struct dirent* (*readdir_fn)(DIR*);
typedef struct dirent64* (*readdir64_fn)(DIR*);

int stat(const char* path, struct stat* st) {
  Wait(path);
  return NEXT(stat)(path, st);
}
int stat64(const char* path, struct stat64* st) {
  Wait(path);
  return NEXT(stat64)(path, st);
}
int lstat(const char* path, struct stat* st) {
  Wait(path);
  return NEXT(lstat)(path, st);
}
int lstat64(const char* path, struct stat64* st) {
  Wait(path);
  return NEXT(lstat64)(path, st);
}
int fstatat(int dir, const char* path, struct stat* st, int flags) {
  Wait(path);
  return NEXT(fstatat)(dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  Wait(path);
  return NEXT(fstatat64)(dir, path, st, flags);
}
int statx(int dir, const char* path, int flags, unsigned mask, struct statx* st) {
  Wait(path);
  return NEXT(statx)(dir, path, flags, mask, st);
}
struct dirent* readdir(DIR* dir) {
  BlockReaddir(dir);
  return NEXT(readdir)(dir);
}
struct dirent64* readdir64(DIR* dir) {
  BlockReaddir(dir);
  return NEXT(readdir64)(dir);
}
