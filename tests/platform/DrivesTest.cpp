/*
 * Checks the translation between drive paths and Linux paths, and the table of drives behind it.
 * Each test sets the table through ScopedDrives or the TAVREL_DRIVES variable, or hands mount text
 * straight to TavrelDefaultDrives, then compares translated strings or table entries. One test
 * goes further and opens, queries and searches real files, to show that those calls agree on which
 * file a path names. The setting is process-wide state, so these tests depend on nothing else
 * changing it while they run.
 */
#include "platform/Drives.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

// Gives an empty string when getcwd fails.
std::string WorkingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Folds the success flag into the string, so one comparison covers both. "<nothing>" cannot be
// mistaken for a translation, since the expected ones start with a slash.
std::string Translated(const char* path) {
  std::string out;
  return TavrelDrivePathToLinux(path, out) ? out : "<nothing>";
}

TEST(DrivePath, TranslatesEveryFormOfADrivePath) {
  ScopedDrives drives("C=/c-root;H=/home/ann;R=/");
  const std::string cwd = WorkingFolder();
  const struct {
    const char* drivePath;
    std::string linuxPath;
  } cases[] = {
      {"H:\\a\\b", "/home/ann/a/b"},
      {"H:/a/b", "/home/ann/a/b"},
      {"h:\\a\\\\b", "/home/ann/a/b"},
      {"H:\\a/b\\\\/c", "/home/ann/a/b/c"},
      {"H:", "/home/ann"},
      {"H:\\", "/home/ann"},
      {"H:x", "/home/ann/x"},
      {"H:\\a\\", "/home/ann/a/"},
      {"R:\\", "/"},
      {"R:\\etc\\x", "/etc/x"},
      {"\\x\\y", "/c-root/x/y"},
      {"/x", "/c-root/x"},
      {"\\", "/c-root"},
      {"a\\b", cwd + "/a/b"},
      {"-dash", cwd + "/-dash"},
      {"..\\up", cwd.substr(0, cwd.rfind('/')) + "/up"},
      {"a\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\up", "/up"},
      // "." and ".." are taken by the text and never climb above a drive's root.
      {"H:\\..\\..\\etc", "/home/ann/etc"},
      {"H:\\a\\..\\..\\..\\b", "/home/ann/b"},
      {"H:\\a\\.\\b", "/home/ann/a/b"},
      {"H:\\a\\b\\..", "/home/ann/a"},
      {"H:\\a\\b\\..\\", "/home/ann/a/"},
      {"H:\\a\\..\\", "/home/ann"},
      {"H:.\\a\\.", "/home/ann/a"},
      {"R:\\..\\etc", "/etc"},
      {"R:\\a\\..\\..", "/"},
      {"\\..\\x", "/c-root/x"},
      // U+F05C names a backslash.
      {"H:\\a\xEF\x81\x9C"
       "b",
       "/home/ann/a\\b"},
      // Names nothing.
      {"Q:\\x", "<nothing>"},
      {"\\\\server\\share", "<nothing>"},
      {"//server/share", "<nothing>"},
      {"\\/server", "<nothing>"},
      {"\\\\?\\C:\\x", "<nothing>"},
      {"", "<nothing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translated(c.drivePath), c.linuxPath) << c.drivePath;
  EXPECT_EQ(Translated(nullptr), "<nothing>");
}

TEST(DrivePath, TellsWhyAPathNamesNothing) {
  ScopedDrives drives("C=/");
  std::string out;
  // The reason is read only after a call that returned false; each of these calls must set it
  // anew.
  TavrelPathFailure why;
  EXPECT_FALSE(TavrelDrivePathToLinux("Q:\\x", out, &why));
  EXPECT_EQ(why, TavrelPathFailure::kUnmappedDrive);
  EXPECT_FALSE(TavrelDrivePathToLinux("\\\\server\\share", out, &why));
  EXPECT_EQ(why, TavrelPathFailure::kNetworkPath);
  EXPECT_FALSE(TavrelDrivePathToLinux("", out, &why));
  EXPECT_EQ(why, TavrelPathFailure::kEmpty);
}

// What each way of reaching a file finds under `path`: the file's first
// bytes through fopen_s (or "-"), and whether GetFileAttributesA and
// FindFirstFileA see it.
struct Reached {
  std::string text;
  bool attributes;
  bool found;
};

// Tries the same path through three separate calls, so a case fails if any one of them resolves it
// differently. A text of "-" means the open failed, which keeps it distinct from an empty file's
// "".
Reached Reach(const char* path) {
  Reached r{"-", GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES, false};
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(path, &data);
  if (search != INVALID_HANDLE_VALUE) {
    r.found = true;
    FindClose(search);
  }
  FILE* stream = nullptr;
  if (fopen_s(&stream, path, "rb") == 0) {
    char text[16] = {};
    // At most 15 bytes are read, and the count from fread sets the string's length.
    r.text.assign(text, std::fread(text, 1, sizeof text - 1, stream));
    std::fclose(stream);
  }
  return r;
}

// A drive whose folder holds links to folders outside it: "link\.." is the
// drive's root, not the folder above the link's target.
TEST(DrivePath, DotDotAfterALinkStaysOnTheDrive) {
  TempDir dir;
  ASSERT_TRUE(dir.MakeDir("drive") && dir.MakeDir("drive/sub") && dir.MakeDir("outside") &&
              dir.MakeDir("outside/ssl") && dir.MakeDir("outside/ssl/deep"));
  // Both folders hold a passwd with different contents, so the text read tells which folder was
  // reached. The file only-outside must stay out of reach, also for the wildcard "*side", which
  // would match it in the outer folder and matches nothing on the drive.
  ASSERT_TRUE(dir.WriteFile("drive/passwd", "inside") && dir.WriteFile("outside/passwd", "outside") &&
              dir.WriteFile("outside/only-outside", "outside") && dir.WriteFile("outside/ssl/cert", "cert"));
  // Left to the kernel, drive/link/.. would be the parent of the link's target, the folder
  // outside, and passwd there reads "outside". Taking ".." by the text first turns
  // C:\link\..\passwd into drive/passwd, which reads "inside".
  ASSERT_EQ(symlink((dir / "outside/ssl").c_str(), (dir / "drive/link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "outside/ssl/deep").c_str(), (dir / "drive/sub/deeplink").c_str()), 0);
  // The / operator binds tighter than +, so the folder's path is joined before "C=" is put in
  // front.
  ScopedDrives drives("C=" + dir / "drive");
  const struct {
    const char* path;
    Reached reached;
  } cases[] = {
      {"C:\\link\\cert", {"cert", true, true}},  // the link itself is followed
      {"C:\\link\\..\\passwd", {"inside", true, true}},
      {"C:/link/../passwd", {"inside", true, true}},
      {"C:\\link\\.\\..\\passwd", {"inside", true, true}},
      {"C:\\link\\..\\..\\..\\passwd", {"inside", true, true}},
      {"C:\\sub\\deeplink\\..\\..\\passwd", {"inside", true, true}},
      {"\\link\\..\\passwd", {"inside", true, true}},
      {"C:\\link\\..\\only-outside", {"-", false, false}},
      {"C:\\sub\\deeplink\\..\\..\\only-outside", {"-", false, false}},
      {"C:\\link\\..\\*side", {"-", false, false}},
  };
  for (const auto& c : cases) {
    const Reached r = Reach(c.path);
    EXPECT_EQ(r.text, c.reached.text) << c.path;
    EXPECT_EQ(r.attributes, c.reached.attributes) << c.path;
    EXPECT_EQ(r.found, c.reached.found) << c.path;
  }
}

TEST(DriveTable, ReadsTheSettingAndIgnoresBadEntries) {
  // Three entries survive. Spaces, lower case and a trailing slash are tolerated, so " c = /x/ "
  // becomes C with /x, and the later c=/again loses to it. Entries without '=', with a digit or
  // two letters as the name, or with a relative or empty target are dropped. The table is sorted
  // by letter, so M precedes Z although it was written last.
  ScopedDrives drives(" c = /x/ ;bad;1=/y;D=rel;E=;c=/again;;Z=/z//w/./../v;JK=/j;m=/m");
  const std::vector<TavrelDrive> table = TavrelDriveTable();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].letter, 'C');
  EXPECT_EQ(table[0].target, "/x");
  EXPECT_EQ(table[1].letter, 'M');
  EXPECT_EQ(table[1].target, "/m");
  EXPECT_EQ(table[2].letter, 'Z');
  EXPECT_EQ(table[2].target, "/z/v");
  // Bit 0 stands for A, so C, M and Z set bits 2, 12 and 25.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 12) | (1u << 25));
}

TEST(DriveTable, FollowsChangesOfTheSettingAndIsEmptyWhenItIsEmpty) {
  ScopedDrives drives("A=/a");
  EXPECT_EQ(Translated("A:\\x"), "/a/x");
  setenv("TAVREL_DRIVES", "A=/b", 1);
  EXPECT_EQ(Translated("A:\\x"), "/b/x");
  // An empty setting means no drives at all, while an unset one brings back the defaults, where C
  // is the root.
  setenv("TAVREL_DRIVES", "", 1);
  EXPECT_TRUE(TavrelDriveTable().empty());
  EXPECT_EQ(GetLogicalDrives(), 0u);
  // A path that starts with a single backslash belongs to C:, so without that drive it names
  // nothing.
  EXPECT_EQ(Translated("\\x"), "<nothing>");
  unsetenv("TAVREL_DRIVES");
  const std::vector<TavrelDrive> table = TavrelDriveTable();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0].letter, 'C');
  EXPECT_EQ(table[0].target, "/");
}

TEST(DriveTable, DefaultGivesRemovableMediaTheLettersFromD) {
  // Lines in the format of /proc/mounts. Mounts below /media, /run/media and /mnt get letters in
  // the order listed. /mnt itself, /home, the tmpfs and the truncated line get none, the repeated
  // /media/usb counts once, and \040 is decoded to a space.
  const std::string mounts =
      "/dev/vda / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/usb vfat rw 0 0\n"
      "/dev/sdc1 /run/media/ann/STICK vfat rw 0 0\n"
      "tmpfs /run/media/ann tmpfs rw 0 0\n"
      "/dev/sdd1 /mnt/disk\\040two ext4 rw 0 0\n"
      "/dev/sde1 /mnt ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb vfat rw 0 0\n"
      "/dev/sdf1 /home ext4 rw 0 0\n"
      "truncated line";
  const std::vector<TavrelDrive> table = TavrelDefaultDrives(mounts);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].letter, 'C');
  EXPECT_EQ(table[0].target, "/");
  EXPECT_EQ(table[1].letter, 'D');
  EXPECT_EQ(table[1].target, "/media/usb");
  EXPECT_EQ(table[2].letter, 'E');
  EXPECT_EQ(table[2].target, "/run/media/ann/STICK");
  EXPECT_EQ(table[3].letter, 'F');
  EXPECT_EQ(table[3].target, "/mnt/disk two");

  std::string many;
  // Forty mounts compete for the 23 letters D to Z, so the last 17 go without one.
  for (int i = 0; i < 40; ++i) many += "dev /media/m" + std::to_string(i) + " vfat rw 0 0\n";
  EXPECT_EQ(TavrelDefaultDrives(many).size(), 24u);  // C: and D: .. Z:
}

