// What a failed call of the platform says, as a Windows program would see it.
#include "platform/ErrnoMap.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

TEST(ErrnoMap, EachErrnoHasTheCodeOfTheSameCaseOnWindows) {
  const struct {
    int error;
    DWORD code;
  } cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EIO, ERROR_IO_DEVICE},
      {ENOSPC, ERROR_DISK_FULL},
      {EROFS, ERROR_WRITE_PROTECT},
      {EBUSY, ERROR_BUSY},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOTCONN, ERROR_NOT_READY},
      {ENOMEDIUM, ERROR_NOT_READY},
      {ESTALE, ERROR_NETNAME_DELETED},
      {EOPNOTSUPP, ERROR_INVALID_FUNCTION},
      {EHWPOISON, kTavrelErrorForOtherErrno},  // none of the table's
  };
  for (const auto& c : cases) EXPECT_EQ(TavrelErrorFromErrno(c.error), c.code) << std::strerror(c.error);
}

// Every code the platform may set has Windows' text: each of the table's,
// and the others its calls set.
TEST(ErrnoMap, FormatMessageHasATextForEveryCodeThePlatformSets) {
  std::set<DWORD> codes = {kTavrelErrorForOtherErrno,
                           ERROR_PATH_NOT_FOUND,
                           ERROR_DIRECTORY,
                           ERROR_BAD_NETPATH,
                           ERROR_NO_MORE_FILES,
                           ERROR_OPERATION_ABORTED,
                           ERROR_INVALID_HANDLE,
                           ERROR_NO_ASSOCIATION,
                           ERROR_INSUFFICIENT_BUFFER,
                           ERROR_INVALID_FLAGS,
                           ERROR_NO_UNICODE_TRANSLATION,
                           ERROR_NOT_FOUND,
                           ERROR_INVALID_WINDOW_HANDLE,
                           ERROR_CLASS_ALREADY_EXISTS,
                           ERROR_CLASS_DOES_NOT_EXIST,
                           ERROR_CLASS_HAS_WINDOWS,
                           ERROR_MOD_NOT_FOUND,
                           ERROR_RESOURCE_TYPE_NOT_FOUND,
                           ERROR_RESOURCE_NAME_NOT_FOUND,
                           ERROR_DEVICE_NOT_CONNECTED,
                           ERROR_MR_MID_NOT_FOUND,
                           ERROR_RESOURCE_LANG_NOT_FOUND};
  std::size_t size = 0;
  const TavrelErrnoCode* table = TavrelErrnoTable(&size);
  for (std::size_t i = 0; i < size; ++i) codes.insert(table[i].code);
  for (const DWORD code : codes) {
    char text[512];
    EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr),
              2u)
        << code;
  }
}

// The calls themselves, on a real folder: which name of a path is missing,
// a file where a folder to search should be, a circle of links, a path past
// the system's limit.
//   T:\file.txt  T:\sub\  T:\loop-a -> loop-b -> loop-a
class ErrnoMapCalls : public ::testing::Test {
 protected:
  ErrnoMapCalls() : m_drives("T=" + m_dir.path()) {
    m_dir.WriteFile("file.txt", "x");
    m_dir.MakeDir("sub");
    symlink("loop-b", (m_dir / "loop-a").c_str());
    symlink("loop-a", (m_dir / "loop-b").c_str());
  }

  // A path, in drive form, whose Linux path is past 4,096 bytes.
  static std::string TooLong() {
    std::string path = "T:";
    for (int i = 0; i < 20; ++i) path += "\\" + std::string(250, 'd');
    return path;
  }

  TempDir m_dir;
  ScopedDrives m_drives;
};

TEST_F(ErrnoMapCalls, EachCallSaysWhatWindowsSays) {
  const std::string tooLong = TooLong();
  const struct {
    std::string path;
    DWORD attributes;  // GetFileAttributesA's error
    DWORD search;      // FindFirstFileA's of path + "\*"
    std::intptr_t shell;
    DWORD shellError;  // ShellExecuteA's
  } cases[] = {
      {"T:\\missing", ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"T:\\missing\\below", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"T:\\sub\\missing", ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"T:\\file.txt\\below", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"T:\\loop-a", 0, ERROR_CANT_RESOLVE_FILENAME, SE_ERR_PNF, ERROR_CANT_RESOLVE_FILENAME},
      {"T:\\loop-a\\below", ERROR_CANT_RESOLVE_FILENAME, ERROR_CANT_RESOLVE_FILENAME, SE_ERR_PNF,
       ERROR_CANT_RESOLVE_FILENAME},
      {tooLong, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE, SE_ERR_PNF, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    const std::string shown = c.path.substr(0, 24);
    SetLastError(ERROR_SUCCESS);
    const DWORD attributes = GetFileAttributesA(c.path.c_str());
    if (c.attributes != 0) {
      EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES) << shown;
      EXPECT_EQ(GetLastError(), c.attributes) << shown;
    } else {
      EXPECT_EQ(attributes, FILE_ATTRIBUTE_REPARSE_POINT) << shown;  // the link itself is there
    }

    WIN32_FIND_DATAA data;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindFirstFileA((c.path + "\\*").c_str(), &data), INVALID_HANDLE_VALUE) << shown;
    EXPECT_EQ(GetLastError(), c.search) << shown;

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", c.path.c_str(), nullptr, nullptr, 1)),
              c.shell)
        << shown;
    EXPECT_EQ(GetLastError(), c.shellError) << shown;
  }
  // A file where a folder to search should be: the folder name is not valid.
  SetLastError(ERROR_SUCCESS);
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA("T:\\file.txt\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

}  // namespace
