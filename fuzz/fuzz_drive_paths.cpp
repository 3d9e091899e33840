// Fuzzes the platform's translation between drive paths and Linux paths,
// the listing of hostile Linux names, and the default drive table's reading
// of the mount list.
//
// The drive table is fixed for the whole run: C: and D: are two folders of
// a scratch folder of this process, E: a folder inside C:'s.
//
// Checked, with the text before the input's first NUL:
// - as a drive path: it fails exactly for the empty text, a letter the table
//   lacks and a network path; a result is absolute, has no empty name and
//   no "." or ".." left in it, and on a drive never leaves the drive's
//   folder; lower-case letters and '/' mean what 'X' and '\' do; taking the
//   result back to a drive path and forth again names the same place.
// - as a Linux name (no '/', not "." or ".."): its drive path is the drive's
//   root plus the name as listings show it (each '\' as U+F05C, each U+F05C
//   of the name as U+F05D U+F05C, runs of U+F05D before either doubled), and
//   maps back to the same Linux path; a file of that name, listed through
//   FindFirstFileA, is reported under that name, and that name reaches the
//   file again.
// - the whole input as /proc/self/mounts: C: is "/", then consecutive
//   letters from D:, each for a distinct, normalised mount point beneath
//   /media/, /mnt/ or /run/media/<user>/.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/Drives.h"
#include "platform/win32.h"

namespace {

constexpr std::string_view kListedBackslash = "\xEF\x81\x9C";  // U+F05C
constexpr std::string_view kEscape = "\xEF\x81\x9D";           // U+F05D

std::string g_root;  // this process's scratch folder
std::string g_driveC, g_driveD, g_driveE;
std::string g_workingFolder;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

const std::string* Target(char letter) {
  switch (letter | 0x20) {
    case 'c': return &g_driveC;
    case 'd': return &g_driveD;
    case 'e': return &g_driveE;
    default: return nullptr;
  }
}

// The path with "." and ".." resolved by text alone ("/.." is "/").
std::string Lexical(std::string_view path) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i <= path.size();) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view name = path.substr(i, end - i);
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string out;
  for (std::string_view name : names) {
    out += '/';
    out += name;
  }
  return out.empty() ? "/" : out;
}

bool Within(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

void RemoveScratch() {
  rmdir(g_driveE.c_str());
  rmdir(g_driveC.c_str());
  rmdir(g_driveD.c_str());
  rmdir(g_root.c_str());
}

void CheckDrivePath(const std::string& text) {
  std::string linuxPath;
  TavrelPathFailure why = TavrelPathFailure::kNone;
  const bool ok = TavrelDrivePathToLinux(text.c_str(), linuxPath, &why);

  const bool lettered = text.size() >= 2 && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') && text[1] == ':';
  const std::string* target = nullptr;
  if (text.empty()) {
    FUZZ_CHECK(!ok && why == TavrelPathFailure::kEmpty);
    return;
  }
  if (lettered) {
    target = Target(text[0]);
    FUZZ_CHECK(ok == (target != nullptr));
    if (!ok) FUZZ_CHECK(why == TavrelPathFailure::kUnmappedDrive);
  } else if (IsSeparator(text[0]) && text.size() >= 2 && IsSeparator(text[1])) {
    FUZZ_CHECK(!ok && why == TavrelPathFailure::kNetworkPath);
  } else if (IsSeparator(text[0])) {
    target = &g_driveC;
    FUZZ_CHECK(ok);
  } else {
    FUZZ_CHECK(ok);
  }
  if (!ok) return;
  FUZZ_CHECK(why == TavrelPathFailure::kNone);
  FUZZ_CHECK(!linuxPath.empty() && linuxPath[0] == '/');
  FUZZ_CHECK(linuxPath.find("//") == std::string::npos);
  std::string withoutTrailing = linuxPath;
  if (withoutTrailing.size() > 1 && withoutTrailing.back() == '/') withoutTrailing.pop_back();
  FUZZ_CHECK(Lexical(linuxPath) == withoutTrailing);

  // The same path with '/' for '\' and the letter's other case.
  std::string variant = text;
  std::replace(variant.begin(), variant.end(), '/', '\\');
  if (lettered) variant[0] = static_cast<char>(variant[0] ^ 0x20);
  std::string linuxOfVariant;
  FUZZ_CHECK(TavrelDrivePathToLinux(variant.c_str(), linuxOfVariant) && linuxOfVariant == linuxPath);

  if (!target) {
    // ".." may climb above the working folder, as it does on Windows.
    if (text.find("..") == std::string::npos) FUZZ_CHECK(Within(linuxPath, g_workingFolder) || g_workingFolder == "/");
    return;
  }
  FUZZ_CHECK(Within(linuxPath, *target));
  FUZZ_CHECK(Within(Lexical(linuxPath), *target));

  const std::string drivePath = TavrelLinuxToDrivePath(linuxPath);
  FUZZ_CHECK(!drivePath.empty());
  std::string again;
  FUZZ_CHECK(TavrelDrivePathToLinux(drivePath.c_str(), again));
  FUZZ_CHECK(Lexical(again) == Lexical(linuxPath));
}

std::string Listed(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    std::size_t escapes = 0;
    while (name.substr(escapes * kEscape.size(), kEscape.size()) == kEscape) ++escapes;
    std::string_view rest = name.substr(escapes * kEscape.size());
    const bool backslash = !rest.empty() && rest[0] == '\\';
    const bool standIn = rest.substr(0, kListedBackslash.size()) == kListedBackslash;
    const std::size_t times = backslash || standIn ? 2 * escapes + (standIn ? 1 : 0) : escapes;
    for (std::size_t i = 0; i < times; ++i) out += kEscape;
    if (backslash || standIn) {
      out += kListedBackslash;
      rest.remove_prefix(backslash ? 1 : kListedBackslash.size());
    } else if (escapes == 0) {
      out += rest[0];
      rest.remove_prefix(1);
    }
    name = rest;
  }
  return out;
}

