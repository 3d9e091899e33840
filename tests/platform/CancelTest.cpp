#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Cancel.h"
#include "platform/NameOrder.h"
#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

// Enough names for several checks while the folder is read and while it is
// sorted; names that share starts of various lengths and differ in case, so
// that the sort goes several levels deep.
constexpr int kNames = 20000;

std::string NameOf(int i) {
  const int scrambled = (i * 7919) % kNames;
  std::string name = (i % 3 == 0 ? "Report-" : i % 3 == 1 ? "report-" : "r") + std::to_string(scrambled);
  if (i % 5 == 0) name += ".txt";
  return name;
}

class BigFolder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    for (int i = 0; i < kNames; ++i) {
      const int fd = open((*s_dir / NameOf(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void TearDown() override { g_tavrelCancelCheckHook = nullptr; }

  static TempDir* s_dir;
  ScopedDrives m_drives{"T=" + s_dir->path()};
};
TempDir* BigFolder::s_dir = nullptr;

// What a search thread saw: its first search (maybe cancelled) and a second
// one made right after on the same thread.
struct SearchRun {
  DWORD firstError = ERROR_SUCCESS;  // ERROR_SUCCESS when the first search delivered its names
  std::vector<std::string> first;
  std::vector<std::string> second;
};

std::vector<std::string> SearchAll(DWORD* error) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  const HANDLE find = FindFirstFileA("T:\\*", &data);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  *error = ERROR_SUCCESS;
  do names.push_back(data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

DWORD WINAPI RunSearches(LPVOID parameter) {
  auto* run = static_cast<SearchRun*>(parameter);
  run->first = SearchAll(&run->firstError);
  DWORD secondError = ERROR_SUCCESS;
  run->second = SearchAll(&secondError);
  return secondError;
}

// The search thread stops at its `stopAt`-th check until the test has let it
// go; the checks are counted.
std::mutex g_lock;
std::condition_variable g_changed;
int g_checks = 0;
int g_stopAt = 0;
bool g_stopped = false;
bool g_released = false;

void CountAndStop() {
  std::unique_lock<std::mutex> lock(g_lock);
  if (++g_checks != g_stopAt) return;
  g_stopped = true;
  g_changed.notify_all();
  g_changed.wait(lock, [] { return g_released; });
}

void ResetChecks(int stopAt) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_checks = 0;
  g_stopAt = stopAt;
  g_stopped = g_released = false;
}

int Checks() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_checks;
}

// Runs RunSearches on a thread of its own; the first search is cancelled at
// its `cancelAt`-th check (0: never). Answers what the thread saw and, in
// `cancelled`, what CancelSynchronousIo answered (TRUE or the error).
SearchRun SearchOnThread(int cancelAt, DWORD* cancelled = nullptr) {
  ResetChecks(cancelAt);
  g_tavrelCancelCheckHook = &CountAndStop;
  SearchRun run;
  const HANDLE thread = CreateThread(nullptr, 0, &RunSearches, &run, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  if (cancelAt != 0) {
    {
      std::unique_lock<std::mutex> lock(g_lock);
      g_changed.wait(lock, [] { return g_stopped; });
    }
    const BOOL answer = CancelSynchronousIo(thread);
    *cancelled = answer ? TRUE : GetLastError();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_released = true;
      g_stopAt = 0;  // the second search runs through
      g_changed.notify_all();
    }
  }
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD secondError = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &secondError));
  EXPECT_EQ(secondError, static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(thread);
  return run;
}

// The order the search must deliver: the name list's own, sorted in one go.
std::vector<std::string> ExpectedOrder() {
  TavrelNameList list;
  list.Add(".", 0);
  list.Add("..", 0);
  for (int i = 0; i < kNames; ++i) list.Add(NameOf(i), 0);
  list.Sort();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) names.push_back(list.Name(i));
  return names;
}

// Uncancelled, a search on a thread that could be cancelled delivers the
// whole folder in order (its sort goes in pieces and merges them), checking
// both while reading and while sorting.
TEST_F(BigFolder, UncancelledSearchDeliversEverythingInOrder) {
  const SearchRun run = SearchOnThread(0);
  EXPECT_EQ(run.firstError, static_cast<DWORD>(ERROR_SUCCESS));
  const std::vector<std::string> expected = ExpectedOrder();
  EXPECT_TRUE(run.first == expected);
  EXPECT_TRUE(run.second == expected);
  // Two searches, each with checks for the reading (kNames / 4096 of them) and more for the sort.
  EXPECT_GT(Checks(), 2 * (kNames / 4096) + 4);
}

// Cancelled at any of its checks, early in the reading, in the sort or at the
// very last one, the search fails with ERROR_OPERATION_ABORTED and goes no
// further; the thread's next search is not affected.
TEST_F(BigFolder, CancelledSearchFailsAndStopsAtOnce) {
  SearchOnThread(0);
  const int checksPerSearch = Checks() / 2;
  ASSERT_GT(checksPerSearch, kNames / 4096);
  const std::vector<std::string> expected = ExpectedOrder();
  for (const int cancelAt : {1, kNames / 4096, kNames / 4096 + 1, checksPerSearch}) {
    DWORD cancelled = 0;
    const SearchRun run = SearchOnThread(cancelAt, &cancelled);
    EXPECT_EQ(cancelled, static_cast<DWORD>(TRUE)) << cancelAt;
    EXPECT_EQ(run.firstError, static_cast<DWORD>(ERROR_OPERATION_ABORTED)) << cancelAt;
    EXPECT_TRUE(run.first.empty()) << cancelAt;
    EXPECT_EQ(Checks(), cancelAt + checksPerSearch) << cancelAt;
    EXPECT_TRUE(run.second == expected) << cancelAt;
  }
}

DWORD WINAPI WaitForRelease(LPVOID) {
  std::unique_lock<std::mutex> lock(g_lock);
  g_stopped = true;
  g_changed.notify_all();
  g_changed.wait(lock, [] { return g_released; });
  return 0;
}

// With no cancellable call in progress (a thread that waits, one that has
// ended), the answer is ERROR_NOT_FOUND; for no thread at all, ERROR_INVALID_HANDLE.
TEST(CancelSynchronousIo, NothingToCancel) {
  ResetChecks(0);
  const HANDLE thread = CreateThread(nullptr, 0, &WaitForRelease, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  {
    std::unique_lock<std::mutex> lock(g_lock);
    g_changed.wait(lock, [] { return g_stopped; });
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CancelSynchronousIo(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_released = true;
    g_changed.notify_all();
  }
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CancelSynchronousIo(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  CloseHandle(thread);

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CancelSynchronousIo(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
