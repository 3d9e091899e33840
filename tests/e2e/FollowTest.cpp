// The folder view follows changes of the shown folder made by other programs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using namespace tavrel::test;
using namespace tavrel::test::explorer;

// Whether process `pid` holds an inotify watch on the inode `inode`, as its
// descriptors' fdinfo lists them ("inotify wd:1 ino:<hex> ...").
bool WatchesInode(pid_t pid, ino_t inode) {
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

class FollowE2eTest : public ExplorerFixture {};

TEST_F(FollowE2eTest, TheShownFolderDeletedSaysSoAndDotDotLeadsToTheParent) {
  TempDir root;
  for (const char* folder : {"c", "c/shown"}) ASSERT_TRUE(root.MakeDir(folder));
  ASSERT_TRUE(root.WriteFile("c/shown/inside", "x"));
  const std::string shown = root / "c/shown";
  ScopedDrives drives("C=" + (root / "c"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("C:\\shown", 2));

  // Once the program watches the folder, another program deletes it.
  struct stat st {};
  ASSERT_EQ(stat(shown.c_str(), &st), 0);
  ASSERT_TRUE(WaitUntil([&] { return WatchesInode(m_program->pid(), st.st_ino); }));
  std::filesystem::remove_all(shown);
  ASSERT_TRUE(WaitForMessage("C:\\shown", 1, "This folder no longer exists."));
  Shot("follow-01-folder-deleted");

  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 1));
  ExpectCleanClose("the shown folder deleted");
}

}  // namespace
