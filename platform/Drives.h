// Drive letters on Linux: the table that maps letters to folders, and the
// translation between drive paths ("C:\dir\name") and Linux paths.
//
// Drives.cpp reads the TAVREL_DRIVES setting and answers the table,
// DriveMounts.cpp makes the default table from the mounts and caches the
// table in force, DrivePaths.cpp translates paths.
//
// Linux-only; the system reaches all of this through the calls of win32.h.
// Every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One drive of the table: its letter ('A'..'Z') and the Linux folder it
// stands for, absolute and without a trailing slash (except "/" itself).
struct TavrelDrive {
  char letter;
  std::string target;
};

// The drive table in force, in letter order.
//
// When the variable TAVREL_DRIVES is set, it alone makes the table: entries
// "L=/folder" separated by ';', e.g. "C=/;H=/home/ann". The letter may be
// lower case; blanks around the letter and the folder are ignored; the folder
// must be absolute and is taken lexically normalised ("//", "." and ".."
// resolved, no trailing slash). Entries without '=', with a letter outside A..Z, with a relative or
// empty folder, or repeating a letter already given are ignored. An empty
// value means no drives at all.
//
// When it is not set, C: is "/" and each removable medium mounted beneath
// /media/, /mnt/ or /run/media/<user>/ takes the next free letter from D:, in
// the order of /proc/self/mounts (a medium mounted twice counts once; media
// beyond Z: get no letter).
//
// The table is cached: a change of TAVREL_DRIVES is seen by the next call, a
// change of the mounts within about a second (at once by GetLogicalDrives).
std::vector<TavrelDrive> TavrelDriveTable();

// The default table for the given text of /proc/self/mounts (the rule above);
// exposed so that the rule can be checked without mounting anything.
std::vector<TavrelDrive> TavrelDefaultDrives(const std::string& mountsText);

// Bit n set for each drive letter 'A' + n of the table in force; re-reads the
// mounts first when they changed.
std::uint32_t TavrelDriveMask();

// Why a drive path names nothing.
enum class TavrelPathFailure {
  kNone,
  kEmpty,          // null or empty text
  kUnmappedDrive,  // a letter the table does not hold
  kNetworkPath,    // "\\server\share", "\\?\..." and the like: never reachable
  kNoWorkingDir,   // relative path, but the working folder cannot be read
};

// Translates a drive path into an absolute Linux path.
//
//   "X:\a\b", "X:/a/b", "x:\a\\b"  ->  <target of X>/a/b
//   "X:" and "X:name"              ->  the drive's root, resp. name in it
//   "\a\b" (one leading separator) ->  on drive C:
//   "a\b" (no drive)               ->  <working folder>/a/b
//   "\\server\share"               ->  nothing (kNetworkPath)
//
// Both separators are accepted, runs of them count as one, a trailing one is
// kept (so that a file named with it fails, as it does elsewhere). "." and
// ".." are resolved by the text, before the kernel sees the path, as Windows
// does: "X:\link\..\a" is "X:\a" wherever the link leads, and a ".." at a
// drive's root stays there, so a drive path never leaves its drive's folder
// through "..". A relative path's ".." may take names off the working
// folder. Each name is read back as Linux spells it (platform/ListedName.h):
// U+F05C (the bytes EF 81 9C) becomes a backslash, U+F05D U+F05C a U+F05C,
// the inverse of what listings report. The result is always
// absolute, so it never starts with '-'.
//
// Returns false and leaves linuxPath unspecified when the path names nothing;
// `why`, when given, tells the reason.
bool TavrelDrivePathToLinux(const char* drivePath, std::string& linuxPath, TavrelPathFailure* why = nullptr);

// The inverse, for paths that come from Linux (dropped files): the drive path
// of an absolute Linux path ("/home/ann/x" with H=/home/ann gives "H:\x", the
// folder of a drive itself gives its root "H:\"). The drive with the longest
// matching folder wins; each name is listed as the search lists it (a backslash
// becomes U+F05C, see platform/ListedName.h). A relative path
// is taken against the working folder. Returns the empty text when no drive
// holds the path: such a file cannot be named in drive form.
std::string TavrelLinuxToDrivePath(const std::string& linuxPath);
