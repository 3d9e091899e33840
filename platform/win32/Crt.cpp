// What the C run-time that mingw-w64 links against lacks of the calls the
// system makes. Windows only; everything else comes from the system itself.
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/win32.h"

namespace {

// The x86-64 msvcrt.dll has no _stat32 (later run-times do): this one reads
// the status with _stat64 and narrows it as _stat32 does, failing with
// EOVERFLOW for a size or time that does not fit.
int __cdecl Stat32(const char* path, struct _stat32* buffer) {
  if (path == nullptr || buffer == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return -1;
  const auto fits = [](__time64_t t) { return t >= INT_MIN && t <= INT_MAX; };
  if (status.st_size > LONG_MAX || !fits(status.st_atime) || !fits(status.st_mtime) || !fits(status.st_ctime)) {
    errno = EOVERFLOW;
    return -1;
  }
  std::memset(buffer, 0, sizeof *buffer);
  buffer->st_dev = status.st_dev;
  buffer->st_ino = status.st_ino;
  buffer->st_mode = status.st_mode;
  buffer->st_nlink = status.st_nlink;
  buffer->st_uid = status.st_uid;
  buffer->st_gid = status.st_gid;
  buffer->st_rdev = status.st_rdev;
  buffer->st_size = static_cast<_off_t>(status.st_size);
  buffer->st_atime = static_cast<__time32_t>(status.st_atime);
  buffer->st_mtime = static_cast<__time32_t>(status.st_mtime);
  buffer->st_ctime = static_cast<__time32_t>(status.st_ctime);
  return 0;
}

}  // namespace

// <sys/stat.h> declares _stat32 as imported from the run-time DLL, so callers
// go through this import slot.
extern "C" int(__cdecl* __MINGW_IMP_SYMBOL(_stat32))(const char*, struct _stat32*) = Stat32;
