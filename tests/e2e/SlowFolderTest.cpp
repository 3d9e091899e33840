// Folders on a file system that answers slowly or not at all, in the real
// program: a folder whose readdir never returns, and one whose every entry
// takes a second to look at (SlowFileSystem.h). The window stays live, ".."
// and the back button leave such a folder at once, and a close ends the
// program with status 0, whatever the search threads are doing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/e2e/SlowFileSystem.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

constexpr const char* kReadingNone = "Reading\xE2\x80\xA6 0 entries";
constexpr int kBackButton = 8;

class SlowFolderE2eTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ExplorerFixture::SetUp());
    ASSERT_TRUE(m_root.MakeDir("c"));
    ASSERT_TRUE(m_root.MakeDir("d"));
    ASSERT_TRUE(m_root.WriteFile("d/a.txt", "x"));
  }

  // Drive C: empty, D: a file and the folder the test made there; the
  // program runs on the slow file system and shows D:\.
  void StartInD(const ScopedSlowFileSystem::Settings& settings) {
    m_drives = std::make_unique<ScopedDrives>("C=" + (m_root / "c") + ";D=" + (m_root / "d"));
    {
      const ScopedSlowFileSystem slow(settings);
      ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(m_root)));
    }
    ASSERT_TRUE(WaitForView(kTitle, 2));
    ClickEntry(2);
    ASSERT_TRUE(WaitForView("D:\\", 3));
  }

  // The program's threads now.
  int Threads() const {
    std::error_code error;
    int count = 0;
    for (const auto& task [[maybe_unused]] :
         std::filesystem::directory_iterator("/proc/" + std::to_string(m_program->pid()) + "/task", error))
      ++count;
    return count;
  }

  // Prints how long after `from` `what` came.
  static void PrintSince(std::chrono::steady_clock::time_point from, const char* what) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    std::printf("%s %lld ms after the click or request\n", what, static_cast<long long>(ms.count()));
  }

  TempDir m_root;
  std::unique_ptr<ScopedDrives> m_drives;
};

// A folder whose readdir never returns: the view shows ".." and the reading
// line and draws on; ".." and the back button show the folder above; the
// folder opened again and again holds one search thread at most, and the
// close ends the program.
TEST_F(SlowFolderE2eTest, AFolderThatNeverAnswersLeavesTheWindowLive) {
  ASSERT_TRUE(m_root.MakeDir("d/stuck"));
  ASSERT_TRUE(m_root.WriteFile("d/stuck/inside.txt", "x"));
  ASSERT_NO_FATAL_FAILURE(
      StartInD({.slowStatNamed = "", .slowStatUs = 0, .blockedReaddirNamed = "stuck", .slowStatWhile = ""}));
  const std::string d = m_root / "d";
  const int stuck = EntryOf(d, "stuck");
  const int threadsBefore = Threads();

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ClickEntry(stuck);
    ASSERT_TRUE(WaitForMessage("D:\\stuck", 1, kReadingNone));
    EXPECT_TRUE(HandledSoFar(1)) << "the frames stand still";
    if (round == 0) Shot("slow-01-never-answers");
    const auto clicked = std::chrono::steady_clock::now();
    if (round == 1) {
      ClickAt(kParkX, kParkY, kBackButton);
      EXPECT_TRUE(WaitForView("D:\\", 3));
      PrintSince(clicked, "back button: the view above showed");
    } else {
      ClickEntry(1);
      EXPECT_TRUE(WaitForView("D:\\", 3));
      PrintSince(clicked, "\"..\": the view above showed");
    }
  }
  EXPECT_TRUE(WaitUntil([&] { return Threads() <= threadsBefore + 1; }))
      << Threads() << " threads, " << threadsBefore << " before the folder was opened";

  ClickEntry(stuck);
  ASSERT_TRUE(WaitForMessage("D:\\stuck", 1, kReadingNone));
  const auto closing = std::chrono::steady_clock::now();
  ExpectCleanClose("slow-02-close");
  PrintSince(closing, "close while a search never answers: the program ended");
}

