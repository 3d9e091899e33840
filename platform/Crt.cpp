// The Windows C run-time calls the system uses, over POSIX. They take drive
// paths and report failures through errno, as the CRT does; a path that
// names nothing (unmapped drive, network path) fails with ENOENT.
#include "platform/win32.h"

#include "platform/Drives.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* ToLinux(const char* path) {
  thread_local std::string buffer;
  if (!TavrelDrivePathToLinux(path, buffer)) {
    errno = ENOENT;
    return nullptr;
  }
  return buffer.c_str();
}

std::int32_t Time32(const timespec& t) {
  return t.tv_sec > INT32_MAX ? INT32_MAX : t.tv_sec < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(t.tv_sec);
}

// The drive number the CRT puts into st_dev (0 for A:), -1 when unknown.
int DriveNumber(const char* path) {
  const char c = path[0];
  if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':') return (c | 0x20) - 'a';
  if (c == '\\' || c == '/') return 'C' - 'A';
  const std::string drivePath = TavrelLinuxToDrivePath(".");
  return drivePath.empty() ? -1 : drivePath[0] - 'A';
}

}  // namespace

// Modes 0 (exists), 2 (write), 4 (read) and 6 (both); others fail with EINVAL.
int _access(const char* path, int mode) {
  int how;
  switch (mode) {
    case 0: how = F_OK; break;
    case 2: how = W_OK; break;
    case 4: how = R_OK; break;
    case 6: how = R_OK | W_OK; break;
    default: errno = EINVAL; return -1;
  }
  const char* linuxPath = ToLinux(path);
  return linuxPath ? access(linuxPath, how) : -1;
}

// Follows links. As with the CRT's 32-bit call, a size beyond 2 GiB - 1
// cannot be told and fails with EOVERFLOW; times beyond 2038 are clamped.
// st_mode carries the type (S_IFDIR, S_IFREG, S_IFCHR and S_IFIFO have the
// CRT's values) and the owner's rwx bits copied to group and others; a
// directory's size, st_ino, st_uid and st_gid are 0, as on Windows.
int _stat32(const char* path, struct _stat32* buffer) {
  if (!buffer) {
    errno = EINVAL;
    return -1;
  }
  const char* linuxPath = ToLinux(path);
  if (!linuxPath) return -1;
  struct stat st;
  if (stat(linuxPath, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) st.st_size = 0;
  if (st.st_size > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  std::memset(buffer, 0, sizeof *buffer);
  const int drive = DriveNumber(path);
  buffer->st_dev = buffer->st_rdev = drive < 0 ? 0 : static_cast<std::uint32_t>(drive);
  const unsigned owner = (st.st_mode & S_IRWXU) >> 6;
  buffer->st_mode = static_cast<std::uint16_t>((st.st_mode & (S_IFDIR | S_IFREG | S_IFCHR | S_IFIFO)) | (owner << 6) |
                                               (owner << 3) | owner);
  buffer->st_nlink = static_cast<std::int16_t>(st.st_nlink > INT16_MAX ? INT16_MAX : st.st_nlink);
  buffer->st_size = static_cast<std::int32_t>(st.st_size);
  buffer->st_atime32 = Time32(st.st_atim);
  buffer->st_mtime32 = Time32(st.st_mtim);
  buffer->st_ctime32 = Time32(st.st_ctim);
  return 0;
}

// One level, with the permissions the umask leaves.
int _mkdir(const char* path) {
  const char* linuxPath = ToLinux(path);
  return linuxPath ? mkdir(linuxPath, 0777) : -1;
}

// The stream is close-on-exec, so that programs started later (the shell's
// open) do not inherit it. Mode letters as for fopen; 't' is accepted.
int fopen_s(FILE** stream, const char* path, const char* mode) {
  if (!stream) return EINVAL;
  *stream = nullptr;
  if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return EINVAL;
  const char* linuxPath = ToLinux(path);
  if (!linuxPath) return ENOENT;
  // glibc reads only the first few mode letters, in any order: put 'e'
  // (close-on-exec) right after the first.
  std::string linuxMode(mode, 1);
  linuxMode += 'e';
  linuxMode += mode + 1;
  *stream = std::fopen(linuxPath, linuxMode.c_str());
  return *stream ? 0 : errno;
}

int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, count, format, args);
  int result;
  if (length < 0) {
    result = -1;
  } else if (static_cast<std::size_t>(length) < count) {
    result = length;  // fit, terminated
  } else {
    // vsnprintf spent the last byte on a terminator: format in full and copy
    // exactly count characters, without one.
    const std::unique_ptr<char[]> full(new char[static_cast<std::size_t>(length) + 1]);
    std::vsnprintf(full.get(), static_cast<std::size_t>(length) + 1, format, again);
    if (count > 0) std::memcpy(buffer, full.get(), count);
    result = static_cast<std::size_t>(length) == count ? length : -1;
  }
  va_end(again);
  return result;
}
