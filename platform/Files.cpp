// Attributes, directory search and the drive mask over POSIX.
//
// Attribute words: FILE_ATTRIBUTE_DIRECTORY for folders (also for a symbolic
// link to one), FILE_ATTRIBUTE_REPARSE_POINT for symbolic links,
// FILE_ATTRIBUTE_HIDDEN for names starting with '.', FILE_ATTRIBUTE_READONLY
// when the owner may not write, FILE_ATTRIBUTE_NORMAL when none of these.
#include "platform/win32.h"

#include "platform/Cancel.h"
#include "platform/Drives.h"
#include "platform/ErrnoMap.h"
#include "platform/ListedName.h"
#include "platform/NameOrder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

// Translates into a per-thread buffer, so that a call allocates nothing once
// the buffer has grown; sets the error and answers null when the path names
// nothing.
const char* ToLinux(const char* path) {
  thread_local std::string buffer;
  TavrelPathFailure why;
  if (!TavrelDrivePathToLinux(path, buffer, &why)) {
    SetLastError(TavrelErrorFromPathFailure(why));
    return nullptr;
  }
  return buffer.c_str();
}

DWORD AttributesFromStat(const struct stat& st) {
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

DWORD Finish(DWORD attributes, std::string_view name) {
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeFrom(const timespec& t) {
  // 100-nanosecond steps since 1601-01-01.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                              static_cast<std::uint64_t>(t.tv_nsec) / 100;
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// A search reads the whole folder when it starts and sorts the names (see
// NameOrder.h), then delivers one entry a call; the folder stays open for
// the stat of links and of entries of unknown type.
struct FindSearch {
  DIR* dir = nullptr;
  std::string pattern;   // the name pattern; empty for "*" and "*.*"
  TavrelNameList names;  // tagged with d_type
  std::size_t next = 0;
  DWORD endError = ERROR_NO_MORE_FILES;  // what follows the last entry
};

// '*' is any run of characters, '?' one character (a whole UTF-8 sequence);
// everything else stands for itself, case-sensitively as Linux names are.
bool Matches(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == *name) {
      const bool any = *pattern == '?';
      ++pattern;
      ++name;
      if (any) {
        while ((static_cast<unsigned char>(*name) & 0xC0) == 0x80) ++name;
      }
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Fills everything but the name. The type comes from d_type; only a link or
// an entry of unknown type costs a stat, and only then are the size, the
// times and FILE_ATTRIBUTE_READONLY known (they are 0 otherwise).
void FillEntry(DIR* dir, const char* name, unsigned char type, WIN32_FIND_DATAA* data) {
  data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = FILETIME{0, 0};
  data->nFileSizeHigh = data->nFileSizeLow = 0;
  data->dwReserved0 = data->dwReserved1 = 0;
  data->cAlternateFileName[0] = '\0';

  DWORD attributes = 0;
  struct stat st;
  bool haveStat = false;
  if (type == DT_UNKNOWN) {
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      haveStat = type != DT_LNK;
    }
  }
  if (type == DT_LNK) {
    attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    haveStat = fstatat(dirfd(dir), name, &st, 0) == 0;  // a broken link stays a plain link
  } else if (type == DT_DIR) {
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  }
  if (haveStat) {
    attributes |= AttributesFromStat(st);
    if (!S_ISDIR(st.st_mode)) {
      const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
      data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
      data->nFileSizeLow = static_cast<DWORD>(size);
    }
    data->ftLastWriteTime = FileTimeFrom(st.st_mtim);
    data->ftLastAccessTime = FileTimeFrom(st.st_atim);
  }
  data->dwFileAttributes = Finish(attributes, name);
}

// How many entries are read, or handled by the sort, between two checks
// whether the search has been cancelled.
constexpr std::size_t kCancelCheckEvery = 4096;

// Reads every entry that matches and sorts them. `scratch` only holds names
// on the way, for the pattern. A read error ends the entries early; the
// search then reports that error after the last one. False when `call` was
// cancelled meanwhile (the names are then incomplete).
bool ReadAll(FindSearch& search, WIN32_FIND_DATAA* scratch, const TavrelCancellableCall& call) {
  const auto cancelled = [&call] {
    if (g_tavrelCancelCheckHook != nullptr) g_tavrelCancelCheckHook();
    return call.Cancelled();
  };
  for (std::size_t untilCheck = kCancelCheckEvery;;) {
    if (--untilCheck == 0) {
      if (cancelled()) return false;
      call.Progress(search.names.size());
      untilCheck = kCancelCheckEvery;
    }
    errno = 0;
    const dirent* entry = readdir(search.dir);
    if (!entry) {
      if (errno) search.endError = TavrelErrorFromErrno(errno);
      call.Progress(search.names.size());
      break;
    }
    if (!search.pattern.empty()) {
      TavrelWriteListedName(entry->d_name, scratch->cFileName, sizeof scratch->cFileName);
      if (!Matches(search.pattern.c_str(), scratch->cFileName)) continue;
    }
    search.names.Add(entry->d_name, entry->d_type);
  }
  return search.names.Sort(kCancelCheckEvery, cancelled);
}

// The next entry, filled in; false after the last (error set).
bool DeliverNext(FindSearch& search, WIN32_FIND_DATAA* data) {
  if (search.next == search.names.size()) {
    SetLastError(search.endError);
    return false;
  }
  const std::size_t at = search.next++;
  const char* name = search.names.Name(at);
  TavrelWriteListedName(name, data->cFileName, sizeof data->cFileName);
  FillEntry(search.dir, name, search.names.Tag(at), data);
  return true;
}

}  // namespace

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  const char* linuxPath = ToLinux(path);
  if (!linuxPath) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (lstat(linuxPath, &st) != 0) {
    SetLastError(TavrelErrorFromErrno(errno, linuxPath, TavrelPathRole::kEntry));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISLNK(st.st_mode)) {
    attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    struct stat target;
    if (stat(linuxPath, &target) == 0) attributes |= AttributesFromStat(target);
  } else {
    attributes = AttributesFromStat(st);
  }

  // The last name of the path decides about FILE_ATTRIBUTE_HIDDEN.
  const char* end = linuxPath + std::strlen(linuxPath);
  while (end > linuxPath + 1 && end[-1] == '/') --end;
  const char* name = end;
  while (name > linuxPath && name[-1] != '/') --name;
  return Finish(attributes, std::string_view(name, static_cast<size_t>(end - name)));
}

// Only the directory part is translated; the last part is a name pattern
// (see Matches). "*" and "*.*" deliver every entry: "." and ".." first, then
// the others in name-index order (see NameOrder.h), ties between keys broken
// by the names' bytes, so that the order is total.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const char* lastSeparator = nullptr;
  for (const char* p = pattern; *p; ++p) {
    if (TavrelIsPathSeparator(*p)) lastSeparator = p;
  }
  std::string_view folderPart = ".";
  const char* namePattern = pattern;
  if (lastSeparator) {
    folderPart = std::string_view(pattern, static_cast<size_t>(lastSeparator - pattern + 1));
    namePattern = lastSeparator + 1;
  } else if (pattern[0] && pattern[1] == ':') {
    folderPart = std::string_view(pattern, 2);
    namePattern = pattern + 2;
  }
  const std::string folder(folderPart);
  const char* linuxPath = ToLinux(folder.c_str());
  if (!linuxPath) return INVALID_HANDLE_VALUE;
  if (!*namePattern) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  auto search = std::make_unique<FindSearch>();
  if (std::strcmp(namePattern, "*") != 0 && std::strcmp(namePattern, "*.*") != 0) search->pattern = namePattern;
  search->dir = opendir(linuxPath);  // glibc opens it close-on-exec
  if (!search->dir) {
    SetLastError(TavrelErrorFromErrno(errno, linuxPath, TavrelPathRole::kFolder));
    return INVALID_HANDLE_VALUE;
  }
  // Reading and sorting a big folder takes long: CancelSynchronousIo may cut it short.
  TavrelCancellableCall call;
  const bool complete = ReadAll(*search, data, call);
  if (call.Leave() || !complete) {
    closedir(search->dir);
    SetLastError(ERROR_OPERATION_ABORTED);
    return INVALID_HANDLE_VALUE;
  }
  if (!DeliverNext(*search, data)) {
    const DWORD error = GetLastError() == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : GetLastError();
    closedir(search->dir);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return search.release();
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return DeliverNext(*static_cast<FindSearch*>(find), data) ? TRUE : FALSE;
}

BOOL WINAPI FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* search = static_cast<FindSearch*>(find);
  closedir(search->dir);
  delete search;
  return TRUE;
}

DWORD WINAPI GetLogicalDrives() {
  SetLastError(ERROR_SUCCESS);
  return TavrelDriveMask();
}
