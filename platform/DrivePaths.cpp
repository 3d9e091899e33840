// Drive paths and Linux paths, one into the other.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DriveTable.h"
#include "platform/Drives.h"
#include "platform/ListedName.h"

namespace {

bool WorkingFolder(std::string& out) {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer)) {
    out.assign(buffer);
    return true;
  }
  if (errno != ERANGE) return false;
  std::unique_ptr<char, decltype(&std::free)> big(getcwd(nullptr, 0), &std::free);
  if (!big) return false;
  out.assign(big.get());
  return true;
}

// Appends one listed name to a Linux path, as Linux spells it (ListedName.h).
void AppendName(std::string& out, std::string_view name) {
  out += '/';
  TavrelAppendLinuxName(name, out);
}

bool Fail(TavrelPathFailure* why, TavrelPathFailure reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

bool TavrelDrivePathToLinux(const char* path, std::string& out, TavrelPathFailure* why) {
  if (why) *why = TavrelPathFailure::kNone;
  if (!path || !*path) return Fail(why, TavrelPathFailure::kEmpty);

  const char* rest = path;
  bool onDrive = true;
  std::shared_ptr<const TavrelDriveTargets> table;
  const char first = path[0];
  if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && path[1] == ':') {
    table = TavrelCurrentDrives(false);
    const std::string& target = table->targets[(first | 0x20) - 'a'];
    if (target.empty()) return Fail(why, TavrelPathFailure::kUnmappedDrive);
    out.assign(target);
    rest = path + 2;
  } else if (TavrelIsPathSeparator(first) && TavrelIsPathSeparator(path[1])) {
    return Fail(why, TavrelPathFailure::kNetworkPath);
  } else if (TavrelIsPathSeparator(first)) {
    table = TavrelCurrentDrives(false);
    const std::string& target = table->targets['C' - 'A'];
    if (target.empty()) return Fail(why, TavrelPathFailure::kUnmappedDrive);
    out.assign(target);
  } else {
    if (!WorkingFolder(out)) return Fail(why, TavrelPathFailure::kNoWorkingDir);
    onDrive = false;
  }
  if (out == "/") out.clear();  // the names below bring their own '/'

  // "." and ".." are taken here, by the text, as Windows does, before the
  // kernel sees the path: the kernel would resolve "link/.." from the link's
  // target, which may lie outside the drive. `kept` holds where each name of
  // `out` starts; a ".." takes the last one off and does nothing at the
  // drive's root. A relative path starts from the working folder, whose
  // names a ".." may take off too (getcwd gives it without links).
  std::vector<size_t> kept;
  if (!onDrive) {
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] == '/') kept.push_back(i);
  }
  bool trailing = false;
  const char* p = rest;
  while (*p) {
    while (TavrelIsPathSeparator(*p)) ++p;
    const char* end = p;
    while (*end && !TavrelIsPathSeparator(*end)) ++end;
    if (end == p) break;
    const std::string_view name(p, static_cast<size_t>(end - p));
    p = end;
    trailing = *p != '\0';
    if (name == ".") continue;
    if (name == "..") {
      if (!kept.empty()) {
        out.resize(kept.back());
        kept.pop_back();
      }
      continue;
    }
    kept.push_back(out.size());
    AppendName(out, name);
  }
  if (out.empty()) {
    out.push_back('/');
  } else if (trailing && !kept.empty()) {
    out += '/';
  }
  return true;
}

std::string TavrelLinuxToDrivePath(const std::string& linuxPath) {
  if (linuxPath.empty()) return {};
  std::string absolute;
  if (linuxPath.front() != '/') {
    if (!WorkingFolder(absolute)) return {};
    absolute += '/';
  }
  absolute += linuxPath;

  std::vector<std::string_view> names;  // ".." kept, for the kernel to resolve
  for (size_t i = 0; i < absolute.size();) {
    const size_t end = std::min(absolute.find('/', i), absolute.size());
    const std::string_view name(absolute.data() + i, end - i);
    i = end + 1;
    if (!name.empty() && name != ".") names.push_back(name);
  }

  const std::shared_ptr<const TavrelDriveTargets> table = TavrelCurrentDrives(false);
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& target = table->targets[d];
    if (target.empty()) continue;
    // Count the target's names and check that they lead the path.
    size_t count = 0;
    bool match = true;
    for (size_t i = 1; i < target.size() && match;) {
      const size_t end = std::min(target.find('/', i), target.size());
      match = count < names.size() && names[count] == std::string_view(target).substr(i, end - i);
      ++count;
      i = end + 1;
    }
    if (!match || (best >= 0 && count <= bestLength)) continue;
    // A ".." that climbs out of the target's folder leaves the drive.
    int depth = 0;
    for (size_t i = count; i < names.size() && depth >= 0; ++i) depth += names[i] == ".." ? -1 : 1;
    if (depth < 0) continue;
    best = d;
    bestLength = count;
  }
  if (best < 0) return {};

  std::string out{static_cast<char>('A' + best), ':', '\\'};
  for (size_t i = bestLength; i < names.size(); ++i) {
    if (i > bestLength) out += '\\';
    TavrelAppendListedName(names[i], out);
  }
  return out;
}
