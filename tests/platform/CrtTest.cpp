/*
 * Pins down the return values and error codes of Windows-style runtime calls for formatting,
 * access checks, file status, folder creation and opening. The file tests share a fixture that
 * maps T: to a temporary folder holding a five-byte file, while Q: stands for a letter without a
 * mapping. Where a call reports through errno, the test sets errno to zero first, so a value left
 * by an earlier call cannot pass for the expected one.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

// _vsnprintf takes a va_list, so this variadic wrapper lets the cases pass plain arguments.
int Format(char* buffer, std::size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

TEST(Vsnprintf, FollowsTheWindowsRules) {
  const struct {
    std::size_t count;
    int result;
    const char* written;  // the buffer's first count bytes ('#' untouched)
  } cases[] = {
      {10, 5, "hello\0####"},                   // fits with room: terminated
      {6, 5, "hello\0"},      {5, 5, "hello"},  // exactly fits: no terminator
      {4, -1, "hell"},                          // too long: count characters, no terminator
      {1, -1, "h"},           {0, -1, ""},
  };
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Format(buffer, c.count, "%s%c", "hell", 'o'), c.result) << c.count;
    // memcmp compares exactly count bytes because a result may lack its terminator. With count 5
    // the buffer holds "hello" followed by '#', which a string comparison would run into.
    EXPECT_EQ(std::memcmp(buffer, c.written, c.count), 0) << c.count;
    EXPECT_EQ(buffer[c.count], '#') << "wrote past count " << c.count;
  }
  char untouched = '#';
  // An empty result fits even a count of 0, so it gives 0 where "hello" with the same count gives
  // -1.
  EXPECT_EQ(Format(&untouched, 0, "%s", ""), 0);
  EXPECT_EQ(untouched, '#');
}

class CrtTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so m_dir must stay declared before m_drives, whose
  // setting needs the folder's path.
  CrtTest() : m_drives("T=" + m_dir.path()) { m_dir.WriteFile("file.txt", "12345"); }

  TempDir m_dir;
  ScopedDrives m_drives;
};

TEST_F(CrtTest, AccessTestsTheModes) {
  EXPECT_EQ(_access("T:\\file.txt", 0), 0);
  EXPECT_EQ(_access("T:\\file.txt", 2), 0);
  EXPECT_EQ(_access("T:\\file.txt", 4), 0);
  EXPECT_EQ(_access("T:\\file.txt", 6), 0);
  EXPECT_EQ(_access("T:\\", 0), 0);
  errno = 0;
  EXPECT_EQ(_access("T:\\file.txt", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(_access("T:\\missing", 0), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(_access("Q:\\file.txt", 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtTest, StatGivesTheSizeAndRefusesTwoGigabytes) {
  struct _stat32 status;
  ASSERT_EQ(_stat32("T:\\file.txt", &status), 0);
  EXPECT_EQ(status.st_size, 5);
  EXPECT_EQ(status.st_mode & S_IFMT, S_IFREG);
  // The device number is the drive's place in the alphabet: 'T' - 'A' is 19.
  EXPECT_EQ(status.st_dev, static_cast<std::uint32_t>('T' - 'A'));
  ASSERT_EQ(_stat32("T:\\", &status), 0);
  EXPECT_EQ(status.st_mode & S_IFMT, S_IFDIR);

  // A sparse file just below and one at 2 GiB.
  ASSERT_EQ(truncate((m_dir / "file.txt").c_str(), 0x7FFFFFFF), 0);
  ASSERT_EQ(_stat32("T:\\file.txt", &status), 0);
  EXPECT_EQ(status.st_size, 0x7FFFFFFF);
  // 0x80000000 is one more than a signed 32-bit size can hold, so the call must fail rather than
  // report a wrapped size.
  ASSERT_EQ(truncate((m_dir / "file.txt").c_str(), 0x80000000LL), 0);
  errno = 0;
  EXPECT_EQ(_stat32("T:\\file.txt", &status), -1);
  EXPECT_EQ(errno, EOVERFLOW);

  errno = 0;
  EXPECT_EQ(_stat32("T:\\missing", &status), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtTest, MkdirMakesOneLevel) {
  EXPECT_EQ(_mkdir("T:\\new"), 0);
  struct stat st;
  ASSERT_EQ(stat((m_dir / "new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  errno = 0;
  EXPECT_EQ(_mkdir("T:\\new"), -1);
  EXPECT_EQ(errno, EEXIST);
  errno = 0;
  // The parent T:\a does not exist and must not be created on the way.
  EXPECT_EQ(_mkdir("T:\\a\\b"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtTest, FopenOpensDrivePathsCloseOnExec) {
  // A non-null start value shows that fopen_s itself sets the stream, here on success and further
  // down to null on failure.
  FILE* stream = reinterpret_cast<FILE*>(1);
  ASSERT_EQ(fopen_s(&stream, "T:\\file.txt", "rb"), 0);
  ASSERT_NE(stream, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 5u);
  EXPECT_STREQ(text, "12345");
  EXPECT_NE(fcntl(fileno(stream), F_GETFD) & FD_CLOEXEC, 0);
  std::fclose(stream);

  ASSERT_EQ(fopen_s(&stream, "T:/written.txt", "wt"), 0);
  std::fputs("new", stream);
  std::fclose(stream);
  EXPECT_EQ(_access("T:\\written.txt", 0), 0);

  stream = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(fopen_s(&stream, "T:\\missing", "r"), ENOENT);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(fopen_s(&stream, "Q:\\file.txt", "r"), ENOENT);
  EXPECT_EQ(fopen_s(&stream, "T:\\file.txt", "z"), EINVAL);
  EXPECT_EQ(fopen_s(nullptr, "T:\\file.txt", "r"), EINVAL);
}

}  // namespace
