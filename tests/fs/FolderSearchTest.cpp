#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/FolderSearch.h"
#include "fs/Listing.h"
#include "platform/win32.h"
#include "tests/support/FolderGate.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/SearchHold.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using brask::CFolderSearch;
using brask::FoundEntry;
using tavrel::test::FolderGate;
using tavrel::test::ScopedDrives;
using tavrel::test::SearchHold;
using tavrel::test::TempDir;
using tavrel::test::WaitUntil;
using Step = CFolderSearch::Step;

constexpr int kListFlags = brask::LIST_DIRECTORIES;

// Takes every entry of the open search, as the owner's frames would; the
// last Take's step is kEnded unless the search never ended.
std::vector<FoundEntry> TakeAll(CFolderSearch& search) {
  std::vector<FoundEntry> all;
  std::vector<FoundEntry> batch;
  WaitUntil([&] {
    for (;;) {
      const Step step = search.Take(batch);
      if (step == Step::kEnded) return true;
      if (step == Step::kNothingYet) return false;
      all.insert(all.end(), batch.begin(), batch.end());
    }
  });
  EXPECT_FALSE(search.IsOpen()) << "the search never ended";
  return all;
}

std::vector<std::string> Paths(const std::vector<FoundEntry>& entries) {
  std::vector<std::string> paths;
  for (const FoundEntry& entry : entries) paths.push_back(entry.path);
  return paths;
}

bool NoWorkerRuns() {
  return WaitUntil([] { return CFolderSearch::RunningWorkers() == 0; });
}

class FolderSearchTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(NoWorkerRuns()); }

  TempDir m_d;
  ScopedDrives m_drives{"D=" + m_d.path()};
};

// The entries, their order and their attribute words are the listing's,
// over many batches, each a folder where IsDirectory says so (a link to a
// folder is one); a folder that cannot be searched says why.
TEST_F(FolderSearchTest, ListsWhatTheListingListsInItsOrder) {
  ASSERT_TRUE(m_d.MakeDir("many"));
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(m_d.WriteFile("many/F" + std::to_string(i * 7 % 3000)));
  ASSERT_TRUE(m_d.MakeDir("many/sub"));
  ASSERT_EQ(symlink((m_d / "many/sub").c_str(), (m_d / "many/link").c_str()), 0);

  brask::CDirectoryListing listing;
  ASSERT_TRUE(listing.Open("D:\\many", kListFlags));
  std::vector<FoundEntry> expected;
  std::uint32_t attributes = 0;
  while (const char* path = listing.Next(&attributes)) expected.push_back({path, attributes});

  CFolderSearch search;
  search.Open("D:\\many", kListFlags);
  const std::vector<FoundEntry> found = TakeAll(search);
  ASSERT_EQ(Paths(found), Paths(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].attributes, expected[i].attributes) << found[i].path;
    EXPECT_EQ(found[i].folder, brask::CFile(found[i].path).IsDirectory()) << found[i].path;
  }
  EXPECT_EQ(search.GetError(), static_cast<DWORD>(ERROR_SUCCESS));

  const struct {
    const char* dir;
    DWORD error;
  } failures[] = {{"D:\\missing", ERROR_PATH_NOT_FOUND}, {"", ERROR_PATH_NOT_FOUND}, {"Q:\\", ERROR_PATH_NOT_FOUND}};
  for (const auto& failure : failures) {
    search.Open(failure.dir, kListFlags);
    EXPECT_TRUE(TakeAll(search).empty()) << failure.dir;
    EXPECT_EQ(search.GetError(), failure.error) << failure.dir;
  }
}

// An entry can be taken as soon as it is found, before the search goes on.
TEST_F(FolderSearchTest, EntriesComeAsTheyAreFound) {
  FolderGate gate("D:\\slow", {"a", "b"}, 1);
  CFolderSearch search(gate.Maker());
  search.Open("D:\\slow", kListFlags);
  ASSERT_TRUE(WaitUntil([&] { return gate.Held() == 1; }));
  std::vector<FoundEntry> batch;
  ASSERT_EQ(search.Take(batch), Step::kEntries);
  EXPECT_EQ(Paths(batch), (std::vector<std::string>{"D:\\slow\\a"}));
  EXPECT_EQ(search.Take(batch), Step::kNothingYet);
  EXPECT_EQ(search.Found(), 1u);
  gate.Release();
  EXPECT_EQ(Paths(TakeAll(search)), (std::vector<std::string>{"D:\\slow\\b"}));
}

