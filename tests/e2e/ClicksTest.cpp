// Clicks as people make them on the real program: double clicks out of habit,
// the mouse's side buttons, and clicks made while the program could not run.
// The pointer is real (XTest on the test's Xvfb); what the program does is
// read from its caption, its pixels and the stand-in xdg-open.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

class ClicksE2eTest : public ExplorerFixture {
 protected:
  // Two left clicks at (x, y), 120 ms apart, as a double click is made.
  void DoubleClickAt(int x, int y) {
    ASSERT_NO_FATAL_FAILURE(ClickAt(x, y));
    std::this_thread::sleep_for(60ms);
    ASSERT_TRUE(m_x->MovePointerIn(m_window, x, y));
    ASSERT_TRUE(m_x->Press(1));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(m_x->Release(1));
    Park();
  }
  // A click of `button` where the pointer rests, made at once.
  void ClickHere(unsigned button) {
    ASSERT_TRUE(m_x->Press(button));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(m_x->Release(button));
  }
};

// A double click on a folder opens that folder and nothing else: the second
// click lands on the new view, on a folder in one case and a file in the
// other, and neither opens.
TEST_F(ClicksE2eTest, ADoubleClickOpensOnlyWhatItsFirstClickHit) {
  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  // Each folder has entries in every row its parent's entries take.
  for (const char* folder : {"c/etc", "c/etc/rc1.d", "c/etc/rc2.d", "c/etc/rc3.d", "c/music"})
    ASSERT_TRUE(root.MakeDir(folder));
  for (const char* file : {"c/music/track-01.mp3", "c/music/track-02.mp3", "c/music/track-03.mp3"})
    ASSERT_TRUE(root.WriteFile(file, "x"));
  const std::string c = root / "c";
  ScopedDrives drives("C=" + c);
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 3));

  const int etc = EntryOf(c, "etc");
  DoubleClickAt(60, EntryTop(etc) + 7);
  ASSERT_TRUE(WaitForView("C:\\etc", 4));
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), "C:\\etc") << "the second click opened a folder of C:\\etc";
  Shot("clicks-01-double-click-on-a-folder");

  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 3));
  const int music = EntryOf(c, "music");
  DoubleClickAt(60, EntryTop(music) + 7);
  ASSERT_TRUE(WaitForView("C:\\music", 4));
  ASSERT_TRUE(HandledSoFar());
  EXPECT_TRUE(NoOpenerStarted()) << "the second click opened a file never seen";
  EXPECT_EQ(m_x->NetWmName(m_window), "C:\\music");

  // A click once the view has been up for the double-click time acts.
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 3));
  ExpectCleanClose("double clicks");
}

// The back button (X button 8) does what ".." does in a folder view, and
// nothing in the drive view; the middle, right and forward buttons do
// nothing anywhere.
TEST_F(ClicksE2eTest, TheBackButtonGoesUpAsDotDotDoes) {
  TempDir root;
  for (const char* folder : {"c", "d", "d/sub", "d/sub/deeper"}) ASSERT_TRUE(root.MakeDir(folder));
  ASSERT_TRUE(root.WriteFile("d/sub/one.txt", "x"));
  const std::string d = root / "d";
  ScopedDrives drives("C=" + (root / "c") + ";D=" + d);
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 2));

  ClickAt(kParkX, kParkY, 8);
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), kTitle);
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2}));

  ClickEntry(2);
  ASSERT_TRUE(WaitForView("D:\\", 2));
  ClickEntry(EntryOf(d, "sub"));
  ASSERT_TRUE(WaitForView("D:\\sub", 3));
  for (const unsigned button : {2u, 3u, 9u}) ClickAt(kParkX, kParkY, button);
  // Over an entry too: only the left button opens it.
  const int deeper = EntryOf(d + "/sub", "deeper");
  for (const unsigned button : {2u, 3u, 9u}) ClickAt(60, EntryTop(deeper) + 7, button);
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\sub");
  EXPECT_TRUE(NoOpenerStarted());

  ClickAt(kParkX, kParkY, 8);
  ASSERT_TRUE(WaitForView("D:\\", 2));
  Shot("clicks-02-back-to-the-drive-root");
  ClickAt(kParkX, kParkY, 8);
  ASSERT_TRUE(WaitForView(kTitle, 2));
  Shot("clicks-03-back-to-the-drives");
  ExpectCleanClose("back button");
}

