// The explorer screen without a window on Windows' own drives, and its
// caption in the system's code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MyFrame.h"
#include "platform/win32.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

std::vector<std::string> Entries(const CMyFrame& frame) {
  std::vector<std::string> texts;
  for (const CFileItem& item : frame.GetFileList().GetItems()) texts.push_back(item.GetText());
  return texts;
}

TEST(ExplorerScreen, CaptionIsInTheAnsiCodePage) {
  const std::string title = CMyFrame::Title();
  const std::string head = "Tavrel Explorer - v0.000000001(";
  switch (GetACP()) {
    case 932:  // the beta of Shift-JIS
      EXPECT_EQ(title, head +
                           "\x83\xC0"
                           "1)");
      break;
    case 1252:  // no beta there: the system's nearest letter
      EXPECT_EQ(title, head +
                           "\xDF"
                           "1)");
      break;
    default: EXPECT_EQ(title.rfind(head, 0), 0u);
  }
}

TEST(ExplorerScreen, ListsTheDrivesThenAFolderAndGoesBack) {
  tavrel::test::TempDir dir;
  ASSERT_TRUE(dir.MakeDir("sub"));
  ASSERT_TRUE(dir.WriteFile("file.txt"));
  CMyFrame frame;
  ASSERT_TRUE(frame.InitOffscreen(800, 600));

  std::vector<std::string> drives;
  for (int i = 0; i < 26; ++i)
    if (GetLogicalDrives() & (1u << i)) drives.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
  EXPECT_EQ(Entries(frame), drives);

  frame.ShowFolder(dir.path().c_str());
  // The folder is searched on a thread of its own: frames until it is built.
  ASSERT_TRUE(tavrel::test::WaitUntil([&] {
    frame.RunFrame();
    return !frame.IsBuilding();
  }));
  const std::vector<std::string> entries = Entries(frame);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "..");
  EXPECT_EQ(frame.GetTitleText().GetText(), dir.path());
  // A click on "sub" (entry 2 or 3, in the system's order) shows it.
  const int sub = entries[1] == dir.path() + "\\sub" ? 2 : 3;
  frame.OnClick(40, 17 * sub + 7);
  EXPECT_EQ(frame.GetTitleText().GetText(), dir.path() + "\\sub");
  frame.OnClick(40, 17 + 7);
  EXPECT_EQ(frame.GetTitleText().GetText(), dir.path() + "\\");
  EXPECT_TRUE(frame.RunFrame());
}

}  // namespace
