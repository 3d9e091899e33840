// A big folder in the real program: its view is built over many frames, the
// window shows the first rows and answers the pointer and a close while the
// rest comes in. When the last entry is in, the program writes
// "kbt folder-built <ns>" to the trace descriptor (KBT_TRACE_FD), with the
// CLOCK_MONOTONIC time this test reads too.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/e2e/SlowFileSystem.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

// Rows that fill the window below ".." (entries 1..34 end above y 600).
constexpr int kScreenful = 34;
// Pointer clicks count as one double click within this time of each other
// (the platform's GetDoubleClickTime); a person's next click after a view
// change comes later.
constexpr auto kDoubleClickTime = 500ms;
// Longer than any test runs: a stat that never returns.
constexpr long long kForeverUs = 3600LL * 1000 * 1000;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// `count` empty files in `folder`, or as many links to one file two levels up:
// an entry for a link asks what the link leads to, which makes its view
// slower to build by a few microseconds an entry.
bool MakeFiles(const std::string& folder, int count, bool links) {
  const int dir = open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (dir < 0) return false;
  bool made = true;
  if (links) {
    const int target = openat(dir, "../../target", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    made = target >= 0;
    if (made) close(target);
  }
  for (int i = 0; i < count && made; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%07d", i);
    if (links) {
      made = symlinkat("../../target", dir, name) == 0;
    } else {
      const int fd = openat(dir, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      made = fd >= 0;
      if (made) close(fd);
    }
  }
  close(dir);
  return made;
}

// Drive D: holds big/ with `files` files (or links, see MakeFiles), and
// (unless `ends`) last in name order a link whose stat never answers, so
// that the view is still being built whenever the test looks; the program
// runs with the trace written to a file of the fixture's.
class BigFolderE2eTest : public ExplorerFixture {
 protected:
  void StartWith(int files, bool links = false, bool ends = false) {
    ASSERT_TRUE(m_root.MakeDir("c"));
    ASSERT_TRUE(m_root.MakeDir("d"));
    ASSERT_TRUE(m_root.MakeDir("d/big"));
    ASSERT_TRUE(MakeFiles(m_root / "d/big", files, links));
    if (!ends) {
      ASSERT_EQ(symlink("f0000000", (m_root / "d/big/zzz-never").c_str()), 0);
    }
    m_drives = std::make_unique<ScopedDrives>("C=" + (m_root / "c") + ";D=" + (m_root / "d"));
    // Inherited by the program: no close-on-exec.
    m_traceFd = open((m_root / "trace").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(m_traceFd, 0);
    ASSERT_EQ(setenv("KBT_TRACE_FD", std::to_string(m_traceFd).c_str(), 1), 0);
    {
      const ScopedSlowFileSystem slow(
          {.slowStatNamed = "zzz", .slowStatUs = kForeverUs, .blockedReaddirNamed = "", .slowStatWhile = ""});
      ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(m_root)));
    }
    unsetenv("KBT_TRACE_FD");
    ASSERT_TRUE(WaitForView(kTitle, 2));
    ClickEntry(2);
    ASSERT_TRUE(WaitForView("D:\\", 2));
    // D:\'s own line, which may come a frame after its rows.
    ASSERT_TRUE(WaitUntil([&] { return Built().size() == 1; }));
    m_viewChanged = std::chrono::steady_clock::now();
  }
  void TearDown() override {
    if (m_stopped) ContinueProgram();
    ExplorerFixture::TearDown();
    if (m_traceFd >= 0) close(m_traceFd);
  }

  // The times of the "folder-built" lines of the trace so far.
  std::vector<long long> Built() const {
    std::vector<long long> times;
    std::ifstream trace(m_root / "trace");
    std::string kbt, event;
    long long ns = 0;
    while (trace >> kbt >> event >> ns)
      if (event == "folder-built") times.push_back(ns);
    return times;
  }

  // A click on entry n as a person makes it after a view change.
  void ClickAfterViewChange(int n) {
    std::this_thread::sleep_until(m_viewChanged + kDoubleClickTime + 100ms);
    ClickEntry(n);
    m_viewChanged = std::chrono::steady_clock::now();
  }

  // Waits for the big folder's caption and a screenful of rows; the
  // monotonic time right after the capture that showed them.
  ::testing::AssertionResult WaitForFirstScreenful(long long* seen) {
    Image image;
    const bool shown = WaitUntil(
        [&] {
          if (m_x->NetWmName(m_window) != "D:\\big" || !Capture(&image)) return false;
          *seen = MonotonicNs();
          return static_cast<int>(RowsWithInk(image).size()) >= kScreenful;
        },
        30s);
    if (!shown) return ::testing::AssertionFailure() << "no screenful of rows in D:\\big";
    m_viewSeen = std::chrono::steady_clock::now();
    m_image = image;
    return ::testing::AssertionSuccess();
  }

  // From now on the test hears of every frame the program marks shown (its
  // presenter appends to the window's _KBT_FRAME_SHOWN property when a view
  // change has shown); ShownMarkCame takes them.
  void WatchShownMarks() {
    m_shownAtom = m_x->AtomOf("_KBT_FRAME_SHOWN");
    XSelectInput(m_x->display(), m_window, PropertyChangeMask);
    XSync(m_x->display(), False);
  }
  // Whether a shown mark came since the last call.
  bool ShownMarkCame() {
    bool came = false;
    XEvent event;
    XSync(m_x->display(), False);
    while (XCheckTypedWindowEvent(m_x->display(), m_window, PropertyNotify, &event))
      if (!event.xproperty.send_event && event.xproperty.atom == m_shownAtom) came = true;
    return came;
  }

  // Stops every thread of the program (SIGSTOP) and waits until each is
  // stopped; false if one never is.
  bool StopProgram() {
    const pid_t pid = m_program->pid();
    if (kill(pid, SIGSTOP) != 0) return false;
    m_stopped = true;
    return WaitUntil([&] {
      std::error_code error;
      bool all = true;
      for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command's name in parentheses.
        const std::size_t close = line.rfind(')');
        all = all && close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
      }
      return all && !error;
    });
  }
  bool ContinueProgram() {
    m_stopped = false;
    return kill(m_program->pid(), SIGCONT) == 0;
  }

  TempDir m_root;
  std::unique_ptr<ScopedDrives> m_drives;
  Atom m_shownAtom = 0;
  bool m_stopped = false;
  int m_traceFd = -1;
  std::chrono::steady_clock::time_point m_viewChanged;
};

