// The path object and the listings on Windows' own drives and paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/File.h"
#include "fs/Listing.h"
#include "platform/win32.h"
#include "tests/support/TempDir.h"

namespace {

using brask::CFile;
using tavrel::test::TempDir;

// Reduces the files to their paths, keeping their order, so that whole listings can be compared
// and printed.
std::vector<std::string> Paths(const std::vector<CFile>& files) {
  std::vector<std::string> paths;
  for (const CFile& file : files) paths.push_back(file.GetPath());
  return paths;
}

// The entries of `dir` in the order the system's search delivers them.
std::vector<std::string> SystemOrder(const std::string& dir) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return paths;
  // The first entry comes with the opening call, so it is handled before the next one is asked
  // for.
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") paths.push_back(dir + "\\" + name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return paths;
}

// Each test gets a fresh folder with file.txt of five bytes, sub holding inner.txt, and an empty
// folder: three entries at the top and four in all.
class NativeFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    // The expected paths are built with backslashes on a drive path, so any other form of
    // temporary folder stops the test here.
    ASSERT_EQ(m_dir.path()[1], ':') << "a drive path: " << m_dir.path();
    ASSERT_TRUE(m_dir.WriteFile("file.txt", "12345"));
    ASSERT_TRUE(m_dir.MakeDir("sub"));
    ASSERT_TRUE(m_dir.WriteFile("sub/inner.txt"));
    ASSERT_TRUE(m_dir.MakeDir("empty"));
  }
  std::string Path(const std::string& name) const { return m_dir.path() + "\\" + name; }

  TempDir m_dir;
};

TEST_F(NativeFileSystemTest, PathObjectAsksTheSystem) {
  EXPECT_TRUE(CFile(m_dir.path()).IsDirectory());
  EXPECT_TRUE(CFile(m_dir.path() + "\\").IsDirectory());
  EXPECT_TRUE(CFile("C:\\").IsDirectory());
  EXPECT_FALSE(CFile(Path("file.txt")).IsDirectory());
  EXPECT_TRUE(CFile(Path("file.txt")).Exists());
  EXPECT_EQ(CFile(Path("file.txt")).GetSize(), 5);
  EXPECT_FALSE(CFile(Path("missing")).Exists());
  // A missing file has size -1, which keeps it apart from an empty one.
  EXPECT_EQ(CFile(Path("missing")).GetSize(), -1);
  // The failure value of the attributes has the directory bit too; it does
  // not count.
  EXPECT_FALSE(CFile(Path("missing\\deeper")).IsDirectory());
  EXPECT_TRUE(CFile("Q:\\").IsDirectory()) << "a drive root, ready or not";

  EXPECT_TRUE(CFile(m_dir.path()).MakeDirectory("made"));
  EXPECT_TRUE(CFile(Path("made")).IsDirectory());
  // Repeats the call that has just succeeded; only the existing folder makes the difference.
  EXPECT_FALSE(CFile(m_dir.path()).MakeDirectory("made")) << "it exists";

  CFile file(Path("file.txt"));
  FILE* stream = file.Open("rb");
  ASSERT_NE(stream, nullptr);
  char bytes[8] = {};
  // Asks for eight bytes and gets the file's five, which shows that the stream reads the real
  // content.
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 5u);
  EXPECT_EQ(file.Close(), 0);

  // A parent's path keeps its closing backslash, and the root of a drive has an empty parent.
  EXPECT_EQ(CFile(Path("sub")).GetParent().GetPath(), m_dir.path() + "\\");
  EXPECT_EQ(CFile("C:\\").GetParent().GetPath(), "");
}

TEST_F(NativeFileSystemTest, ListsInTheSystemsOrderWithoutDotEntries) {
  std::vector<CFile> out;
  ASSERT_TRUE(brask::ListDirectory(out, m_dir.path().c_str(), brask::LIST_DIRECTORIES));
  // The order is left to the file system, so the expected list comes from the same kind of search
  // and not from a sorted one.
  EXPECT_EQ(Paths(out), SystemOrder(m_dir.path()));

  out.clear();
  // Without LIST_DIRECTORIES both folders drop out and only file.txt remains.
  ASSERT_TRUE(brask::ListDirectory(out, (m_dir.path() + "/").c_str(), 0));
  EXPECT_EQ(Paths(out), std::vector<std::string>{Path("file.txt")}) << "files only, the path normalised";

  out.clear();
  ASSERT_TRUE(brask::ListDirectory(out, m_dir.path().c_str(), brask::LIST_DIRECTORIES | brask::LIST_RECURSIVE));
  const std::vector<std::string> all = Paths(out);
  // A path that is not in the list gets the index all.size(), so a missing inner.txt cannot pass
  // as coming before its folder.
  const auto index = [&](const std::string& path) { return std::find(all.begin(), all.end(), path) - all.begin(); };
  EXPECT_LT(index(Path("sub\\inner.txt")), index(Path("sub"))) << "contents before their folder";
  EXPECT_EQ(all.size(), 4u);

  out.clear();
  // The vector is cleared first, so that it also shows a failed listing adds nothing.
  EXPECT_FALSE(brask::ListDirectory(out, Path("missing").c_str(), brask::LIST_DIRECTORIES));
  EXPECT_TRUE(out.empty());
}

TEST(NativeDrives, FollowTheLogicalDriveMask) {
  std::vector<std::string> expected;
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) expected.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
  std::vector<CFile> drives;
  ASSERT_TRUE(brask::ListDrives(drives));
  EXPECT_EQ(Paths(drives), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "C:\\"), expected.end());
}

}  // namespace
