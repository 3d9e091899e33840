/*
 * Changes a real folder with Linux calls and checks what the Windows change calls report of it
 * through drive W:. The record tests open the folder first, change it and only then read, so the
 * changes have to wait on the handle until a read fetches them. ReadDirectoryChangesW delivers
 * records, which Parse turns into comparable values, while a handle from
 * FindFirstChangeNotificationA is only signalled and has to be re-armed by
 * FindNextChangeNotification. A read with nothing queued blocks, so ReadUntilEndMark plants a file
 * of its own and stops at its record. The later tests cover overflow, a vanished folder,
 * interrupted reads and calls that must fail.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

// Creating, deleting and renaming of files and folders; with this filter a touch of an existing
// file gives no record.
constexpr DWORD kNames = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD kAll = kNames | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

struct Record {
  DWORD action;
  std::u16string name;
  bool operator==(const Record& other) const { return action == other.action && name == other.name; }
};

// GoogleTest prints failed comparisons through this. Units outside printable ASCII come out as
// escapes, so that U+F05C or a lone surrogate such as DCFF can be told apart in the message.
std::ostream& operator<<(std::ostream& out, const Record& record) {
  out << "{" << record.action << ", \"";
  for (const char16_t unit : record.name) {
    if (unit >= 0x20 && unit < 0x7F) {
      out << static_cast<char>(unit);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(unit));
      out << hex;
    }
  }
  return out << "\"}";
}

// Walks the chain of records that a read leaves in the buffer. NextEntryOffset counts from the
// current record, not from the start of the buffer, and is 0 in the last one. FileNameLength is in
// bytes and the name has no terminator: a length of 6 means 3 units. When bytes is 0, as after an
// overflow, the result is empty and the buffer is not looked at.
std::vector<Record> Parse(const char* buffer, DWORD bytes) {
  std::vector<Record> records;
  for (DWORD at = 0; bytes > 0;) {
    const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
    records.push_back({info->Action, std::u16string(info->FileName, info->FileNameLength / sizeof(WCHAR))});
    if (info->NextEntryOffset == 0) break;
    at += info->NextEntryOffset;
  }
  return records;
}

// A drive W: on a fixture folder, watched/ inside it the folder under watch
// (holding a, b, d/), other/x beside it.
struct WatchedFolder {
  // The folder is filled before a test opens a handle on it, so these files give no records.
  WatchedFolder() : m_drives("W=" + m_dir.path()) {
    m_dir.MakeDir("watched");
    m_dir.MakeDir("other");
    m_dir.WriteFile("watched/a", "a");
    m_dir.WriteFile("watched/b", "b");
    m_dir.MakeDir("watched/d");
    m_dir.WriteFile("other/x");
  }

  std::string In(const std::string& name) const { return m_dir / ("watched/" + name); }

  // The caller closes the handle. Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileA refuses the
  // folder with ERROR_INVALID_PARAMETER.
  HANDLE OpenWatched() const {
    return CreateFileA("W:\\watched", FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }

  // Creates a new end mark and reads records until it comes; the records before it.
  std::vector<Record> ReadUntilEndMark(HANDLE folder, DWORD filter) {
    // The number makes the file new at each call. Writing to a mark left by an earlier call would
    // add no name, and the loop below would wait for a record that never comes. For the same
    // reason the filter must include FILE_NOTIFY_CHANGE_FILE_NAME.
    const std::string name = "zz-end-mark-" + std::to_string(++m_marks);
    // Copying unit by unit is enough, since the name is plain ASCII.
    const std::u16string mark(name.begin(), name.end());
    EXPECT_TRUE(m_dir.WriteFile("watched/" + name));
    std::vector<Record> records;
    alignas(DWORD) char buffer[4096];
    for (;;) {
      DWORD bytes = 0;
      // With neither an OVERLAPPED nor a completion routine the call is synchronous and blocks
      // until there is something to report.
      if (!ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, filter, &bytes, nullptr, nullptr)) {
        ADD_FAILURE() << "error " << GetLastError();
        return records;
      }
      for (const Record& record : Parse(buffer, bytes)) {
        // Records behind the mark in the same buffer are dropped.
        if (record.action == FILE_ACTION_ADDED && record.name == mark) return records;
        records.push_back(record);
      }
    }
  }

  // Must stay declared before m_drives, whose initializer uses its path. Destruction runs the
  // other way, so the drive goes before the folder does.
  TempDir m_dir;
  ScopedDrives m_drives;
  int m_marks = 0;
};

class ChangeNotifyTest : public ::testing::Test, public WatchedFolder {};

TEST_F(ChangeNotifyTest, EachChangeComesAsItsRecords) {
  const struct {
    const char* what;
    DWORD filter;
    std::function<void(WatchedFolder&)> change;
    // In the order of the changes, with names as UTF-16. A backslash becomes U+F05C, and a real
    // U+F05C gets U+F05D in front to keep the two apart. A byte that is not valid UTF-8 becomes
    // 0xDC00 plus the byte, so FF gives DCFF. U+1F600 takes two units.
    std::vector<Record> expected;
  } cases[] = {
      {"touch a new file", kAll, [](auto& t) { t.m_dir.WriteFile("watched/new"); }, {{FILE_ACTION_ADDED, u"new"}}},
      {"touch an old file",
       kAll,
       [](auto& t) { utimensat(AT_FDCWD, t.In("a").c_str(), nullptr, 0); },
       {{FILE_ACTION_MODIFIED, u"a"}}},
      {"rm", kAll, [](auto& t) { unlink(t.In("a").c_str()); }, {{FILE_ACTION_REMOVED, u"a"}}},
      {"mv a c",
       kAll,
       [](auto& t) { rename(t.In("a").c_str(), t.In("c").c_str()); },
       {{FILE_ACTION_RENAMED_OLD_NAME, u"a"}, {FILE_ACTION_RENAMED_NEW_NAME, u"c"}}},
      {"mv a b, over b",
       kAll,
       [](auto& t) { rename(t.In("a").c_str(), t.In("b").c_str()); },
       {{FILE_ACTION_RENAMED_OLD_NAME, u"a"}, {FILE_ACTION_RENAMED_NEW_NAME, u"b"}}},
      {"mv out of the folder",
       kAll,
       [](auto& t) { rename(t.In("a").c_str(), (t.m_dir / "other/a").c_str()); },
       {{FILE_ACTION_REMOVED, u"a"}}},
      {"mv into the folder",
       kAll,
       [](auto& t) { rename((t.m_dir / "other/x").c_str(), t.In("x").c_str()); },
       {{FILE_ACTION_ADDED, u"x"}}},
      {"mkdir", kAll, [](auto& t) { t.m_dir.MakeDir("watched/e"); }, {{FILE_ACTION_ADDED, u"e"}}},
      {"rmdir", kAll, [](auto& t) { rmdir(t.In("d").c_str()); }, {{FILE_ACTION_REMOVED, u"d"}}},
      {"a backslash in the name",
       kAll,
       [](auto& t) { t.m_dir.WriteFile("watched/a\\b"); },
       {{FILE_ACTION_ADDED, u"a\uF05Cb"}}},
      {"U+F05C in the name",
       kAll,
       [](auto& t) { t.m_dir.WriteFile("watched/a\xEF\x81\x9C"); },
       {{FILE_ACTION_ADDED, u"a\uF05D\uF05C"}}},
      {"invalid UTF-8 in the name",
       kAll,
       [](auto& t) { t.m_dir.WriteFile("watched/bad\xFF\xC3"); },
       {{FILE_ACTION_ADDED, u"bad\xDCFF\xDCC3"}}},
      {"a name beyond the BMP",
       kAll,
       [](auto& t) { t.m_dir.WriteFile("watched/\xF0\x9F\x98\x80"); },
       {{FILE_ACTION_ADDED, u"\U0001F600"}}},
      {"files only: mkdir and rmdir unseen",
       FILE_NOTIFY_CHANGE_FILE_NAME,
       [](auto& t) {
         // Both folder changes come before the unlink, so a record for either would stand ahead of
         // the expected one.
         t.m_dir.MakeDir("watched/e");
         rmdir(t.In("d").c_str());
         unlink(t.In("a").c_str());
       },
       {{FILE_ACTION_REMOVED, u"a"}}},
      {"names only: a touch unseen",
       kNames,
       [](auto& t) {
         utimensat(AT_FDCWD, t.In("a").c_str(), nullptr, 0);
         unlink(t.In("b").c_str());
       },
       {{FILE_ACTION_REMOVED, u"b"}}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, since the changes use up a, b and d.
    WatchedFolder fixture;
    const HANDLE folder = fixture.OpenWatched();
    ASSERT_NE(folder, INVALID_HANDLE_VALUE) << c.what << ": " << GetLastError();
    // No read has run yet at this point. The expected records come only if the handle collects
    // changes from its opening on, and the filter, first given with the read below, picks among
    // those already collected.
    c.change(fixture);
    EXPECT_EQ(fixture.ReadUntilEndMark(folder, c.filter), c.expected) << c.what;
    EXPECT_TRUE(CloseHandle(folder));
  }
}

TEST_F(ChangeNotifyTest, RecordsThatDoNotFitWaitForTheNextCall) {
  const HANDLE folder = OpenWatched();
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  ASSERT_EQ(rename(In("a").c_str(), In("c").c_str()), 0);
  // Room for one record with a one-unit name.
  alignas(DWORD) char buffer[16];
  DWORD bytes = 0;
  // The fixed fields of a record take 12 bytes and the name "a" 2, so 14 of the 16 are used and
  // the second half of the rename has to stay behind.
  ASSERT_TRUE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr));
  EXPECT_EQ(Parse(buffer, bytes), (std::vector<Record>{{FILE_ACTION_RENAMED_OLD_NAME, u"a"}}));
  ASSERT_TRUE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr));
  EXPECT_EQ(Parse(buffer, bytes), (std::vector<Record>{{FILE_ACTION_RENAMED_NEW_NAME, u"c"}}));

  // A record that fits no buffer of this size is lost, as in an overflow.
  m_dir.WriteFile("watched/a-long-name");
  // The name before this one has 11 units, so its record needs 12 + 22 = 34 bytes. This one would
  // fit with 14, but it is lost as well: the read up to the end mark finds nothing.
  m_dir.WriteFile("watched/e");
  ASSERT_TRUE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr));
  // An overflow is not a failed call. It returns TRUE with no bytes, and only the last error tells
  // what happened.
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOTIFY_ENUM_DIR));
  EXPECT_EQ(ReadUntilEndMark(folder, kAll), std::vector<Record>{});
  CloseHandle(folder);
}

TEST_F(ChangeNotifyTest, AnOverflowAsksForANewListing) {
  long queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  // If the file cannot be read, queued stays 0 and the test is skipped. The upper limit keeps the
  // number of files to create bearable.
  if (queued <= 0 || queued > 200000) GTEST_SKIP() << "the queue's bound (" << queued << ") is not one to fill here";
  const HANDLE folder = OpenWatched();
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  // Creates one file more than the queue can hold, with no read in between: a bound of 16384 gives
  // 16385 files.
  for (long i = 0; i <= queued; ++i) ASSERT_TRUE(m_dir.WriteFile("watched/f" + std::to_string(i)));
  // The records before the overflow may come first; then the call that says so.
  alignas(DWORD) char buffer[64 * 1024];
  std::size_t records = 0;
  for (;;) {
    DWORD bytes = 0;
    ASSERT_TRUE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr));
    if (bytes == 0) break;
    records += Parse(buffer, bytes).size();
    // If the overflow went unreported, queued + 1 records would arrive and stop the loop here,
    // instead of leaving it to block in a read with nothing left to come.
    ASSERT_LE(records, static_cast<std::size_t>(queued));
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOTIFY_ENUM_DIR));
  // Changes after it come as before.
  EXPECT_EQ(ReadUntilEndMark(folder, kAll), std::vector<Record>{});
  m_dir.WriteFile("watched/later");
  EXPECT_EQ(ReadUntilEndMark(folder, kAll), (std::vector<Record>{{FILE_ACTION_ADDED, u"later"}}));
  CloseHandle(folder);
}

TEST_F(ChangeNotifyTest, TheFolderGoneEndsTheChanges) {
  const struct {
    const char* what;
    std::function<void(WatchedFolder&)> change;
    std::vector<Record> expected;
  } cases[] = {
      {"deleted",
       [](auto& t) {
         // The folder has to be emptied first, since rmdir refuses one with entries. The order
         // here is also the order of the expected records.
         unlink(t.In("a").c_str());
         unlink(t.In("b").c_str());
         rmdir(t.In("d").c_str());
         rmdir((t.m_dir / "watched").c_str());
       },
       {{FILE_ACTION_REMOVED, u"a"}, {FILE_ACTION_REMOVED, u"b"}, {FILE_ACTION_REMOVED, u"d"}}},
      {"moved away",
       [](auto& t) {
         unlink(t.In("a").c_str());
         // The folder still exists under its new path, yet the watch is expected to end just as
         // for a deletion.
         rename((t.m_dir / "watched").c_str(), (t.m_dir / "other/watched").c_str());
       },
       {{FILE_ACTION_REMOVED, u"a"}}},
  };
  for (const auto& c : cases) {
    WatchedFolder fixture;
    const HANDLE folder = fixture.OpenWatched();
    const HANDLE change = FindFirstChangeNotificationA("W:\\watched", FALSE, kNames);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    c.change(fixture);

    std::vector<Record> records;
    alignas(DWORD) char buffer[4096];
    DWORD bytes = 0;
    // The records queued before the end are delivered first; only then does the read fail and end
    // the loop.
    while (ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr)) {
      for (const Record& record : Parse(buffer, bytes)) records.push_back(record);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
    EXPECT_EQ(records, c.expected) << c.what;
    // The end is lasting: a further read fails too, rather than blocking.
    EXPECT_FALSE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr));

    // The time limit turns a missing signal into a failure instead of a hang.
    EXPECT_EQ(WaitForSingleObject(change, 10000), WAIT_OBJECT_0) << c.what;
    EXPECT_FALSE(FindNextChangeNotification(change)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
    // A handle whose watch has ended is still open and has to be closed.
    EXPECT_TRUE(FindCloseChangeNotification(change));
    EXPECT_TRUE(CloseHandle(folder));
  }
}

TEST_F(ChangeNotifyTest, AChangeSignalsTheHandleUntilTheNextCall) {
  const HANDLE change = FindFirstChangeNotificationA("W:\\watched", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  // Each change below is queued before the call that makes it returns.
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(change, 20), WAIT_TIMEOUT);
  m_dir.MakeDir("watched/e");  // not a file name
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
  m_dir.WriteFile("watched/new");
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
  // A successful wait does not reset the signal, so even an endless wait returns at once.
  EXPECT_EQ(WaitForSingleObject(change, INFINITE), WAIT_OBJECT_0);  // until FindNextChangeNotification
  ASSERT_TRUE(FindNextChangeNotification(change));
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
  // A change before the next FindNextChangeNotification signals again at once.
  unlink(In("new").c_str());
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
  m_dir.WriteFile("watched/newer");
  // "newer" was made while the handle was still signalled. It is not swallowed by this call but
  // signals the handle again, and it takes one more call to clear it.
  ASSERT_TRUE(FindNextChangeNotification(change));
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(FindNextChangeNotification(change));
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);

  // From another thread, while this one waits.
  ASSERT_TRUE(FindNextChangeNotification(change));
  const HANDLE writer = CreateThread(
      nullptr, 0,
      [](LPVOID dir) -> DWORD {
        // Gives the test's thread time to enter its wait. The outcome is the same if it gets there
        // late, since the signal stays.
        Sleep(30);
        static_cast<TempDir*>(dir)->WriteFile("watched/from-thread");
        return 0;
      },
      &m_dir, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(change, INFINITE), WAIT_OBJECT_0);
  // The writer uses m_dir, so it has to finish before the test ends and the fixture is destroyed.
  WaitForSingleObject(writer, INFINITE);
  CloseHandle(writer);

  EXPECT_TRUE(FindCloseChangeNotification(change));
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindCloseChangeNotification(change));
}

// A reader waiting in ReadDirectoryChangesW on a thread of its own.
struct Reader {
  // Not owned: the test closes it, in one case while the read is still waiting.
  HANDLE folder;
  std::atomic<DWORD> error{0};
  // The last error belongs to the thread that made the call, so it is fetched here and handed over
  // through the reader's error field.
  static DWORD WINAPI Run(LPVOID self) {
    auto* reader = static_cast<Reader*>(self);
    alignas(DWORD) char buffer[256];
    DWORD bytes = 0;
    const BOOL ok = ReadDirectoryChangesW(reader->folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr);
    reader->error = ok ? ERROR_SUCCESS : GetLastError();
    return 0;
  }
};

TEST_F(ChangeNotifyTest, AWaitingReadEndsWhenCancelledOrClosed) {
  for (const bool cancel : {true, false}) {
    // Lives on this thread's stack while the other thread uses it, so the wait for the thread has
    // to come before the end of the loop body.
    Reader reader{OpenWatched()};
    ASSERT_NE(reader.folder, INVALID_HANDLE_VALUE);
    const HANDLE thread = CreateThread(nullptr, 0, Reader::Run, &reader, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    if (cancel) {
      // Found once the thread is in the call.
      EXPECT_TRUE(tavrel::test::WaitUntil([&] { return CancelSynchronousIo(thread) != FALSE; }));
    } else {
      // Closed when it is in the call or before it gets there: either way it ends.
      Sleep(20);
      EXPECT_TRUE(CloseHandle(reader.folder));
    }
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    const DWORD error = reader.error;
    // A cancelled read was certainly in the call, so only ERROR_OPERATION_ABORTED will do. After a
    // close, ERROR_INVALID_HANDLE is right too, for a thread that reached the call too late.
    EXPECT_TRUE(error == ERROR_OPERATION_ABORTED || (!cancel && error == ERROR_INVALID_HANDLE)) << error;
    CloseHandle(thread);
    // In the other case the handle is already closed.
    if (cancel) CloseHandle(reader.folder);
  }
}

TEST_F(ChangeNotifyTest, WhatCannotBeWatchedFails) {
  m_dir.WriteFile("file");
  const struct {
    const char* path;
    BOOL subtree;
    DWORD filter;
    DWORD error;
  } cases[] = {
      {"W:\\missing", FALSE, kNames, ERROR_PATH_NOT_FOUND},
      {"W:\\missing\\deeper", FALSE, kNames, ERROR_PATH_NOT_FOUND},
      {"W:\\file", FALSE, kNames, ERROR_DIRECTORY},
      {"Q:\\", FALSE, kNames, ERROR_PATH_NOT_FOUND},
      {"W:\\watched", TRUE, kNames, ERROR_INVALID_PARAMETER},
      {"W:\\watched", FALSE, 0, ERROR_INVALID_PARAMETER},
      {"W:\\watched", FALSE, 0x80000000u, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Clears the code left by the row before, which could otherwise pass for this row's.
    SetLastError(0);
    EXPECT_EQ(FindFirstChangeNotificationA(c.path, c.subtree, c.filter), INVALID_HANDLE_VALUE) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
    // Opening a folder involves neither subtree nor filter, so the rows that are wrong only in
    // those have nothing to fail on in CreateFileA.
    if (c.subtree || c.filter != kNames) continue;
    EXPECT_EQ(CreateFileA(c.path, FILE_LIST_DIRECTORY, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr),
              INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }

  // CreateFileA opens existing folders only.
  EXPECT_EQ(CreateFileA("W:\\watched", FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  const HANDLE folder = OpenWatched();
  alignas(DWORD) char buffer[64];
  DWORD bytes = 0;
  EXPECT_FALSE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, kAll, &bytes, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Only the alignment is wrong here: the 32 bytes from buffer + 1 lie well within the 64.
  EXPECT_FALSE(ReadDirectoryChangesW(folder, buffer + 1, 32, FALSE, kAll, &bytes, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(folder));
  EXPECT_FALSE(ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kAll, &bytes, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(folder));
}

TEST_F(ChangeNotifyTest, NoDescriptorLeftMeansNoWatch) {
  // Once with descriptors to spare: whatever the call makes the first time
  // (the drive table; in the sanitizer build, the type checks' look-ups,
  // which read /proc) is made then.
  const HANDLE first = FindFirstChangeNotificationA("W:\\watched", FALSE, kNames);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  FindCloseChangeNotification(first);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // The lowest free descriptor is the next one opened: allow none beyond it.
  const int probe = dup(0);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit low = old;
  // The limit is one above the highest descriptor allowed. If probe is 5, then 0 to 4 are taken
  // and 5 is now refused. The hard limit stays as it was, so the old soft limit can be set again
  // without privileges.
  low.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const HANDLE change = FindFirstChangeNotificationA("W:\\watched", FALSE, kNames);
  // Saved at once, because the calls that follow could change it. The limit is put back before the
  // checks, so that reporting a failure has descriptors to work with.
  const DWORD error = GetLastError();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(change, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES));
}

}  // namespace