// A source that never ends, counting the entries asked of it.
class EndlessSource final : public brask::CEntrySource {
 public:
  bool Open(const char*, int) override { return true; }
  const char* Next(std::uint32_t* attributes) override {
    *attributes = FILE_ATTRIBUTE_NORMAL;
    m_path = "D:\\endless\\f" + std::to_string(m_next++);
    return m_path.c_str();
  }

 private:
  std::size_t m_next = 0;
  std::string m_path;
};

// A worker that is ahead of its owner waits for room: it finds no more than
// the queue holds until the owner takes a batch.
TEST_F(FolderSearchTest, TheQueueBoundsWhatTheWorkerFindsAhead) {
  CFolderSearch search([] { return std::make_unique<EndlessSource>(); });
  search.Open("D:\\endless", kListFlags);
  constexpr std::size_t kHeld = (CFolderSearch::kQueueBatches + 1) * CFolderSearch::kBatchEntries;
  ASSERT_TRUE(WaitUntil([&] { return search.Found() >= kHeld; }));
  EXPECT_EQ(search.Found(), kHeld);
  std::vector<FoundEntry> batch;
  ASSERT_EQ(search.Take(batch), Step::kEntries);
  EXPECT_EQ(batch.size(), CFolderSearch::kBatchEntries);
  EXPECT_EQ(batch.front().path, "D:\\endless\\f0");
  ASSERT_TRUE(WaitUntil([&] { return search.Found() >= kHeld + CFolderSearch::kBatchEntries; }));
  EXPECT_EQ(search.Found(), kHeld + CFolderSearch::kBatchEntries);
  search.Cancel();
  EXPECT_FALSE(search.IsOpen());
  EXPECT_EQ(search.Take(batch), Step::kEnded);
}

// A folder that does not answer: the cancel returns at once, the worker is
// left at the gate, and the same folder opened again meanwhile starts no
// other worker until that one has ended; other folders are searched as
// ever.
TEST_F(FolderSearchTest, ACancelNeverWaitsAndAStuckFolderHoldsOneWorker) {
  ASSERT_TRUE(m_d.WriteFile("here"));
  FolderGate gate("D:\\stuck", {"x", "y"});
  CFolderSearch search(gate.Maker());
  search.Open("D:\\stuck", kListFlags);
  ASSERT_TRUE(WaitUntil([&] { return gate.Held() == 1; }));
  std::vector<FoundEntry> batch;
  EXPECT_EQ(search.Take(batch), Step::kNothingYet);
  search.Cancel();
  EXPECT_EQ(CFolderSearch::RunningWorkers(), 1u);

  for (int again = 0; again < 3; ++again) {
    search.Open("D:\\stuck", kListFlags);
    EXPECT_EQ(search.Take(batch), Step::kNothingYet);
    search.Cancel();
  }
  CFolderSearch other(gate.Maker());
  other.Open("D:\\", kListFlags);
  EXPECT_EQ(Paths(TakeAll(other)), (std::vector<std::string>{"D:\\here"}));
  search.Open("D:\\stuck", kListFlags);
  EXPECT_EQ(search.Take(batch), Step::kNothingYet);
  EXPECT_EQ(gate.Opens(), 1);
  EXPECT_TRUE(WaitUntil([] { return CFolderSearch::RunningWorkers() == 1; })) << "the other folder's worker ends";

  gate.Release();
  EXPECT_EQ(Paths(TakeAll(search)), (std::vector<std::string>{"D:\\stuck\\x", "D:\\stuck\\y"}));
  EXPECT_EQ(gate.Opens(), 2);
}

// While the system's search reads a whole folder before its first entry,
// the search tells how many names it has read so far. The search is held at
// its second check for a cancel, a few thousand names in.
TEST_F(FolderSearchTest, TellsHowFarTheSystemsSearchHasRead) {
  ASSERT_TRUE(m_d.MakeDir("big"));
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(m_d.WriteFile("big/f" + std::to_string(i)));
  SearchHold hold;
  CFolderSearch search;
  search.Open("D:\\big", kListFlags);
  ASSERT_TRUE(hold.WaitUntilHeld());
  std::vector<FoundEntry> batch;
  EXPECT_EQ(search.Take(batch), Step::kNothingYet);
  EXPECT_GT(search.Found(), 0u);
  EXPECT_LT(search.Found(), 10000u);
  hold.Release();
  EXPECT_EQ(TakeAll(search).size(), 10000u);
}

}  // namespace
