#pragma once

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
// empty or cannot be searched; failures deeper down are not reported.
bool ListDirectory(std::vector<CFile>& out, const char* dir, int flags);

// Appends "A:\" .. "Z:\" for each logical drive, in letter order. Always true.
bool ListDriveNames(std::vector<std::string>& out);

// The roots of ListDriveNames as path objects, in the same order.
bool ListDrives(std::vector<CFile>& out);

}  // namespace brask
