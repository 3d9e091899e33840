#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/File.h"

// Lists of path objects: the entries of a directory and the drive roots.
// Each function appends to the caller's vector (never clears it); every
// appended path object has no stream. Entry paths use backslashes and carry
// no trailing separator; a drive root is "X:\".
namespace brask {

// Listing flags; other bits are ignored, files are always listed.
constexpr int LIST_RECURSIVE = 1;    // descend into each subdirectory
constexpr int LIST_DIRECTORIES = 2;  // list directory entries too

// Appends the entries of dir (normalised first, see NormalizePath) in the
// order the directory search delivers them, without "." and "..". With
// LIST_RECURSIVE the entries below a subdirectory come before the
// subdirectory's own entry; a symbolic link to a directory is listed like one
// but never descended into, so links cannot make the descent loop. Paths are
// cut to 32,001 characters. Returns false, appending nothing, when dir is
// empty or cannot be searched; GetLastError() then says why (the search's
// error, ERROR_PATH_NOT_FOUND for the empty text). Failures deeper down are
// not reported.
bool ListDirectory(std::vector<CFile>& out, const char* dir, int flags);

// The listing of ListDirectory read a piece at a time: the same entries in
// the same order, so that a caller can spread a big directory over many short
// steps. Holds the open directory searches (one per level of descent) until
// the last entry has been read, Close is called or the object goes.
class CDirectoryListing {
 public:
  CDirectoryListing();
  ~CDirectoryListing();
  CDirectoryListing(const CDirectoryListing&) = delete;
  CDirectoryListing& operator=(const CDirectoryListing&) = delete;

  // Starts listing dir as ListDirectory(out, dir, flags) would, closing any
  // listing still open first. False, with nothing to read, when dir is empty
  // or cannot be searched; GetLastError() then says why, as for
  // ListDirectory.
  bool Open(const char* dir, int flags);
  // The next entry's full path, or null once every entry has been read (the
  // searches are closed then). The text stays valid until the next call of
  // Next, Read, Open or Close. attributes, when given, receives the entry's
  // attribute word as the search reported it.
  const char* Next(std::uint32_t* attributes = nullptr);
  // Appends up to `most` entries to out as path objects (without streams);
  // returns how many. Fewer than `most` means the listing is done.
  std::size_t Read(std::vector<CFile>& out, std::size_t most);
  // True while entries may remain: after a successful Open, until Next has
  // answered null or Close was called.
  bool IsOpen() const { return !m_levels.empty(); }
  // Leaves the rest unread and closes the searches.
  void Close();

 private:
  struct Level;
  bool Descend(const char* dir);
  void Ascend();

  int m_flags = 0;
  std::vector<std::unique_ptr<Level>> m_levels;
};

// Appends "A:\" .. "Z:\" for each logical drive, in letter order. Always true.
bool ListDriveNames(std::vector<std::string>& out);

// The roots of ListDriveNames as path objects, in the same order.
bool ListDrives(std::vector<CFile>& out);

}  // namespace brask
