// The drive table: the TAVREL_DRIVES setting read into it, and the calls
// that answer it.
#include "platform/Drives.h"

#include <string_view>

#include "platform/DriveTable.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// An empty string in targets marks a free letter, so a target must not be empty. The first folder
// given to a letter wins, and the mask bit is set in the same call, which keeps mask and targets
// in agreement.
bool TavrelDriveTargets::Add(int index, std::string target) {
  if (index < 0 || index >= 26 || !targets[index].empty()) return false;
  targets[index] = std::move(target);
  mask |= 1u << index;
  return true;
}

std::vector<TavrelDrive> TavrelDriveTargets::ToVector() const {
  std::vector<TavrelDrive> out;
  for (int i = 0; i < 26; ++i) {
    if (!targets[i].empty()) out.push_back({static_cast<char>('A' + i), targets[i]});
  }
  return out;
}

// Builds the result part by part from the text alone, without following links. Text lacking a
// leading slash would come out absolute too, so TavrelDrivesFromSetting checks for one first.
std::string TavrelNormalizeAbsolute(std::string_view path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t end = i;
    while (end < path.size() && path[end] != '/') ++end;
    const std::string_view part = path.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Cuts the last part together with its slash: "/a/b" becomes "/a", and "/a" becomes empty,
      // which the return below turns into "/".
      out.resize(out.empty() ? 0 : out.rfind('/'));
      continue;
    }
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

TavrelDriveTargets TavrelDrivesFromSetting(std::string_view value) {
  TavrelDriveTargets table;
  while (!value.empty()) {
    const size_t end = value.find(';');
    const std::string_view entry = value.substr(0, end);
    value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);

    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view letter = Trim(entry.substr(0, eq));
    const std::string_view target = Trim(entry.substr(eq + 1));
    if (letter.size() != 1 || target.empty() || target.front() != '/') continue;
    const char c = letter.front();
    // Stays -1 for a character outside both ranges, which Add then refuses; "c" and "C" both give
    // 2.
    int index = -1;
    if (c >= 'A' && c <= 'Z') index = c - 'A';
    if (c >= 'a' && c <= 'z') index = c - 'a';
    table.Add(index, TavrelNormalizeAbsolute(target));
  }
  return table;
}

std::vector<TavrelDrive> TavrelDriveTable() { return TavrelCurrentDrives(false)->ToVector(); }

std::vector<TavrelDrive> TavrelDefaultDrives(const std::string& mountsText) {
  return TavrelDrivesFromMounts(mountsText).ToVector();
}

// Passes true so that a mount change shows in the mask at once, while TavrelDriveTable accepts the
// cached mounts.
std::uint32_t TavrelDriveMask() { return TavrelCurrentDrives(true)->mask; }
