// The default drive table, read from /proc/self/mounts, and the cache of the
// table in force.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "platform/DriveTable.h"
#include "platform/Drives.h"

namespace {

// Mount points in /proc/self/mounts escape blanks, newlines and backslashes
// as three octal digits.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash; otherwise it is copied as it stands.
    // "My\040Disk" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A first digit of at most 3 keeps the
    // value within one byte.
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
  // The mount must lie below the folder: "/mnt/usb" passes, "/mnt" itself does not.
  auto beneath = [&](std::string_view folder) {
    return mount.size() > folder.size() && mount.substr(0, folder.size()) == folder;
  };
  if (beneath("/media/") || beneath("/mnt/")) return true;
  if (!beneath("/run/media/")) return false;
  // One more level: /run/media/<user>/<medium>.
  const std::string_view rest = mount.substr(std::strlen("/run/media/"));
  // "user/STICK" has its slash at 4 and a name after it, so it passes; "user" alone has no slash
  // and fails.
  const size_t slash = rest.find('/');
  return slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size();
}

}  // namespace

TavrelDriveTargets TavrelDrivesFromMounts(std::string_view mounts) {
  TavrelDriveTargets table;
  table.Add('C' - 'A', "/");
  // Letters are handed out from D in the order of the mount list and end with Z (index 25). When
  // an earlier medium disappears, later ones move up a letter at the next rebuild.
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
    // The field is cut at the blank before it is decoded, since a decoded blank would end the
    // mount point too early.
    const std::string mount = TavrelNormalizeAbsolute(DecodeMountField(line.substr(0, line.find(' '))));
    if (!IsRemovableMountPoint(mount)) continue;
    bool known = false;
    // A mount point listed twice, as when one mount covers another, gets a single letter.
    for (const std::string& s : seen) known = known || s == mount;
    if (known) continue;
    seen.push_back(mount);
    table.Add(next++, mount);
  }
  return table;
}

namespace {

// The cached table, rebuilt when TAVREL_DRIVES changes or, without it, when
// the kernel reports a change of the mounts (poll on /proc/self/mounts
// answers POLLPRI once per change).
class DriveCache {
 public:
  // A change replaces the table and never alters the old one, so a caller can go on using the
  // pointer it holds without the lock.
  std::shared_ptr<const TavrelDriveTargets> Current(bool checkMountsNow) {
    const char* setting = std::getenv("TAVREL_DRIVES");
    std::lock_guard<std::mutex> lock(m_lock);
    if (setting) {
      if (!m_table || !m_fromSetting || m_setting != setting) {
        m_setting = setting;
        m_fromSetting = true;
        m_table = std::make_shared<const TavrelDriveTargets>(TavrelDrivesFromSetting(m_setting));
      }
      return m_table;
    }
    // Also taken when TAVREL_DRIVES has just been removed: the table built from it must not
    // outlive it.
    if (!m_table || m_fromSetting) {
      m_fromSetting = false;
      m_setting.clear();
      m_table = std::make_shared<const TavrelDriveTargets>(TavrelDrivesFromMounts(ReadMounts()));
      m_lastCheck = Now();
      return m_table;
    }
    const std::int64_t now = Now();
    // Without checkMountsNow the mounts are polled at most once a second: after a check at 5000
    // ms, a call at 5999 returns the cached table and one at 6000 polls.
    if (checkMountsNow || now - m_lastCheck >= 1000) {
      m_lastCheck = now;
      if (MountsChanged()) m_table = std::make_shared<const TavrelDriveTargets>(TavrelDrivesFromMounts(ReadMounts()));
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
    // A timeout of 0 makes this a query that does not wait. The kernel remembers per open
    // descriptor which changes were reported, so m_mountsFd stays open between calls.
    pollfd p{m_mountsFd, POLLPRI, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
  }

  std::string ReadMounts() {
    if (m_mountsFd < 0) m_mountsFd = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    std::string text;
    // The previous read left the offset at the end, hence the rewind. On failure the text is empty
    // and the resulting table has just C.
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

  // Held throughout Current, it guards all the fields below; the private helpers that use them
  // rely on the caller holding it.
  std::mutex m_lock;
  std::shared_ptr<const TavrelDriveTargets> m_table;
  bool m_fromSetting = false;
  std::string m_setting;  // the value m_table was built from
  int m_mountsFd = -1;
  std::int64_t m_lastCheck = 0;
};

DriveCache& Cache() {
  static DriveCache* cache = new DriveCache;  // never destroyed: paths may be used during exit
  return *cache;
}

}  // namespace

std::shared_ptr<const TavrelDriveTargets> TavrelCurrentDrives(bool checkMountsNow) {
  return Cache().Current(checkMountsNow);
}
