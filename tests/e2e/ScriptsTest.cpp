// The explorer with names in right-to-left scripts and a name holding a
// backslash: each is listed and drawn (the screenshots show how), a folder
// with a Hebrew name opens with its path in the caption, and each file
// reaches the stand-in xdg-open as exactly its own bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/ScriptNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/XdgOpenStandIn.h"

namespace {

using namespace tavrel::test;
using namespace tavrel::test::explorer;

class ExplorerScriptsTest : public ExplorerFixture {};

TEST_F(ExplorerScriptsTest, ShowsRightToLeftAndBackslashNames) {
  const std::string arabic =
      "\xD9\x85\xD8\xB3\xD8\xAA\xD9\x86\xD8\xAF\xD8\xA7\xD8\xAA "
      "\xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF\xD8\xA9.txt";                             // مستندات جديدة.txt
  const std::string hebrew = "\xD7\xAA\xD7\x9E\xD7\x95\xD7\xA0\xD7\x95\xD7\xAA";  // תמונות
  const std::string hebrewFile = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2.txt";        // שלום 2.txt
  const std::string backslash = "back\\slash.txt";
  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  ASSERT_TRUE(root.MakeDir("c/" + hebrew));
  for (const std::string& file : {arabic, backslash, hebrew + "/" + hebrewFile})
    ASSERT_TRUE(root.WriteFile("c/" + file, "text"));
  const std::string c = root / "c";
  ScopedDrives drives("C=" + c);
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 4));
  Shot("scripts-01-arabic-hebrew-backslash");
  const int arabicEntry = EntryOf(c, arabic), hebrewEntry = EntryOf(c, hebrew), backslashEntry = EntryOf(c, backslash);
  for (const int n : {arabicEntry, hebrewEntry, backslashEntry}) EXPECT_GT(TextInkWidth(m_image, n), 30) << n;

  ClickEntry(arabicEntry);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{c + "/" + arabic});
  ClickEntry(backslashEntry);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{c + "/" + backslash});

  // The caption: a left-to-right path with a right-to-left folder name.
  ClickEntry(hebrewEntry);
  ASSERT_TRUE(WaitForView("C:\\" + hebrew, 2));
  Shot("scripts-02-hebrew-folder");
  ClickEntry(2);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{c + "/" + hebrew + "/" + hebrewFile});
  ExpectCleanClose("scripts");
}

// The folder of names in several scripts that the Windows build's test under
// Wine lists too: this screenshot is the Linux side of that comparison
// (shaping, direction, fallback faces).
TEST_F(ExplorerScriptsTest, DrawsTheNamesTheWindowsBuildIsComparedWith) {
  const std::vector<std::string> names = ScriptNames(".tavrel-open");
  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  ASSERT_TRUE(root.MakeDir("c/names"));
  for (const std::string& name : names) ASSERT_TRUE(root.WriteFile("c/names/" + name, "script"));
  const std::string folder = root / "c/names";
  ScopedDrives drives("C=" + (root / "c"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("C:\\names", static_cast<int>(names.size()) + 1));
  Shot("scripts-03-names");
  for (const std::string& name : names) EXPECT_GT(TextInkWidth(m_image, EntryOf(folder, name)), 30) << name;
  ExpectCleanClose("names");
}

}  // namespace
