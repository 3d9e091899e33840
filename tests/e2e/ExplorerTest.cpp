// The explorer as a whole: the real program under the test's own Xvfb, on
// fixture drives, worked with the real pointer through XTest. What it shows is
// read from its caption and its window's pixels, what it opens from a
// stand-in xdg-open. Each step leaves a screenshot in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XdgOpenStandIn.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

class ExplorerE2eTest : public ExplorerFixture {
 protected:
  // With the pointer gone from entry n, its highlight fades without ever
  // brightening again and ends exactly as the screen's colour.
  ::testing::AssertionResult WaitUntilFaded(int n, int scroll = 0) {
    const int y = EntryTop(n, scroll) + 7;
    double lowest = 1;
    std::ostringstream trouble;
    Image image;
    const bool gone = WaitUntil(
        [&] {
          if (!Capture(&image)) return false;
          const std::uint32_t pixel = image.At(kHighlightProbeX, y);
          const double opacity = HighlightOpacity(pixel);
          if (opacity < 0) trouble << " colour " << std::hex << pixel << std::dec;
          // Below half strength the last hover is long handled: from there
          // the fade only goes down.
          if (lowest < 0.5 && opacity > lowest + 0.02) trouble << " brightened to " << opacity;
          lowest = std::min(lowest, opacity);
          return pixel == kScreenColor;
        },
        5s);
    if (!gone) return ::testing::AssertionFailure() << "still lit, opacity " << lowest << trouble.str();
    if (!trouble.str().empty()) return ::testing::AssertionFailure() << "fade:" << trouble.str();
    return ::testing::AssertionSuccess();
  }
};

// Drive view, folder views, "..", the hover highlight, opening a file, the
// places where a click does nothing, and the close.
TEST_F(ExplorerE2eTest, NavigatesDrivesAndFoldersAndOpensFiles) {
  TempDir root;
  for (const char* folder : {"c", "c/alpha", "d", "d/sub", "d/docs", "e"}) ASSERT_TRUE(root.MakeDir(folder));
  for (const char* file :
       {"c/readme.txt", "d/sub/one.txt", "d/sub/two.txt", "d/sub/three.txt", "d/my file & notes.txt", "d/Plain.txt"})
    ASSERT_TRUE(root.WriteFile(file, "text"));
  const std::string d = root / "d";
  ScopedDrives drives("C=" + (root / "c") + ";D=" + d + ";E=" + (root / "e"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));

  // The drive view: one entry per drive, each a folder.
  ASSERT_TRUE(WaitForView(kTitle, 3));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kFolder) << "drive " << n;
  Shot("navigation-01-drives");

  // The list's own corner, the row between two entries: nothing.
  ClickAt(0, 0);
  ClickAt(200, EntryTop(1) + 16);
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), kTitle);
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(NoOpenerStarted());

  // A drive opens its root, clicked on its icon: ".." first, short and with
  // a folder icon, then the root's entries with their icons, by name
  // whatever their case.
  ClickAt(13, EntryTop(2) + 5);
  ASSERT_TRUE(WaitForView("D:\\", 5));
  Shot("navigation-02-drive-d");
  const int dotDotWidth = TextInkWidth(m_image, 1);
  EXPECT_GT(dotDotWidth, 0);
  EXPECT_LT(dotDotWidth, 14) << "\"..\" is two dots";
  EXPECT_EQ(IconOf(m_image, 1), Icon::kFolder);
  const int docs = 2, notes = 3, plain = 4, sub = 5;
  for (const int n : {sub, docs}) EXPECT_EQ(IconOf(m_image, n), Icon::kFolder) << "entry " << n;
  for (const int n : {notes, plain}) EXPECT_EQ(IconOf(m_image, n), Icon::kFile) << "entry " << n;
  for (const int n : {sub, docs, notes, plain}) EXPECT_GT(TextInkWidth(m_image, n), dotDotWidth + 20);

  // Hovering lights the entry; the light fades once the pointer has gone.
  ASSERT_TRUE(HoverUntilLit(sub));
  Shot("navigation-03-hover");
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2, 3, 4, 5}));
  Park();
  EXPECT_TRUE(WaitUntilFaded(sub));
  Shot("navigation-04-hover-faded");

  // The row below the last entry: nothing opens.
  ClickAt(200, EntryTop(5) + 16);
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\");
  EXPECT_TRUE(NoOpenerStarted());

  // Into a folder and back up with "..".
  ClickEntry(sub);
  ASSERT_TRUE(WaitForView("D:\\sub", 4));
  Shot("navigation-05-sub");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("D:\\", 5));

  // A file goes to xdg-open as one argument, its full Linux path; the view
  // stays.
  ClickEntry(notes);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{d + "/my file & notes.txt"});
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\");
  ASSERT_TRUE(WaitForNoHighlight());
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); })) << "xdg-open was not reaped";
  Shot("navigation-06-file-opened");

  // ".." on a drive's root comes back to the drives.
  ClickEntry(1);
  ASSERT_TRUE(WaitForView(kTitle, 3));
  Shot("navigation-07-drives-again");

  ExpectCleanClose("navigation");
}

