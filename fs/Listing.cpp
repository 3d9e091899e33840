#include "fs/Listing.h"

#include "fs/TextHelpers.h"
#include "platform/win32.h"

#include <cstring>
#include <memory>

namespace brask {

namespace {

constexpr int kPathBuffer = 32002;  // 32,001 characters and the terminator

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

// One level of descent: its directory search and its buffers, on the heap,
// so that a deep descent does not run out of stack.
struct CDirectoryListing::Level {
  HANDLE search = INVALID_HANDLE_VALUE;
  // `found` holds an entry that has not been looked at yet.
  bool unread = false;
  // `entry` names a subdirectory whose contents are being listed one level
  // down; it comes itself once they are done.
  bool afterDescent = false;
  char dir[kPathBuffer];  // left uninitialised on purpose
  char pattern[kPathBuffer];
  char entry[kPathBuffer];
  WIN32_FIND_DATAA found;
};

CDirectoryListing::CDirectoryListing() = default;

CDirectoryListing::~CDirectoryListing() { Close(); }

bool CDirectoryListing::Open(const char* dir, int flags) {
  Close();
  if (!dir || !*dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  m_flags = flags;
  return Descend(dir);
}

void CDirectoryListing::Close() {
  while (!m_levels.empty()) Ascend();
}

bool CDirectoryListing::Descend(const char* dir) {
  auto level = std::make_unique<Level>();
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
  level->search = FindFirstFileA(level->pattern, &level->found);
  if (level->search == INVALID_HANDLE_VALUE) {
    // The search's reason, whatever freeing the buffers does to the last error.
    const DWORD error = GetLastError();
    level.reset();
    SetLastError(error);
    return false;
  }
  level->unread = true;
  try {
    m_levels.push_back(std::move(level));
  } catch (...) {
    FindClose(level->search);
    throw;
  }
  return true;
}

void CDirectoryListing::Ascend() {
  FindClose(m_levels.back()->search);
  m_levels.pop_back();
}

const char* CDirectoryListing::Next(std::uint32_t* attributes) {
  while (!m_levels.empty()) {
    Level& level = *m_levels.back();
    if (level.afterDescent) {
      // Back from the subdirectory in `entry`: now the subdirectory itself.
      level.afterDescent = false;
      if (m_flags & LIST_DIRECTORIES) {
        if (attributes) *attributes = level.found.dwFileAttributes;
        return level.entry;
      }
    }
    if (!level.unread && !FindNextFileA(level.search, &level.found)) {
      // Whatever the reason, the end of this directory.
      Ascend();
      continue;
    }
    level.unread = false;
    FormatBounded(level.entry, kPathBuffer, "%s\\%s", level.dir, level.found.cFileName);
    if (IsDotOrDotDot(level.found.cFileName)) continue;
    const DWORD found = level.found.dwFileAttributes;
    if (found & FILE_ATTRIBUTE_DIRECTORY) {
      if ((m_flags & LIST_RECURSIVE) && !(found & FILE_ATTRIBUTE_REPARSE_POINT)) {
        level.afterDescent = true;
        Descend(level.entry);  // a subdirectory that cannot be searched adds nothing
        continue;
      }
      if (!(m_flags & LIST_DIRECTORIES)) continue;
    }
    if (attributes) *attributes = found;
    return level.entry;
  }
  return nullptr;
}

std::size_t CDirectoryListing::Read(std::vector<CFile>& out, std::size_t most) {
  std::size_t read = 0;
  for (; read < most; ++read) {
    const char* path = Next();
    if (!path) break;
    out.emplace_back(path);
  }
  return read;
}

bool ListDirectory(std::vector<CFile>& out, const char* dir, int flags) {
  CDirectoryListing listing;
  if (!listing.Open(dir, flags)) return false;
  while (const char* path = listing.Next()) out.emplace_back(path);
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
