// The drive table's parts, shared by the files of the drive layer: the
// table itself, the two ways it is made (the TAVREL_DRIVES setting in
// Drives.cpp, the mounts in DriveMounts.cpp) and the cache that holds the
// table in force (DriveMounts.cpp). Linux-only; internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TavrelDrive;  // platform/Drives.h

// The folder of each drive letter 'A' + n; empty: no such drive.
struct TavrelDriveTargets {
  std::array<std::string, 26> targets;
  std::uint32_t mask = 0;

  // Gives drive `index` its folder, unless the index is out of range or the
  // drive has one already.
  bool Add(int index, std::string target);

  // The drives in letter order.
  std::vector<TavrelDrive> ToVector() const;
};

// "/a//b/./c/../d/" -> "/a/b/d"; ".." at the root stays at the root.
std::string TavrelNormalizeAbsolute(std::string_view path);

// The table of a TAVREL_DRIVES value (the rule of TavrelDriveTable).
TavrelDriveTargets TavrelDrivesFromSetting(std::string_view value);

// The default table for the text of /proc/self/mounts.
TavrelDriveTargets TavrelDrivesFromMounts(std::string_view mounts);

// The table in force, from the cache; re-reads the mounts first when
// checkMountsNow and they changed.
std::shared_ptr<const TavrelDriveTargets> TavrelCurrentDrives(bool checkMountsNow);
