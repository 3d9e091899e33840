// The folder view follows changes of the shown folder made by other programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/InotifyWatches.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using namespace tavrel::test;
using namespace tavrel::test::explorer;

class FollowE2eTest : public ExplorerFixture {
 protected:
  // Opens C:\<name> (the drive C: on root/c, where <name> is entry
  // `entry`), waits for its view of `entries` and for the program's watch
  // on it.
  void OpenWatched(const TempDir& root, const std::string& name, int entry, int entries) {
    ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
    ASSERT_TRUE(WaitForView(kTitle, 1));
    ClickEntry(1);
    ASSERT_TRUE(WaitForView("C:\\", 2));
    ClickEntry(entry);
    ASSERT_TRUE(WaitForView("C:\\" + name, entries));
    struct stat st {};
    ASSERT_EQ(stat((root / ("c/" + name)).c_str(), &st), 0);
    ASSERT_TRUE(WaitUntil([&] { return WatchesInode(m_program->pid(), st.st_ino); }));
  }
  // Waits until a frame shows what `changed` asks for; m_image is then that
  // frame. Returns the milliseconds it took.
  long long WaitForChange(const std::function<bool(const Image&)>& changed) {
    const auto start = std::chrono::steady_clock::now();
    const bool seen = WaitUntil([&] { return Capture(&m_image) && changed(m_image); });
    EXPECT_TRUE(seen) << "the view never showed the change";
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
};

// A change made by another program shows in place, in the search's order:
// the view then equals a fresh listing of the folder, pixel for pixel.
TEST_F(FollowE2eTest, FilesMadeRemovedAndRenamedShowInNameOrder) {
  TempDir root;
  for (const char* folder : {"c", "c/shown"}) ASSERT_TRUE(root.MakeDir(folder));
  for (const char* file : {"c/shown/b.txt", "c/shown/d.txt"}) ASSERT_TRUE(root.WriteFile(file));
  const std::string shown = root / "c/shown";
  ScopedDrives drives("C=" + (root / "c"));
  ASSERT_NO_FATAL_FAILURE(OpenWatched(root, "shown", 2, 3));

  struct Step {
    const char* what;
    std::function<bool()> change;
    int entries;
  };
  const Step steps[] = {
      {"touch c.txt", [&] { return root.WriteFile("c/shown/c.txt"); }, 4},
      {"rm b.txt", [&] { return std::remove((shown + "/b.txt").c_str()) == 0; }, 3},
      {"mv c.txt a.txt", [&] { return std::rename((shown + "/c.txt").c_str(), (shown + "/a.txt").c_str()) == 0; }, 3},
      {"mkdir B", [&] { return root.MakeDir("c/shown/B"); }, 4},
  };
  std::string timings;
  for (const Step& step : steps) {
    const Image before = m_image;
    ASSERT_TRUE(step.change()) << step.what;
    const long long ms = WaitForChange([&](const Image& now) {
      return RegionDiffers(before, now, 0, 17, 430, kMessageTop) &&
             RowsWithInk(now).size() == static_cast<size_t>(step.entries);
    });
    timings += std::string(timings.empty() ? "" : ", ") + step.what + ": " + std::to_string(ms) + " ms";
  }
  RecordProperty("change_shown_after", timings);
  std::printf("change shown after: %s\n", timings.c_str());
  Shot("follow-02-changed-in-place");
  // ".." a.txt B d.txt: the folder made last sorts among the files.
  EXPECT_EQ(ListingOrder(shown), (std::vector<std::string>{"a.txt", "B", "d.txt"}));
  EXPECT_EQ(IconOf(m_image, 3), Icon::kFolder);
  EXPECT_EQ(IconOf(m_image, 2), Icon::kFile);
  const Image followed = m_image;

  // Left and listed afresh, the folder looks the same.
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("C:\\shown", 4));
  ASSERT_TRUE(WaitForNoHighlight());
  EXPECT_TRUE(ListMovedUp(followed, m_image, 0)) << "the followed view differs from a fresh listing";
  // And the entry made by the rename opens as itself.
  ClickEntry(2);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{shown + "/a.txt"});
  ExpectCleanClose("files made, removed and renamed");
}

// Entries that come and go above the rows in view move the list with them:
// the rows in view stay put.
TEST_F(FollowE2eTest, ChangesAboveTheRowsInViewLeaveThemWhereTheyAre) {
  TempDir root;
  for (const char* folder : {"c", "c/many"}) ASSERT_TRUE(root.MakeDir(folder));
  char name[32];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "c/many/f%03d", i);
    ASSERT_TRUE(root.WriteFile(name));
  }
  const std::string many = root / "c/many";
  ScopedDrives drives("C=" + (root / "c"));
  ASSERT_NO_FATAL_FAILURE(OpenWatched(root, "many", 2, 101));
  // Two notches down: entry 7 (f005) is the first row whole in view.
  const Image home = m_image;
  ASSERT_TRUE(m_x->Wheel(-2));
  ASSERT_TRUE(WaitForListMovedUp(home, 2 * kWheelStep));
  const int scroll = -2 * kWheelStep;
  const Image before = m_image;

  // One file made above the view and one removed above it, then the file
  // of the last whole row removed: that row alone changes.
  ASSERT_TRUE(root.WriteFile("c/many/a-above"));
  ASSERT_EQ(std::remove((many + "/f001").c_str()), 0);
  ASSERT_TRUE(root.WriteFile("c/many/b-above"));
  const int last = 39;  // f037
  ASSERT_EQ(std::remove((many + "/f037").c_str()), 0);
  const int lastTop = EntryTop(last, scroll);
  WaitForChange([&](const Image& now) { return RegionDiffers(before, now, 0, lastTop, 430, lastTop + 15); });
  Shot("follow-03-changed-above");
  EXPECT_FALSE(RegionDiffers(before, m_image, 0, EntryTop(7, scroll) - 2, 430, lastTop - 2))
      << "the rows in view moved";
  EXPECT_TRUE(TextPixels(m_image, last, scroll) == TextPixels(before, last + 1, scroll))
      << "the last row does not show the entry that was below it";
  ExpectCleanClose("changes above the rows in view");
}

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
