#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tavrel::test {

// Whether process `pid` holds an inotify watch on the inode `inode`, as its
// descriptors' fdinfo lists them ("inotify wd:1 ino:<hex> ..."). Linux only.
inline bool WatchesInode(pid_t pid, ino_t inode) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fdinfo";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    std::ifstream info(folder + "/" + entry->d_name);
    for (std::string line; !found && std::getline(info, line);) {
      if (line.rfind("inotify ", 0) != 0) continue;
      const std::size_t at = line.find(" ino:");
      if (at == std::string::npos) continue;
      std::istringstream hex(line.substr(at + 5));
      unsigned long long value = 0;
      found = (hex >> std::hex >> value) && value == inode;
    }
    if (found) break;
  }
  closedir(dir);
  return found;
}

}  // namespace tavrel::test
