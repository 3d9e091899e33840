#include "platform/ErrnoMap.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {

// Where Windows has no code of its own for a case, the one its file
// systems answer for the nearest: a medium that went (ENXIO, ENODEV,
// ENOMEDIUM) or a file system whose server is gone (ENOTCONN, a FUSE
// daemon that ended) is a drive that is not ready.
constexpr TavrelErrnoCode kTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EBUSY, ERROR_BUSY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
    {ENOMEDIUM, ERROR_NOT_READY},
    {ENOTCONN, ERROR_NOT_READY},
    {ESTALE, ERROR_NETNAME_DELETED},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {EOPNOTSUPP, ERROR_INVALID_FUNCTION},
};

// `path` without the separators it may end in.
std::string WithoutTrailingSlash(const char* path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Whether the folder that holds the last name of `path` is there.
bool ParentIsFolder(const char* path) {
  std::string parent = WithoutTrailingSlash(path);
  const std::size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return false;
  parent.resize(slash == 0 ? 1 : slash);
  struct stat st;
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const TavrelErrnoCode* TavrelErrnoTable(std::size_t* size) {
  *size = sizeof kTable / sizeof kTable[0];
  return kTable;
}

DWORD TavrelErrorFromErrno(int error) {
  for (const TavrelErrnoCode& entry : kTable) {
    if (entry.error == error) return entry.code;
  }
  return kTavrelErrorForOtherErrno;
}

DWORD TavrelErrorFromErrno(int error, const char* linuxPath, TavrelPathRole role) {
  if (error == ENOENT) {
    return role == TavrelPathRole::kEntry && ParentIsFolder(linuxPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  if (error == ENOTDIR && role == TavrelPathRole::kFolder) {
    struct stat st;
    return stat(WithoutTrailingSlash(linuxPath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? ERROR_DIRECTORY
                                                                                           : ERROR_PATH_NOT_FOUND;
  }
  return TavrelErrorFromErrno(error);
}

DWORD TavrelErrorFromPathFailure(TavrelPathFailure why) {
  switch (why) {
    case TavrelPathFailure::kNetworkPath: return ERROR_BAD_NETPATH;
    case TavrelPathFailure::kNoWorkingDir: return ERROR_NOT_READY;
    default: return ERROR_PATH_NOT_FOUND;
  }
}