// Clicks made while the program could not run (stopped, as on a machine too
// busy to give it time) are read all at once when it runs again: the first
// opens a folder, and the ones after it, aimed at the old view, do nothing to
// the new one, though they come later than the double-click time.
TEST_F(ClicksE2eTest, ClicksMadeBeforeANewViewShowsDoNotActOnIt) {
  TempDir root;
  for (const char* folder : {"d", "d/sub", "d/other"}) ASSERT_TRUE(root.MakeDir(folder));
  for (const char* file : {"d/sub/a.txt", "d/sub/b.txt", "d/sub/c.txt"}) ASSERT_TRUE(root.WriteFile(file, "x"));
  const std::string d = root / "d";
  ScopedDrives drives("D=" + d);
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("D:\\", 3));

  ASSERT_EQ(kill(m_program->pid(), SIGSTOP), 0);
  ClickEntry(EntryOf(d, "sub"));
  // Every row of the new view: each holds a file.
  for (int n = 2; n <= 4; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kDoubleClickMs + 100));
    ClickEntry(n);
  }
  ClickHere(8);
  m_x->Wheel(-1);
  ASSERT_EQ(kill(m_program->pid(), SIGCONT), 0);

  ASSERT_TRUE(WaitForView("D:\\sub", 4));
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\sub");
  EXPECT_TRUE(NoOpenerStarted()) << "a click made on D:\\ opened a file in D:\\sub";
  Shot("clicks-04-after-the-held-clicks");
  ExpectCleanClose("held clicks");
}

// A click is a press and a release on the same entry, with nothing moved
// in between: a press released on another entry, a press on empty space
// released on a file, a press on a folder released on "..", and a press
// released after two wheel steps each open nothing. Neither does a click
// made while the program could not run, after wheel steps made then: it
// was aimed at a list that the steps have since moved. A plain click still
// opens its file.
TEST_F(ClicksE2eTest, APressAndAReleaseOnDifferentEntriesOrAcrossAMoveOpenNothing) {
  TempDir root;
  ASSERT_TRUE(root.MakeDir("d") && root.MakeDir("d/sub"));
  for (int i = 1; i <= 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "d/f%03d.txt", i);
    ASSERT_TRUE(root.WriteFile(name, "x"));
  }
  const std::string d = root / "d";
  ScopedDrives drives("D=" + d);
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("D:\\", 34));
  const int sub = EntryOf(d, "sub");
  const int first = EntryOf(d, "f001.txt");
  ASSERT_GT(sub, 0);
  ASSERT_GT(first, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(kDoubleClickMs + 100));

  const auto pressThenRelease = [&](int fromY, int fromX, int toY, int wheelSteps) {
    ASSERT_TRUE(m_x->MovePointerIn(m_window, fromX, fromY));
    ASSERT_TRUE(m_x->Press(1));
    if (wheelSteps != 0) {
      ASSERT_TRUE(m_x->Wheel(wheelSteps));
    }
    ASSERT_TRUE(m_x->MovePointerIn(m_window, 60, toY));
    ASSERT_TRUE(m_x->Release(1));
    Park();
  };
  const struct {
    const char* what;
    int fromX, fromY, toY, wheel;
  } cases[] = {
      {"another entry", 60, EntryTop(first) + 7, EntryTop(first + 1) + 7, 0},
      {"empty space to a file", kParkX, kParkY, EntryTop(first) + 7, 0},
      {"a folder to ..", 60, EntryTop(sub) + 7, EntryTop(1) + 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(pressThenRelease(c.fromY, c.fromX, c.toY, c.wheel));
    ASSERT_TRUE(HandledSoFar());
    EXPECT_EQ(m_x->NetWmName(m_window), "D:\\");
    EXPECT_TRUE(NoOpenerStarted());
  }
  {
    SCOPED_TRACE("a press, two wheel steps, the release");
    ASSERT_NO_FATAL_FAILURE(pressThenRelease(EntryTop(first) + 7, 60, EntryTop(first) + 7, -2));
    ASSERT_TRUE(HandledSoFar(first + 6, -2 * kWheelStep));
    EXPECT_TRUE(NoOpenerStarted());
  }
  {
    SCOPED_TRACE("wheel steps and a click made while the program could not run");
    ASSERT_EQ(kill(m_program->pid(), SIGSTOP), 0);
    ASSERT_TRUE(m_x->MovePointerIn(m_window, 60, EntryTop(5) + 7));
    ASSERT_TRUE(m_x->Wheel(-15));
    ClickHere(1);
    ASSERT_EQ(kill(m_program->pid(), SIGCONT), 0);
    ASSERT_TRUE(HandledSoFar(first + 51, -17 * kWheelStep));
    EXPECT_TRUE(NoOpenerStarted()) << "a click aimed at the list before it moved opened a file";
  }
  Shot("clicks-05-nothing-opened");
  ClickAt(60, EntryTop(first + 51, -17 * kWheelStep) + 7);
  const std::vector<std::string> opened = OpenedArguments();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("f"), std::string::npos);
  ExpectCleanClose("press and release apart");
}

}  // namespace
