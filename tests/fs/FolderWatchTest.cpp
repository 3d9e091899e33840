/*
 * Runs a folder watch on a real temporary folder mapped to drive F:, changes that folder with
 * plain file calls and compares what the watch hands over. A test starts the watch and waits for
 * it to leave its starting state, so that the changes made next fall within the watch. It then
 * polls for batches, merges them and turns them into one line of text, which compares kind, name
 * and order at once.
 */
#include "fs/FolderWatch.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using brask::CFolderWatch;
using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;
using tavrel::test::WaitUntil;
using Kind = CFolderWatch::Change::Kind;

// A drive F: on a fixture folder whose watched/ holds a and d/.
class FolderWatchTest : public ::testing::Test {
 protected:
  FolderWatchTest() : m_drives("F=" + m_dir.path()) {
    m_dir.MakeDir("watched");
    m_dir.WriteFile("watched/a");
    m_dir.MakeDir("watched/d");
  }

  std::string In(const std::string& name) const { return m_dir / ("watched/" + name); }

  void StartWatching() {
    ASSERT_TRUE(m_watch.Start("F:\\watched"));
    ASSERT_TRUE(WaitUntil([&] { return m_watch.GetState() != CFolderWatch::State::kStarting; }));
    ASSERT_EQ(m_watch.GetState(), CFolderWatch::State::kWatching);
  }

  // Takes batches until one of them asks for a new listing or says the folder is
  // gone, or the changes gathered end with an addition of `mark`.
  CFolderWatch::Batch TakeUntil(const std::string& mark) {
    // `mark` has to be the last change a test makes: with another after it in the same batch,
    // back() is no longer the mark and the wait runs on until it fails.
    CFolderWatch::Batch all;
    EXPECT_TRUE(WaitUntil([&] {
      CFolderWatch::Batch batch;
      if (!m_watch.Take(batch)) return false;
      all.relist |= batch.relist;
      all.gone |= batch.gone;
      for (auto& change : batch.changes) all.changes.push_back(change);
      return all.relist || all.gone ||
             (!all.changes.empty() && all.changes.back().kind == Kind::Added && all.changes.back().name == mark);
    }));
    return all;
  }

  // The drive needs the folder's path, so the folder is built first; in reverse, the watch is
  // destroyed before either.
  TempDir m_dir;
  ScopedDrives m_drives;
  CFolderWatch m_watch;
};

// Added is +, Removed is -, another kind is ~, and a slash marks a folder: a new folder e reads
// "+e/ ".
std::string Describe(const CFolderWatch::Batch& batch) {
  std::string text = batch.relist ? "relist " : "";
  if (batch.gone) text += "gone ";
  for (const auto& change : batch.changes) {
    text += change.kind == Kind::Added ? "+" : change.kind == Kind::Removed ? "-" : "~";
    text += change.name + (change.folder ? "/ " : " ");
  }
  return text;
}

TEST_F(FolderWatchTest, ChangesComeInTheOrderTheyHappened) {
  std::atomic<int> wakes{0};
  m_watch.SetWake([&] { wakes.fetch_add(1); });
  StartWatching();
  m_dir.WriteFile("watched/new");
  rename(In("a").c_str(), In("b").c_str());
  m_dir.MakeDir("watched/e");
  rmdir(In("d").c_str());
  unlink(In("new").c_str());
  m_dir.WriteFile("watched/a\\b");
  m_dir.WriteFile("watched/end");
  // The rename arrives as a removal and an addition, and the removed folder d carries no slash.
  // The literal is split after \x9C because the b would be read as one more hex digit.
  EXPECT_EQ(Describe(TakeUntil("end")),
            "+new -a +b +e/ -d -new +a\xEF\x81\x9C"
            "b +end ");
  // Whatever was taken had been announced.
  EXPECT_GT(wakes.load(), 0);
  // The wake callback refers to the local counter and m_watch outlives this body, so the watch
  // stops first.
  m_watch.Stop();
}

TEST_F(FolderWatchTest, WhatCannotBeFollowedByNameAsksForANewListing) {
  const struct {
    const char* what;
    std::size_t files;
    const char* name;
  } cases[] = {
      {"a burst beyond the bound", CFolderWatch::kBurstBound + 1, "f"},
      {"a name that is not UTF-8", 1, "bad\xFF"},
  };
  for (const auto& c : cases) {
    FolderWatchTest::StartWatching();
    // The wait is on Pending, which passes the bound even for the single bad name; a Take before
    // that could carry off changes by name without the relist.
    for (std::size_t i = 0; i < c.files; ++i) ASSERT_TRUE(m_dir.WriteFile("watched/" + (c.name + std::to_string(i))));
    // Whatever the worker handed on so far is dropped then.
    EXPECT_TRUE(WaitUntil([&] { return m_watch.Pending() > CFolderWatch::kBurstBound; })) << c.what;
    CFolderWatch::Batch batch;
    EXPECT_TRUE(m_watch.Take(batch));
    EXPECT_TRUE(batch.relist) << c.what;
    EXPECT_TRUE(batch.changes.empty()) << c.what;
    // Changes after that come by name again.
    m_dir.WriteFile(std::string("watched/after-") + c.name[0]);
    const CFolderWatch::Batch after = TakeUntil(std::string("after-") + c.name[0]);
    EXPECT_FALSE(after.relist) << c.what;
    m_watch.Stop();
  }
}

TEST_F(FolderWatchTest, TheFolderGoneEndsTheWatch) {
  StartWatching();
  // rmdir removes only an empty folder, so a and d go first. No file is called "never", so the
  // wait is left to end through gone.
  unlink(In("a").c_str());
  rmdir(In("d").c_str());
  rmdir(In("").c_str());
  const CFolderWatch::Batch batch = TakeUntil("never");
  EXPECT_TRUE(batch.gone) << Describe(batch);
  EXPECT_TRUE(WaitUntil([&] { return m_watch.GetState() == CFolderWatch::State::kEnded; }));
}

TEST_F(FolderWatchTest, AFolderThatCannotBeWatchedIsNoFailureOfTheView) {
  // Start succeeds even for a missing folder; the failure shows later, in the state and the error.
  ASSERT_TRUE(m_watch.Start("F:\\missing"));
  ASSERT_TRUE(WaitUntil([&] { return m_watch.GetState() != CFolderWatch::State::kStarting; }));
  EXPECT_EQ(m_watch.GetState(), CFolderWatch::State::kFailed);
  EXPECT_EQ(m_watch.GetError(), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
  CFolderWatch::Batch batch;
  EXPECT_FALSE(m_watch.Take(batch));
  m_watch.Stop();
  EXPECT_EQ(m_watch.GetState(), CFolderWatch::State::kIdle);
}

TEST_F(FolderWatchTest, StopEndsAWaitingWorkerAndAStartFollowsAnotherFolder) {
  StartWatching();
  m_dir.MakeDir("other");
  ASSERT_TRUE(m_watch.Start("F:\\other"));  // stops the first worker while it waits
  ASSERT_TRUE(WaitUntil([&] { return m_watch.GetState() == CFolderWatch::State::kWatching; }));
  // Written before "seen", so a watch still following the first folder would show it in the text.
  m_dir.WriteFile("watched/unseen");
  m_dir.WriteFile("other/seen");
  EXPECT_EQ(Describe(TakeUntil("seen")), "+seen ");
  m_watch.Stop();
  EXPECT_EQ(m_watch.GetState(), CFolderWatch::State::kIdle);
}

}  // namespace