TEST_F(BigFolderE2eTest, TheFirstRowsOfAHundredThousandShowBeforeTheLastIsIn) {
  ASSERT_NO_FATAL_FAILURE(StartWith(100000));
  const std::size_t builtBefore = Built().size();  // the views so far
  ClickAfterViewChange(2);
  long long seen = 0;
  ASSERT_TRUE(WaitForFirstScreenful(&seen));
  Shot("big-01-first-screenful");
  EXPECT_EQ(Built().size(), builtBefore) << "the view was built";
  ExpectCleanClose("big-02");
}

// The close comes as soon as the caption has changed.
TEST_F(BigFolderE2eTest, ACloseWhileTheViewBuildsEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartWith(100000));
  const std::size_t builtBefore = Built().size();
  ClickAfterViewChange(2);
  ASSERT_TRUE(m_x->WaitForName(m_window, "D:\\big", 30s));
  ExpectCleanClose("big-close");
  EXPECT_EQ(Built().size(), builtBefore) << "the close came after the last entry";
}

// ".." while the view builds: the parent's view, and nothing more of the big
// folder. Once the folder's first screenful has shown and its frame is marked
// shown, the program is stopped: its view is still building when a person's
// next click comes, the double-click time later, however busy the machine
// is; the program goes on with the click queued, which its next frame reads.
TEST_F(BigFolderE2eTest, DotDotWhileTheViewBuildsLeavesTheRestUnread) {
  ASSERT_NO_FATAL_FAILURE(StartWith(400000, true));
  const std::size_t builtBefore = Built().size();
  ASSERT_NO_FATAL_FAILURE(WatchShownMarks());
  // D:\'s mark went with its frame, long before.
  std::this_thread::sleep_until(m_viewChanged + kDoubleClickTime + 100ms);
  ShownMarkCame();
  ClickAfterViewChange(2);
  long long seen = 0;
  ASSERT_TRUE(WaitForFirstScreenful(&seen));
  ASSERT_TRUE(WaitUntil([&] { return ShownMarkCame(); }, 30s)) << "the big folder's frame was never marked shown";
  ASSERT_TRUE(StopProgram());
  ASSERT_EQ(Built().size(), builtBefore) << "the view was built before the program was stopped";
  ClickAfterViewChange(1);
  ASSERT_TRUE(ContinueProgram());
  ASSERT_TRUE(WaitForView("D:\\", 2));
  Shot("big-dotdot-01-parent");
  // The parent's view is built in one go: one line for it, none for big.
  std::vector<long long> built;
  ASSERT_TRUE(WaitUntil([&] { return (built = Built()).size() > builtBefore; }, 30s));
  EXPECT_EQ(built.size(), builtBefore + 1) << "the big folder's view was finished";
  ExpectCleanClose("big-dotdot-02");
}

