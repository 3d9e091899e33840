/*
 * Checks CFile as a piece of path text, as a question put to the disk and as the holder of a C
 * stream. The CFilePath tests work on text alone and need no drive. The CFileDisk tests run on a
 * temporary folder that ScopedDrives maps to T:, so Windows-style paths reach real files, while Q:
 * plays the drive that is not there. The last test rests on one rule of ownership: a stream stays
 * with the object that opened it, whatever is copied or assigned.
 */
#include "fs/File.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using brask::CFile;
using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

TEST(CFilePath, ParentIsThePathUpToItsLastSeparator) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\", ""},
      {"C:\\dir", "C:\\"},
      {"C:\\dir\\", "C:\\"},
      {"C:\\a\\b", "C:\\a\\"},
      {"C:\\a\\\\", "C:\\a\\"},
      {"C:/dir/sub", "C:/dir/"},
      {"C:\\Windows\\System32", "C:\\Windows\\"},
      {"dir", ""},
      {"C:", ""},
      {"/x", ""},
      {"\\", ""},
      {"x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const CFile file(c.path);
    EXPECT_EQ(file.GetParent().GetPath(), c.parent) << c.path;
    EXPECT_EQ(file.GetPath(), c.path) << "the source must stay unchanged";
  }
}

TEST(CFilePath, JoinAlwaysInsertsOneBackslash) {
  EXPECT_EQ(CFile("C:\\").Join("x").GetPath(), "C:\\\\x");
  EXPECT_EQ(CFile("C:").Join("x").GetPath(), "C:\\x");
  EXPECT_EQ(CFile("C:\\dir").Join("").GetPath(), "C:\\dir\\");
  EXPECT_EQ(CFile("C:\\dir").Join(nullptr).GetPath(), "C:\\dir\\");
}

TEST(CFilePath, TextIsTakenUpToTheFirstNul) {
  // The explicit length of 6 carries the NUL and the b into the std::string; without it the string
  // itself would already end at the NUL.
  EXPECT_EQ(CFile(std::string("C:\\a\0b", 6)).GetPath(), "C:\\a");
  EXPECT_EQ(CFile(static_cast<const char*>(nullptr)).GetPath(), "");
}

class CFileDisk : public ::testing::Test {
 protected:
  CFileDisk() : m_drives("T=" + m_dir.path()) {
    m_dir.WriteFile("file.txt", "12345");
    m_dir.MakeDir("sub");
  }

  // Must stay ahead of m_drives, whose initialiser reads this folder's path: members are built in
  // the order of declaration.
  TempDir m_dir;
  ScopedDrives m_drives;
};

TEST_F(CFileDisk, IsDirectoryNeedsTheDirectoryBitOrADriveRoot) {
  const struct {
    const char* path;
    bool directory;
  } cases[] = {
      {"T:\\sub", true},
      {"T:\\", true},
      {"T:\\file.txt", false},
      {"T:\\missing", false},  // attributes that cannot be read
      {"T:\\file.txt\\x", false},
      {"Q:\\unmapped", false},
      {"Q:\\", true},  // a drive root is a folder, ready or not
      {"q:/", true},
      {"Q:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CFile(c.path).IsDirectory(), c.directory) << c.path;
}

TEST_F(CFileDisk, TestsAndSize) {
  const CFile file("T:\\file.txt");
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsReadable());
  EXPECT_TRUE(file.IsWritable());
  EXPECT_EQ(file.GetSize(), 5);
  const CFile missing("T:\\missing");
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.IsReadable());
  EXPECT_FALSE(missing.IsWritable());
  // -1 tells a missing file from a directory, which reports 0.
  EXPECT_EQ(missing.GetSize(), -1);
}

TEST_F(CFileDisk, MakeDirectoryCreatesOneLevel) {
  const CFile root("T:");
  EXPECT_TRUE(root.MakeDirectory("new"));
  EXPECT_TRUE(CFile("T:\\new").IsDirectory());
  EXPECT_EQ(CFile("T:\\new").GetSize(), 0) << "a directory has no size, as on Windows";
  EXPECT_FALSE(root.MakeDirectory("new"));
  // The parent T:\a does not exist, and it is not created on the way.
  EXPECT_FALSE(root.MakeDirectory("a\\b"));
}

TEST_F(CFileDisk, ReservedOperationsAnswerFalseOrZero) {
  CFile file("T:\\file.txt");
  EXPECT_FALSE(file.Reserved1());
  EXPECT_FALSE(file.Reserved2(1));
  EXPECT_FALSE(file.Reserved3(1));
  EXPECT_FALSE(file.Reserved4());
  EXPECT_FALSE(file.Reserved5(1));
  EXPECT_FALSE(file.Reserved6(1));
  EXPECT_FALSE(file.Reserved7(1, 2));
  EXPECT_FALSE(file.Reserved8(1, 2));
  EXPECT_EQ(file.Reserved9(1, 2), 0);
  EXPECT_EQ(file.Reserved10(), 0);
  EXPECT_EQ(file.GetSize(), 5);
}

TEST_F(CFileDisk, OpenAndClose) {
  CFile file("T:\\file.txt");
  EXPECT_EQ(file.Close(), 0) << "closing a closed object";
  FILE* stream = file.Open("rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(file.GetStream(), stream);
  // Eight zeroed bytes for five characters keep the text terminated for the string comparison.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 5u);
  EXPECT_STREQ(text, "12345");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetStream(), nullptr);
  EXPECT_EQ(CFile("T:\\missing").Open("rb"), nullptr);

  // Open on an open object replaces the stream instead of leaking it.
  ASSERT_NE(file.Open("rb"), nullptr);
  ASSERT_NE(file.Open("rb"), nullptr);
}

TEST_F(CFileDisk, CopiesNeverShareTheStream) {
  CFile first("T:\\file.txt");
  FILE* stream = first.Open("rb");
  ASSERT_NE(stream, nullptr);
  {
    CFile copy(first);
    EXPECT_EQ(copy.GetPath(), "T:\\file.txt");
    EXPECT_EQ(copy.GetStream(), nullptr);
    // Had the copy taken over the pointer, this Close would end the first object's stream, and the
    // read after the block would fail.
    EXPECT_EQ(copy.Close(), 0);

    CFile assigned("T:\\sub");
    // Linux lets a directory be opened for reading, so this gives a second stream, distinct from
    // the first one.
    FILE* own = assigned.Open("r");
    ASSERT_NE(own, nullptr);
    // From here on the path names file.txt while the stream is still the one opened on sub.
    assigned = first;
    EXPECT_EQ(assigned.GetPath(), "T:\\file.txt");
    EXPECT_EQ(assigned.GetStream(), own) << "assignment keeps the target's own stream";

    CFile moved(std::move(copy));
    EXPECT_EQ(moved.GetStream(), nullptr);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetStream(), own);
  }
  // The copies are gone; the first object's stream still reads.
  EXPECT_EQ(first.GetStream(), stream);
  char c = 0;
  // Getting the 1 of 12345 also shows that nothing has moved the read position.
  EXPECT_EQ(std::fread(&c, 1, 1, stream), 1u);
  EXPECT_EQ(c, '1');
}

}  // namespace
