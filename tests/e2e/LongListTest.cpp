// Deep, long and big folders in the real program: rows that show their own
// names however long the path, rows that answer over their icon and their
// drawn text, and the wheel and the scroll bar across ten thousand entries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

// Rows that show whole below the path line: entries 1..34 when unscrolled.
constexpr int kScreenful = 34;
// Where a press on the scroll bar lands: the middle of its 12 columns.
constexpr int kBarX = 794;

// Whether rows a and b of the list draw the same pixels in the entry's columns.
bool RowsLookAlike(const Image& image, int a, int b) {
  for (int dy = 0; dy < kPitch; ++dy)
    for (int x = kEntryLeft; x < kEntryLeft + kEntryWidth; ++x)
      if (image.At(x, EntryTop(a) + dy) != image.At(x, EntryTop(b) + dy)) return false;
  return true;
}

class LongListE2eTest : public ExplorerFixture {
 protected:
  TempDir m_root;
};

// A 14-level tree and a folder with a 120-character name: each row shows
// its own name within the entry, nothing right of it, and a click on its
// icon or on the end of its drawn text opens the whole path.
TEST_F(LongListE2eTest, DeepAndLongFoldersShowEachEntrysOwnName) {
  ASSERT_TRUE(m_root.MakeDir("c"));
  std::string deep = "c";
  for (int level = 0; level < 14; ++level) {
    char name[32];
    std::snprintf(name, sizeof name, "/level-%02d-of-the-tree", level);
    deep += name;
    ASSERT_TRUE(m_root.MakeDir(deep));
  }
  const std::string longName = "d/" + std::string(120, 'w');
  ASSERT_TRUE(m_root.MakeDir("d"));
  ASSERT_TRUE(m_root.MakeDir(longName));
  const std::vector<std::string> files = {"alpha.txt", "beta.txt", "gamma.txt"};
  for (const std::string& folder : {deep, longName})
    for (const std::string& file : files) ASSERT_TRUE(m_root.WriteFile(folder + "/" + file, "x"));
  ScopedDrives drives("C=" + (m_root / "c") + ";D=" + (m_root / "d"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(m_root)));
  ASSERT_TRUE(WaitForView(kTitle, 2));

  const struct {
    const char* what;
    int drive;
    int levels;  // folders to open below the drive, each entry 2
    std::string folder;
  } trees[] = {{"deep", 1, 14, deep}, {"long", 2, 1, longName}};
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.what);
    ClickEntry(tree.drive);
    ASSERT_TRUE(WaitForView(tree.drive == 1 ? "C:\\" : "D:\\", 2));
    for (int level = 0; level < tree.levels; ++level) {
      const std::string before = m_x->NetWmName(m_window);
      ClickEntry(2);
      ASSERT_TRUE(WaitUntil([&] { return m_x->NetWmName(m_window) != before; })) << "level " << level;
      ASSERT_TRUE(WaitForView(m_x->NetWmName(m_window), level + 1 < tree.levels ? 2 : 4));
    }
    Shot(std::string("long-names-01-") + tree.what);
    for (int n = 2; n <= 4; ++n) {
      EXPECT_LE(TextInkWidth(m_image, n), kEntryWidth) << "entry " << n;
      EXPECT_FALSE(RegionHasInk(m_image, kEntryLeft + kEntryWidth, EntryTop(n), kWidth, EntryTop(n) + 15))
          << "entry " << n << " drawn past the entry";
    }
    EXPECT_FALSE(RowsLookAlike(m_image, 2, 3));
    EXPECT_FALSE(RowsLookAlike(m_image, 3, 4));
    EXPECT_FALSE(RowsLookAlike(m_image, 2, 4));

    // The icon, and the last column of the drawn text, answer for the row.
    const std::string parent = m_root / tree.folder;
    ClickAt(10, EntryTop(4) + 7);
    EXPECT_EQ(OpenedArguments(), std::vector<std::string>{parent + "/gamma.txt"});
    ClickAt(kEntryLeft + TextInkWidth(m_image, 3) - 1, EntryTop(3) + 7);
    EXPECT_EQ(OpenedArguments(), std::vector<std::string>{parent + "/beta.txt"});

    // Back to the drives.
    for (int level = 0; level <= tree.levels; ++level) {
      const std::string before = m_x->NetWmName(m_window);
      ClickEntry(1);
      ASSERT_TRUE(WaitUntil([&] { return m_x->NetWmName(m_window) != before; }));
      ASSERT_TRUE(WaitForView(m_x->NetWmName(m_window), 2));
    }
    ASSERT_EQ(m_x->NetWmName(m_window), kTitle);
  }
  ExpectCleanClose("long-names-02");
}

// Ten thousand entries whose icons follow a fixed pseudo-random pattern, so
// that the icons of a screenful tell which entry is on top.
class TenThousandE2eTest : public LongListE2eTest {
 protected:
  static constexpr int kEntries = 10000;
  // The entry that a test opens and comes back from: e04998, a folder.
  static constexpr int kMiddle = 5000;
  // Whether the folder's i-th name (from 0, in listing order) is a folder.
  static bool IsFolder(int i) {
    if (i == kMiddle - 2) return true;
    std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E3779B1u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return (h & 1) != 0;
  }
  // Whether entry n (".." is 1) shows a folder icon.
  static bool FolderEntry(int n) { return n == 1 || IsFolder(n - 2); }

