#include "fs/Listing.h"

#include "fs/TextHelpers.h"
#include "platform/win32.h"

#include <cstring>
#include <memory>

namespace brask {

namespace {

constexpr int kPathBuffer = 32002;  // 32,001 characters and the terminator

// One level of descent's buffers, on the heap: a deep descent must not run
// out of stack.
struct ListingLevel {
  char dir[kPathBuffer];
  char pattern[kPathBuffer];
  char entry[kPathBuffer];
  WIN32_FIND_DATAA found;
};

}  // namespace

bool ListDirectory(std::vector<CFile>& out, const char* dir, int flags) {
  if (!dir || !*dir) return false;
  const std::unique_ptr<ListingLevel> level(new ListingLevel);  // left uninitialised on purpose

  const void* nul = std::memchr(dir, '\0', kPathBuffer - 1);
  const std::size_t length = nul ? static_cast<const char*>(nul) - dir : kPathBuffer - 1;
  std::memcpy(level->dir, dir, length);
  level->dir[length] = '\0';
  NormalizePath(level->dir, kPathBuffer);
  const std::size_t normalized = std::strlen(level->dir);
  if (normalized > 0 && (level->dir[normalized - 1] == '\\' || level->dir[normalized - 1] == '/')) {
    level->dir[normalized - 1] = '\0';
  }

  FormatBounded(level->pattern, kPathBuffer, "%s\\*", level->dir);
  WIN32_FIND_DATAA& found = level->found;
  const HANDLE search = FindFirstFileA(level->pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    FormatBounded(level->entry, kPathBuffer, "%s\\%s", level->dir, found.cFileName);
    const char* name = found.cFileName;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if ((flags & LIST_RECURSIVE) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ListDirectory(out, level->entry, flags);
      }
      if (!(flags & LIST_DIRECTORIES)) continue;
    }
    out.emplace_back(level->entry);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool ListDriveNames(std::vector<std::string>& out) {
  const DWORD mask = GetLogicalDrives();
  for (int drive = 0; drive < 26; ++drive) {
    if (mask & (1u << drive)) out.push_back({static_cast<char>('A' + drive), ':', '\\'});
  }
  return true;
}

bool ListDrives(std::vector<CFile>& out) {
  std::vector<std::string> names;
  if (!ListDriveNames(names)) return false;
  for (const std::string& name : names) out.emplace_back(name);
  return true;
}

}  // namespace brask