// The scroll bar's thumb dragged from the top of the track to its bottom
// crosses a million entries, the list following the pointer on the way, and
// ends with the last entry in view and nothing below it.
TEST_F(BigFolderE2eTest, DraggingTheThumbReachesTheLastOfAMillion) {
  constexpr int kFiles = 1000000;
  ASSERT_NO_FATAL_FAILURE(StartWith(kFiles, false, true));
  const std::size_t builtBefore = Built().size();
  ClickAfterViewChange(2);
  long long seen = 0;
  ASSERT_TRUE(WaitForFirstScreenful(&seen));
  ASSERT_TRUE(WaitUntil([&] { return Built().size() > builtBefore; }, 120s)) << "the view never ends building";
  const Image home = m_image;

  // The last entry, ".." and the million after it, ends 17 * (n + 1) - 3
  // pixels down the list; the list stops at the first multiple of 51 that
  // brings that row into the window.
  constexpr int kLast = kFiles + 1;
  constexpr int kMaxScroll = (kPitch * kLast + 14 - 599 + 50) / 51 * 51;
  std::this_thread::sleep_until(m_viewSeen + kDoubleClickTime + 100ms);
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 794, 25));
  ASSERT_TRUE(m_x->Press(1));
  bool followed = false;
  for (int y = 45; y < 600; y += 10) {
    ASSERT_TRUE(m_x->MovePointerIn(m_window, 794, y));
    std::this_thread::sleep_for(15ms);
    Image now;
    if (y == 305) {
      followed = WaitUntil([&] { return Capture(&now) && RegionDiffers(home, now, 0, 17, 430, 600); });
      Shot("big-drag-01-halfway");
    }
  }
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 794, 599));
  ASSERT_TRUE(m_x->Release(1));
  Park();
  EXPECT_TRUE(followed) << "the list did not follow the thumb";
  Image image;
  EXPECT_TRUE(WaitUntil([&] {
    return Capture(&image) && IconOf(image, kLast, -kMaxScroll) == Icon::kFile &&
           !RowHasInk(image, kLast + 1, -kMaxScroll);
  })) << "the last entry is not at the bottom";
  m_image = image;
  Shot("big-drag-02-the-last-entry");
  EXPECT_FALSE(RegionHasInk(image, 0, EntryTop(kLast, -kMaxScroll) + 16, 430, 600)) << "rows below the last";
  ExpectCleanClose("big-drag-03");
}

}  // namespace