TEST(DrivePath, MapsLinuxPathsBackToTheLongestDrive) {
  ScopedDrives drives("C=/;H=/home/ann");
  const struct {
    std::string linuxPath;
    std::string drivePath;
  } cases[] = {
      {"/home/ann/x/y", "H:\\x\\y"},
      {"/home/ann", "H:\\"},
      {"/home/ann/", "H:\\"},
      {"//home//ann/./x", "H:\\x"},
      {"/home/annex", "C:\\home\\annex"},
      {"/", "C:\\"},
      {"/etc/a\\b",
       "C:\\etc\\a\xEF\x81\x9C"
       "b"},
      // Climbing out of H:'s folder leaves that drive.
      {"/home/ann/../bob", "C:\\home\\ann\\..\\bob"},
      {"/home/ann/x/../y", "H:\\x\\..\\y"},
      {"", ""},
  };
  // H: wins over C: only on a whole path component, so /home/annex stays on C:. The ".." parts are
  // kept in the result but still counted when the drive is chosen.
  for (const auto& c : cases) EXPECT_EQ(TavrelLinuxToDrivePath(c.linuxPath), c.drivePath) << c.linuxPath;

  // Without a drive for the root, a path outside H:'s folder has no drive form and gives an empty
  // string.
  setenv("TAVREL_DRIVES", "H=/home/ann", 1);
  EXPECT_EQ(TavrelLinuxToDrivePath("/etc/passwd"), "");
  EXPECT_EQ(TavrelLinuxToDrivePath("/home/ann/../../etc"), "");
}

}  // namespace