// A Linux name, which names a file of its own.
bool IsPlainLinuxName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void CheckLinuxName(const std::string& name) {
  if (!IsPlainLinuxName(name)) return;
  const std::string linuxPath = g_driveD + "/" + name;
  const std::string expected = "D:\\" + Listed(name);
  FUZZ_CHECK(TavrelLinuxToDrivePath(linuxPath) == expected);
  std::string back;
  FUZZ_CHECK(TavrelDrivePathToLinux(expected.c_str(), back) && back == linuxPath);

  // The real thing: the file as the directory search reports it.
  const int fd = open(linuxPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;  // a name the file system refuses
  close(fd);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("D:\\*", &found);
  FUZZ_CHECK(search != INVALID_HANDLE_VALUE);
  int seen = 0;
  do {
    const std::string listed = found.cFileName;
    if (listed == "." || listed == "..") continue;
    ++seen;
    FUZZ_CHECK(listed == Listed(name));
    const DWORD attributes = GetFileAttributesA(("D:\\" + listed).c_str());
    FUZZ_CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  FUZZ_CHECK(seen == 1);
  FUZZ_CHECK(unlink(linuxPath.c_str()) == 0);
}

bool IsNormalAbsolute(const std::string& path) { return !path.empty() && path[0] == '/' && Lexical(path) == path; }

bool BeneathRemovableFolder(const std::string& mount) {
  for (std::string_view folder : {"/media/", "/mnt/"})
    if (mount.size() > folder.size() && mount.compare(0, folder.size(), folder) == 0) return true;
  const std::string_view runMedia = "/run/media/";
  if (mount.compare(0, runMedia.size(), runMedia) != 0) return false;
  const std::size_t slash = mount.find('/', runMedia.size());
  return slash != std::string::npos && slash > runMedia.size() && slash + 1 < mount.size();
}

void CheckMounts(const std::string& mounts) {
  const std::vector<TavrelDrive> drives = TavrelDefaultDrives(mounts);
  FUZZ_CHECK(!drives.empty() && drives.size() <= 26);
  FUZZ_CHECK(drives[0].letter == 'C' && drives[0].target == "/");
  for (std::size_t i = 1; i < drives.size(); ++i) {
    FUZZ_CHECK(drives[i].letter == static_cast<char>('C' + i));
    FUZZ_CHECK(IsNormalAbsolute(drives[i].target));
    FUZZ_CHECK(BeneathRemovableFolder(drives[i].target));
    for (std::size_t j = 1; j < i; ++j) FUZZ_CHECK(drives[j].target != drives[i].target);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char root[] = "/tmp/tavrel-fuzz-drives-XXXXXX";
  if (!mkdtemp(root)) std::abort();
  g_root = root;
  g_driveC = g_root + "/c";
  g_driveD = g_root + "/d";
  g_driveE = g_driveC + "/sub";
  if (mkdir(g_driveC.c_str(), 0700) != 0 || mkdir(g_driveD.c_str(), 0700) != 0 || mkdir(g_driveE.c_str(), 0700) != 0)
    std::abort();
  std::atexit(RemoveScratch);
  const std::string table = "C=" + g_driveC + ";D=" + g_driveD + ";E=" + g_driveE;
  setenv("TAVREL_DRIVES", table.c_str(), 1);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) std::abort();
  g_workingFolder = cwd;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string text(bytes, std::find(bytes, bytes + size, '\0'));
  CheckDrivePath(text);
  CheckLinuxName(text);
  CheckMounts(std::string(bytes, size));
  return 0;
}