// A folder longer than the window: wheel steps, scrolling to its last entry,
// which still lights and opens there, and the frame rate.
TEST_F(ExplorerE2eTest, ScrollsALongFolderAndShowsTheFrameRate) {
  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  ASSERT_TRUE(root.MakeDir("d"));
  ASSERT_TRUE(root.MakeDir("d/many"));
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(root.WriteFile("d/many/entry-" + std::to_string(100 + i) + ".txt"));
  const std::string many = root / "d/many";
  ScopedDrives drives("C=" + (root / "c") + ";D=" + (root / "d"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("D:\\", 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("D:\\many", 41));
  Shot("scroll-01-top");

  // The frame rate in the lower right corner, changing as frames go by.
  const Image first = m_image;
  EXPECT_TRUE(RegionHasInk(first, 730, 575, 800, 600));
  EXPECT_FALSE(RegionHasInk(first, 700, 575, 730, 600)) << "the frame rate starts at x 730";
  Image later;
  EXPECT_TRUE(WaitUntil([&] { return Capture(&later) && RegionDiffers(first, later, 700, 575, 800, 600); }))
      << "the frame rate does not change";
  Shot("scroll-02-frame-rate");

  // Steps away from the top move the entries up by 51 pixels each until the
  // last entry is in view: twenty take the list no further than three. The
  // path line stays as it was, with no entry drawn over it.
  ASSERT_TRUE(WaitForNoHighlight());
  const Image home = m_image;
  m_x->Wheel(-20);
  ASSERT_TRUE(WaitForListMovedUp(home, 3 * kWheelStep));
  const int scroll = -3 * kWheelStep;
  EXPECT_TRUE(HandledSoFar(41, scroll));
  EXPECT_TRUE(ListMovedUp(home, m_image, 3 * kWheelStep)) << "the list went on past its end";
  EXPECT_FALSE(RegionDiffers(home, m_image, 0, 0, kWidth, 17)) << "the path line changed";
  Shot("scroll-03-at-the-end");
  // A click on the path line, over where entry 9 now lies, opens nothing.
  ClickAt(60, EntryTop(9, scroll) + 7);
  EXPECT_TRUE(HandledSoFar(41, scroll));
  EXPECT_TRUE(NoOpenerStarted());

  // The last entry, 41st counting "..", at y 697 in the list, is in view now
  // at 544, with nothing below it.
  EXPECT_TRUE(RowHasInk(m_image, 41, scroll));
  EXPECT_FALSE(RowHasInk(m_image, 42, scroll));
  EXPECT_EQ(IconOf(m_image, 41, scroll), Icon::kFile);
  ASSERT_TRUE(HoverUntilLit(41, scroll));
  Shot("scroll-04-last-entry-lit");
  Park();
  EXPECT_TRUE(WaitUntilFaded(41, scroll));
  // It opens where it is now drawn.
  ClickEntry(41, scroll);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{many + "/" + ListingOrder(many).back()});
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\many");

  // Three steps back bring the list home, however far the wheel went; a
  // fourth does nothing, so one step away from there puts it 51 pixels up.
  ASSERT_TRUE(WaitForNoHighlight());
  m_x->Wheel(3);
  ASSERT_TRUE(WaitForListMovedUp(home, 0));
  m_x->Wheel(1);
  m_x->Wheel(-1);
  ASSERT_TRUE(WaitForListMovedUp(home, kWheelStep));
  Shot("scroll-05-back-and-one-down");
  m_x->Wheel(1);
  ASSERT_TRUE(WaitForListMovedUp(home, 0));
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\many");

  ExpectCleanClose("scroll");
}

// Input the program must survive: a folder that vanished before its click,
// a name that is not UTF-8, and pictures that are corrupt or missing.
TEST_F(ExplorerE2eTest, HandlesVanishedFoldersHostileNamesAndBadPictures) {
  TempDir root;
  // "gone" is a link to a folder outside the view, so that the view, which
  // follows its own folder, keeps listing it once that folder is removed.
  for (const char* folder : {"c", "away", "c/kept", "d"}) ASSERT_TRUE(root.MakeDir(folder));
  ASSERT_EQ(symlink("../away", (root / "c/gone").c_str()), 0);
  const std::string badName = "caf\xE9 \xFF\xFE.txt";  // Latin-1 and stray bytes
  ASSERT_TRUE(root.WriteFile("c/" + badName, "text"));
  const std::string c = root / "c";
  ScopedDrives drives("C=" + c + ";D=" + (root / "d"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 2));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 4));
  const int gone = EntryOf(c, "gone"), bad = EntryOf(c, badName);
  Shot("bad-input-01-c");

  // The undecodable name is drawn, and opens with exactly its bytes.
  EXPECT_GT(TextInkWidth(m_image, bad), 40);
  EXPECT_EQ(IconOf(m_image, bad), Icon::kFile);
  ClickEntry(bad);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{c + "/" + badName});

  // A folder removed after the listing opens as the folder it was listed
  // as, and its view says why it cannot be listed, until the next view
  // change.
  ASSERT_TRUE(std::filesystem::remove(root / "away"));
  ClickEntry(gone);
  ASSERT_TRUE(WaitForMessage("C:\\gone", 1, "C:\\gone: The system cannot find the path specified."));
  Shot("bad-input-02-vanished-folder");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 4));  // the link stays, leading nowhere now
  EXPECT_EQ(MessageInkWidth(m_image), 0);
  ExpectCleanClose("bad input, first run");

  // A corrupt folder.bmp and no file.bmp: no icons, everything else as ever.
  root.MakeDir("broken");
  ASSERT_TRUE(root.WriteFile("broken/folder.bmp", std::string("BM") + std::string(60, '\xFF')));
  ASSERT_NO_FATAL_FAILURE(Start(root / "broken"));
  ASSERT_TRUE(WaitForView(kTitle, 2));
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kNone) << "drive " << n;
  Shot("bad-input-03-no-pictures");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 4));
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kNone) << "entry " << n;
  Shot("bad-input-04-no-pictures-c");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView(kTitle, 2));
  ExpectCleanClose("bad input, broken pictures");
}

}  // namespace
