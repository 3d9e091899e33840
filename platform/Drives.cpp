#include "platform/Drives.h"

#include "platform/ListedName.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "/a//b/./c/../d/" -> "/a/b/d"; ".." at the root stays at the root.
std::string NormalizeAbsolute(std::string_view path) {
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
      out.resize(out.empty() ? 0 : out.rfind('/'));
      continue;
    }
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

struct Table {
  std::array<std::string, 26> targets;  // empty: no such drive
  std::uint32_t mask = 0;

  bool Add(int index, std::string target) {
    if (index < 0 || index >= 26 || !targets[index].empty()) return false;
    targets[index] = std::move(target);
    mask |= 1u << index;
    return true;
  }
};

Table TableFromSetting(std::string_view value) {
  Table table;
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
    int index = -1;
    if (c >= 'A' && c <= 'Z') index = c - 'A';
    if (c >= 'a' && c <= 'z') index = c - 'a';
    table.Add(index, NormalizeAbsolute(target));
  }
  return table;
}

// Mount points in /proc/self/mounts escape blanks, newlines and backslashes
// as three octal digits.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (d - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsRemovableMountPoint(std::string_view mount) {
  auto beneath = [&](std::string_view folder) {
    return mount.size() > folder.size() && mount.substr(0, folder.size()) == folder;
  };
  if (beneath("/media/") || beneath("/mnt/")) return true;
  if (!beneath("/run/media/")) return false;
  // One more level: /run/media/<user>/<medium>.
  const std::string_view rest = mount.substr(std::strlen("/run/media/"));
  const size_t slash = rest.find('/');
  return slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size();
}

Table DefaultTable(std::string_view mounts) {
  Table table;
  table.Add('C' - 'A', "/");
  int next = 'D' - 'A';
  std::vector<std::string> seen;
  while (!mounts.empty() && next < 26) {
    const size_t end = mounts.find('\n');
    std::string_view line = mounts.substr(0, end);
    mounts = end == std::string_view::npos ? std::string_view() : mounts.substr(end + 1);

    // Second field: the mount point.
    const size_t first = line.find(' ');
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first + 1);
    const std::string mount = NormalizeAbsolute(DecodeMountField(line.substr(0, line.find(' '))));
    if (!IsRemovableMountPoint(mount)) continue;
    bool known = false;
    for (const std::string& s : seen) known = known || s == mount;
    if (known) continue;
    seen.push_back(mount);
    table.Add(next++, mount);
  }
  return table;
}

// The cached table, rebuilt when TAVREL_DRIVES changes or, without it, when
// the kernel reports a change of the mounts (poll on /proc/self/mounts
// answers POLLPRI once per change).
class DriveCache {
 public:
  std::shared_ptr<const Table> Current(bool checkMountsNow) {
    const char* setting = std::getenv("TAVREL_DRIVES");
    std::lock_guard<std::mutex> lock(m_lock);
    if (setting) {
      if (!m_table || !m_fromSetting || m_setting != setting) {
        m_setting = setting;
        m_fromSetting = true;
        m_table = std::make_shared<const Table>(TableFromSetting(m_setting));
      }
      return m_table;
    }
    if (!m_table || m_fromSetting) {
      m_fromSetting = false;
      m_setting.clear();
      m_table = std::make_shared<const Table>(DefaultTable(ReadMounts()));
      m_lastCheck = Now();
      return m_table;
    }
    const std::int64_t now = Now();
    if (checkMountsNow || now - m_lastCheck >= 1000) {
      m_lastCheck = now;
      if (MountsChanged()) m_table = std::make_shared<const Table>(DefaultTable(ReadMounts()));
    }
    return m_table;
  }

 private:
  static std::int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  bool MountsChanged() {
    if (m_mountsFd < 0) return true;  // try to open it again
    pollfd p{m_mountsFd, POLLPRI, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
  }

  std::string ReadMounts() {
    if (m_mountsFd < 0) m_mountsFd = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    std::string text;
    if (m_mountsFd < 0 || lseek(m_mountsFd, 0, SEEK_SET) != 0) return text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(m_mountsFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(chunk, static_cast<size_t>(n));
    }
    return text;
  }

  std::mutex m_lock;
  std::shared_ptr<const Table> m_table;
  bool m_fromSetting = false;
  std::string m_setting;  // the value m_table was built from
  int m_mountsFd = -1;
  std::int64_t m_lastCheck = 0;
};

DriveCache& Cache() {
  static DriveCache* cache = new DriveCache;  // never destroyed: paths may be used during exit
  return *cache;
}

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

// Appends one name to a Linux path, with U+F05C turned back into '\'.
// Listings show a backslash in a name as U+F05C but leave a real U+F05C as
// it is, so a name holding U+F05C is ambiguous: it names the file with
// backslashes when that exists, and otherwise the file whose name really
// holds U+F05C, when that one exists.
void AppendName(std::string& out, std::string_view name) {
  out += '/';
  if (name.find(kTavrelListedBackslashUtf8) == std::string_view::npos) {
    out.append(name.data(), name.size());
    return;
  }
  const size_t start = out.size();
  TavrelAppendLinuxName(name, out);
  struct stat st;
  if (lstat(out.c_str(), &st) == 0 || errno != ENOENT) return;
  std::string literal = out.substr(0, start);
  literal.append(name.data(), name.size());
  if (lstat(literal.c_str(), &st) == 0) out = std::move(literal);
}

bool Fail(TavrelPathFailure* why, TavrelPathFailure reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

std::vector<TavrelDrive> TavrelDriveTable() {
  const std::shared_ptr<const Table> table = Cache().Current(false);
  std::vector<TavrelDrive> out;
  for (int i = 0; i < 26; ++i) {
    if (!table->targets[i].empty()) out.push_back({static_cast<char>('A' + i), table->targets[i]});
  }
  return out;
}

std::vector<TavrelDrive> TavrelDefaultDrives(const std::string& mountsText) {
  const Table table = DefaultTable(mountsText);
  std::vector<TavrelDrive> out;
  for (int i = 0; i < 26; ++i) {
    if (!table.targets[i].empty()) out.push_back({static_cast<char>('A' + i), table.targets[i]});
  }
  return out;
}

std::uint32_t TavrelDriveMask() { return Cache().Current(true)->mask; }

bool TavrelDrivePathToLinux(const char* path, std::string& out, TavrelPathFailure* why) {
  if (why) *why = TavrelPathFailure::kNone;
  if (!path || !*path) return Fail(why, TavrelPathFailure::kEmpty);

  const char* rest = path;
  bool onDrive = true;
  std::shared_ptr<const Table> table;
  const char first = path[0];
  if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && path[1] == ':') {
    table = Cache().Current(false);
    const std::string& target = table->targets[(first | 0x20) - 'a'];
    if (target.empty()) return Fail(why, TavrelPathFailure::kUnmappedDrive);
    out.assign(target);
    rest = path + 2;
  } else if (TavrelIsPathSeparator(first) && TavrelIsPathSeparator(path[1])) {
    return Fail(why, TavrelPathFailure::kNetworkPath);
  } else if (TavrelIsPathSeparator(first)) {
    table = Cache().Current(false);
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
    out = "/";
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

  const std::shared_ptr<const Table> table = Cache().Current(false);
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
