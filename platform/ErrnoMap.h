// The Windows error code a Windows program would see where a POSIX call of
// this layer failed: one table for every call. Linux-only; any thread.
#pragma once

#include <cstddef>

#include "platform/Drives.h"
#include "platform/win32.h"

// What the path of the failed call named.
enum class TavrelPathRole {
  kEntry,   // a file or folder, looked at or opened
  kFolder,  // a folder to search: its entries are wanted
};

// The code for `error` (an errno value) alone, where the path tells nothing more.
DWORD TavrelErrorFromErrno(int error);

// The code for `error` from a call on `linuxPath`. ENOENT says
// ERROR_FILE_NOT_FOUND when only the last name is missing (its folder is
// there) and ERROR_PATH_NOT_FOUND when a name before it is, as for every
// name of a folder to search; ENOTDIR says ERROR_DIRECTORY for a folder to
// search that is a file, and ERROR_PATH_NOT_FOUND otherwise. Looks at the
// file system (once) only for those two.
DWORD TavrelErrorFromErrno(int error, const char* linuxPath, TavrelPathRole role);

// The code for a drive path that names nothing.
DWORD TavrelErrorFromPathFailure(TavrelPathFailure why);

// The table behind TavrelErrorFromErrno, for tests: each errno value the
// table knows and its code, and the code for every other value.
struct TavrelErrnoCode {
  int error;
  DWORD code;
};
const TavrelErrnoCode* TavrelErrnoTable(std::size_t* size);
inline constexpr DWORD kTavrelErrorForOtherErrno = ERROR_GEN_FAILURE;