  void SetUp() override {
    LongListE2eTest::SetUp();
    ASSERT_TRUE(m_root.MakeDir("d"));
    ASSERT_TRUE(m_root.MakeDir("d/ten"));
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "d/ten/e%05d", i);
      ASSERT_TRUE(IsFolder(i) ? m_root.MakeDir(name) : m_root.WriteFile(name, ""));
    }
    m_drives = std::make_unique<ScopedDrives>("D=" + (m_root / "d"));
    ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(m_root)));
    ASSERT_TRUE(WaitForView(kTitle, 1));
    ClickEntry(1);
    ASSERT_TRUE(WaitForView("D:\\", 2));
    ClickEntry(2);
    ASSERT_TRUE(WaitForView("D:\\ten", kScreenful));
  }

  // The entry in the top row of the list area (scrolled by whole rows), by
  // the icons of a screenful; 0 when they match no place or more than one.
  static int TopEntry(const Image& image) {
    std::vector<bool> folder;
    for (int row = 1; row <= kScreenful; ++row) {
      const Icon icon = IconOf(image, row);
      if (icon != Icon::kFolder && icon != Icon::kFile) return 0;
      folder.push_back(icon == Icon::kFolder);
    }
    int found = 0;
    for (int top = 1; top + kScreenful - 1 <= kEntries + 1; ++top) {
      bool match = true;
      for (int row = 0; row < kScreenful && match; ++row) match = FolderEntry(top + row) == folder[row];
      if (match) {
        if (found != 0) return 0;
        found = top;
      }
    }
    return found;
  }
  // Waits until the top entry satisfies `good`; m_image is then that frame.
  template <class Good>
  ::testing::AssertionResult WaitForTop(Good good, int* top) {
    Image image;
    *top = 0;
    if (WaitUntil([&] { return Capture(&image) && good(*top = TopEntry(image)); }, 20s)) {
      m_image = image;
      return ::testing::AssertionSuccess();
    }
    std::string icons;
    for (int row = 1; row <= kScreenful; ++row) icons += "NFfO"[static_cast<int>(IconOf(image, row))];
    return ::testing::AssertionFailure() << "the top entry is " << *top << ", icons " << icons;
  }

  std::unique_ptr<ScopedDrives> m_drives;
};

TEST_F(TenThousandE2eTest, TheWheelAndTheScrollBarCrossTheList) {
  int top = 0;
  ASSERT_TRUE(WaitForTop([](int t) { return t == 1; }, &top));

  // A click on the track below the thumb pages one screenful: the entry
  // that was first below the view is now on top; the bar shows.
  ClickAt(kBarX, 400);
  ASSERT_TRUE(WaitForTop([](int t) { return t == 1 + kScreenful; }, &top));
  Shot("ten-thousand-01-paged");
  EXPECT_TRUE(RegionHasInk(m_image, 788, 17, 800, 570)) << "the scroll bar does not show";
  EXPECT_TRUE(RowHasInk(m_image, kScreenful)) << "the bar covers an entry";
  // With the pointer still, away from it, the bar fades out again: the
  // frames it stays awake come although they show nothing new.
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 400, 300));
  EXPECT_TRUE(WaitUntil([&] { return Capture(&m_image) && !RegionHasInk(m_image, 788, 17, 800, 570); }, 20s))
      << "the scroll bar stays";

  // Home again with a run of notches towards the top, then 20 slow notches:
  // 51 pixels, three rows, each.
  ASSERT_TRUE(m_x->Wheel(40));
  ASSERT_TRUE(WaitForTop([](int t) { return t == 1; }, &top));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(m_x->Wheel(-1));
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(WaitForTop([](int t) { return t == 1 + 20 * 3; }, &top));
  Shot("ten-thousand-02-twenty-slow-notches");

  // 20 quick notches go further.
  ASSERT_TRUE(m_x->Wheel(60));
  ASSERT_TRUE(WaitForTop([](int t) { return t == 1; }, &top));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(m_x->Wheel(-20));
  ASSERT_TRUE(WaitForTop([](int t) { return t > 1 + 20 * 3; }, &top));
  Shot("ten-thousand-03-twenty-quick-notches");
  RecordProperty("rows_moved_by_twenty_quick_notches", std::to_string(top - 1));

  ExpectCleanClose("ten-thousand-04");
}

// ".." after opening entry 5,000 brings it back in view at the row it was
// clicked on, lit as under the pointer.
TEST_F(TenThousandE2eTest, DotDotShowsTheFolderItCameFromLit) {
  int top = 0;
  ASSERT_TRUE(WaitForTop([](int t) { return t == 1; }, &top));
  // Near the middle with a quick run of the wheel, then to it by pages.
  ASSERT_TRUE(m_x->Wheel(-150));
  ASSERT_TRUE(HandledSoFar(1));
  ASSERT_NE(top = TopEntry(m_image), 0);
  while (top > kMiddle || top + kScreenful <= kMiddle) {
    const int from = top;
    ClickAt(kBarX, top > kMiddle ? 20 : 595);
    ASSERT_TRUE(WaitForTop([&](int t) { return t != 0 && t != from; }, &top));
  }
  const int row = kMiddle - top + 1;
  Shot("ten-thousand-dotdot-01-entry-5000-in-view");
  ClickEntry(row);
  ASSERT_TRUE(WaitForView("D:\\ten\\e04998", 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitUntil([&] { return m_x->NetWmName(m_window) == "D:\\ten\\"; }));
  Image image;
  double lit = 0;
  ASSERT_TRUE(WaitUntil([&] {
    return Capture(&image) && TopEntry(image) == top &&
           (lit = HighlightOpacity(image.At(kHighlightProbeX, EntryTop(row) + 7))) > 0;
  })) << "entry 5,000 is not back at row "
      << row << " and lit";
  m_image = image;
  Shot("ten-thousand-dotdot-02-back-and-lit");
  ExpectCleanClose("ten-thousand-dotdot-03");
}

}  // namespace
