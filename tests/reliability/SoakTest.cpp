// Many changes of view in one explorer screen without a window: the drive
// list, folders and ".." back, each followed by a frame. Memory must not
// grow: the resident size at the end is within 5% of the size after the
// first cycle, and in the address-sanitizer build nothing is leaked (the
// leak check at the end of the process fails the test).
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MyFrame.h"
#include "fs/FolderSearch.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

// The resident size of this process in KiB, from /proc/self/statm, taken once the searches a view change cancelled have
// ended, and with the allocator's free pages handed back: what is left is memory in use, not the stacks and arenas of
// threads that happened to overlap on a busy machine.
long ResidentKiB() {
  EXPECT_TRUE(tavrel::test::WaitUntil([] { return brask::CFolderSearch::RunningWorkers() == 0; }))
      << "a cancelled search never ended";
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One cycle through every view: each click, by the text of the entry it hits,
// and the title of the view it leads to ("" is the drive list).
const struct Step {
  const char* entry;
  const char* title;
} kCycle[] = {
    {"C:\\", "C:\\"},         {"C:\\a", "C:\\a"}, {"..", "C:\\"}, {"C:\\b", "C:\\b"},
    {"C:\\b\\c", "C:\\b\\c"}, {"..", "C:\\b\\"},  // the parent keeps its separator
    {"..", "C:\\"},           {"..", ""},
};
constexpr int kCycleLength = sizeof kCycle / sizeof kCycle[0];

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_c.MakeDir("a"));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(m_c.WriteFile("a/file " + std::to_string(i) + ".txt"));
    ASSERT_TRUE(m_c.MakeDir("b"));
    ASSERT_TRUE(m_c.MakeDir("b/c"));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(m_c.MakeDir("b/c/folder " + std::to_string(i)));
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(m_c.WriteFile("b/\xE6\x97\xA5\xE6\x9C\xAC " + std::to_string(i)));
    m_drives = std::make_unique<ScopedDrives>("C=" + m_c.path());
  }

  // Clicks the entry whose text is `text`, in the list as it is placed now.
  bool Click(CMyFrame& frame, const char* text) {
    const int top = static_cast<int>(frame.GetFileList().GetPos().y);
    int n = 1;
    for (const CFileItem& item : frame.GetFileList().GetItems()) {
      if (std::string(item.GetText()) == text) {
        frame.OnClick(40, top + 17 * n + 7);
        return true;
      }
      ++n;
    }
    return false;
  }

  TempDir m_c;
  std::unique_ptr<ScopedDrives> m_drives;
};

TEST_F(Soak, TenThousandChangesOfViewKeepMemoryFlat) {
  const char* setting = std::getenv("TAVREL_SOAK_CHANGES");
  const int changes = setting && *setting ? std::atoi(setting) : 10000;
  ASSERT_GE(changes, kCycleLength);

  const auto start = std::chrono::steady_clock::now();
  long afterFirstCycle = 0, atEnd = 0;
  {
    CMyFrame frame;
    ASSERT_TRUE(frame.InitOffscreen(800, 600));
    for (int i = 0; i < changes; ++i) {
      const Step& step = kCycle[i % kCycleLength];
      ASSERT_TRUE(Click(frame, step.entry)) << "change " << i << ": no entry " << step.entry;
      ASSERT_EQ(std::string(frame.GetTitleText().GetText()), step.title) << "change " << i;
      // The view's search runs on a thread of its own: frames until it is built.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      do ASSERT_TRUE(frame.RunFrame());
      while (frame.IsBuilding() && std::chrono::steady_clock::now() < deadline);
      ASSERT_FALSE(frame.IsBuilding()) << "change " << i << ": the view is never built";
      if (i == kCycleLength - 1) afterFirstCycle = ResidentKiB();
    }
    // Both figures are taken in the drive list with the screen alive (unless
    // the count ends inside a cycle).
    atEnd = ResidentKiB();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d changes of view in %.1f s; resident %ld KiB after the first cycle, %ld KiB at the end (%+.2f%%)\n",
              changes, seconds, afterFirstCycle, atEnd, 100.0 * (atEnd - afterFirstCycle) / afterFirstCycle);
  RecordProperty("resident_after_first_cycle_kib", std::to_string(afterFirstCycle));
  RecordProperty("resident_at_end_kib", std::to_string(atEnd));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators keep freed blocks in quarantine or history,
  // so the resident size says nothing here. In the address build the leak
  // check at the end of the process (after static destructors; a check now
  // would take fontconfig's configuration, which it reaches through offsets
  // rather than pointers, for leaked) fails this test on any leak.
#else
  EXPECT_LE(atEnd, afterFirstCycle + afterFirstCycle / 20) << "resident memory grew by more than 5%";
#endif
}

}  // namespace