// Fifty links that take a second each to look at: the entries come in one
// by one as the search looks at them, the window answers meanwhile, ".."
// leaves at once, and the close does not wait for the search.
TEST_F(SlowFolderE2eTest, EntriesComeInAsTheirKindsAreKnown) {
  ASSERT_TRUE(m_root.MakeDir("d/slow"));
  ASSERT_TRUE(m_root.WriteFile("target.txt", "x"));
  for (int i = 0; i < 50; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "slow%02d", i);
    ASSERT_EQ(symlink("../../target.txt", (m_root / ("d/slow/" + std::string(name))).c_str()), 0);
  }
  ASSERT_NO_FATAL_FAILURE(
      StartInD({.slowStatNamed = "slow", .slowStatUs = 1000000, .blockedReaddirNamed = "", .slowStatWhile = ""}));
  const int slow = EntryOf(m_root / "d", "slow");
  ClickEntry(slow);
  // Some of the entries, not all: the rest are still being looked at. (The
  // caption changes a frame before the view: D:\ shows the folder "slow" as
  // its third row, the new view a file.)
  Image image;
  int rows = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (m_x->NetWmName(m_window) != "D:\\slow" || !Capture(&image)) return false;
        rows = static_cast<int>(RowsWithInk(image, 0, kMessageTop).size());
        return rows >= 3 && IconOf(image, 3) == Icon::kFile && MessageInkWidth(image) == 0;
      },
      30s))
      << rows << " rows, caption " << Printable(m_x->NetWmName(m_window));
  EXPECT_LT(rows, 51);
  EXPECT_EQ(IconOf(image, 2), Icon::kFile);
  Shot("slow-03-one-by-one");
  EXPECT_TRUE(HandledSoFar(1)) << "the frames stand still";

  // D:\ again: ".." and the file at once, the folder "slow" once the
  // second that looking at it takes has passed.
  const auto parentShows = [&](bool whole) {
    return WaitUntil(
        [&] {
          if (m_x->NetWmName(m_window) != "D:\\" || !Capture(&image)) return false;
          const std::vector<int> seen = RowsWithInk(image, 0, kMessageTop);
          if (seen.size() < 2 || seen[0] != 1 || seen[1] != 2 || IconOf(image, 2) != Icon::kFile) return false;
          if (seen.size() == 2) return !whole;
          return seen.size() == 3 && IconOf(image, 3) == Icon::kFolder;
        },
        30s);
  };
  const auto clicked = std::chrono::steady_clock::now();
  ClickEntry(1);
  EXPECT_TRUE(parentShows(false));
  PrintSince(clicked, "\"..\" while entries come in: the view above showed");
  ASSERT_TRUE(parentShows(true));
  m_viewSeen = std::chrono::steady_clock::now();
  ClickEntry(slow);
  ASSERT_TRUE(m_x->WaitForName(m_window, "D:\\slow", 30s));
  ExpectCleanClose("slow-04-close");
}

// A file that does not answer while it is opened: the open waits on a thread
// of its own, so the window goes on answering and ".." shows the drives;
// once the file answers, it opens.
TEST_F(SlowFolderE2eTest, AFileThatDoesNotAnswerLeavesTheWindowLiveWhileItOpens) {
  ASSERT_TRUE(m_root.WriteFile("d/late.txt", "x"));
  const std::string gate = m_root / "stat-waits";
  ASSERT_NO_FATAL_FAILURE(
      StartInD({.slowStatNamed = "late", .slowStatUs = 0, .blockedReaddirNamed = "", .slowStatWhile = gate}));
  const std::string d = m_root / "d";
  ASSERT_TRUE(m_root.WriteFile("stat-waits"));

  ClickEntry(EntryOf(d, "late.txt"));
  EXPECT_TRUE(HandledSoFar(1)) << "the frames stand still";
  ClickEntry(1);
  EXPECT_TRUE(WaitForView(kTitle, 2));
  ASSERT_EQ(std::remove(gate.c_str()), 0);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{d + "/late.txt"});
  ExpectCleanClose("slow-05-close");
}

}  // namespace
