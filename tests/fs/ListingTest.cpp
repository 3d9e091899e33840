/*
 * Checks directory and drive listings against small trees whose contents are known. ListDirectory
 * appends all its results to a vector in one call; CDirectoryListing hands out the same entries
 * singly through Next or in slices through Read, and one test compares the two ways under five
 * flag values. A directory's entries come in no fixed order, so longer results are sorted before
 * they are compared with literals, and the order of a folder and its contents is checked
 * separately. Counting the process's open descriptors shows whether a listing has let go of its
 * searches.
 */
#include "fs/Listing.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using brask::CFile;
using brask::LIST_DIRECTORIES;
using brask::LIST_RECURSIVE;
using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

std::vector<std::string> Paths(const std::vector<CFile>& files) {
  std::vector<std::string> paths;
  for (const CFile& file : files) paths.push_back(file.GetPath());
  return paths;
}

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Gives -1 for a missing path, which is less than any index, so the order checks mean something
// only where the full set of paths has been compared as well.
std::ptrdiff_t IndexOf(const std::vector<std::string>& paths, const std::string& path) {
  const auto it = std::find(paths.begin(), paths.end(), path);
  return it == paths.end() ? -1 : it - paths.begin();
}

// T: holds file.txt, sub\inner.txt, sub\deeper\deep.txt and empty\.
class ListingTest : public ::testing::Test {
 protected:
  // m_drives takes its text from m_dir, which therefore has to be declared first.
  ListingTest() : m_drives("T=" + m_dir.path()) {
    m_dir.WriteFile("file.txt");
    m_dir.MakeDir("sub");
    m_dir.WriteFile("sub/inner.txt");
    m_dir.MakeDir("sub/deeper");
    m_dir.WriteFile("sub/deeper/deep.txt");
    m_dir.MakeDir("empty");
  }

  // Lists into a fresh vector and checks the result against `expected`; the entries must come as
  // closed objects, without a stream.
  std::vector<std::string> List(const char* dir, int flags, bool expected = true) {
    std::vector<CFile> out;
    EXPECT_EQ(brask::ListDirectory(out, dir, flags), expected) << dir;
    for (const CFile& file : out) EXPECT_EQ(file.GetStream(), nullptr);
    return Paths(out);
  }

  TempDir m_dir;
  ScopedDrives m_drives;
};

TEST_F(ListingTest, FlagsChooseDirectoriesAndDescent) {
  using V = std::vector<std::string>;
  // With no flags, sub and empty are neither listed nor entered.
  EXPECT_EQ(Sorted(List("T:\\", 0)), V{"T:\\file.txt"});
  EXPECT_EQ(Sorted(List("T:\\", LIST_DIRECTORIES)), (V{"T:\\empty", "T:\\file.txt", "T:\\sub"}));
  // On this tree 6 gives the same entries as LIST_DIRECTORIES alone.
  EXPECT_EQ(Sorted(List("T:\\", 6)), (V{"T:\\empty", "T:\\file.txt", "T:\\sub"}));
  // Descent alone enters the folders without listing them, so the folder empty leaves no trace.
  EXPECT_EQ(Sorted(List("T:\\", LIST_RECURSIVE)),
            (V{"T:\\file.txt", "T:\\sub\\deeper\\deep.txt", "T:\\sub\\inner.txt"}));

  const V all = List("T:\\", LIST_RECURSIVE | LIST_DIRECTORIES);
  EXPECT_EQ(Sorted(all), (V{"T:\\empty", "T:\\file.txt", "T:\\sub", "T:\\sub\\deeper", "T:\\sub\\deeper\\deep.txt",
                            "T:\\sub\\inner.txt"}));
  // A subdirectory's contents come before the subdirectory itself.
  EXPECT_LT(IndexOf(all, "T:\\sub\\deeper\\deep.txt"), IndexOf(all, "T:\\sub\\deeper"));
  // In this order a caller can remove entries from front to back, as each folder's contents
  // precede it.
  EXPECT_LT(IndexOf(all, "T:\\sub\\deeper"), IndexOf(all, "T:\\sub"));
  EXPECT_LT(IndexOf(all, "T:\\sub\\inner.txt"), IndexOf(all, "T:\\sub"));
}

TEST_F(ListingTest, PathFormsOfTheDirectory) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Sorted(List("T:\\sub\\", 0)), V{"T:\\sub\\inner.txt"});
  // The results carry the tidied folder, not the text passed in: forward and doubled slashes come
  // back as single backslashes.
  EXPECT_EQ(Sorted(List("T:/sub//", 0)), V{"T:\\sub\\inner.txt"});
  EXPECT_EQ(Sorted(List("T:", 0)), V{"T:\\file.txt"});
  EXPECT_EQ(Sorted(List("T:\\sub\\deeper\\..\\", 0)), V{"T:\\sub\\inner.txt"});
}

TEST_F(ListingTest, MissingEmptyAndEmptyText) {
  std::vector<CFile> out{CFile("kept")};
  EXPECT_FALSE(brask::ListDirectory(out, "T:\\missing", 6));
  EXPECT_FALSE(brask::ListDirectory(out, "T:\\file.txt", 6));
  EXPECT_FALSE(brask::ListDirectory(out, "Q:\\", 6));
  EXPECT_FALSE(brask::ListDirectory(out, "", 6));
  EXPECT_FALSE(brask::ListDirectory(out, nullptr, 6));
  // An empty folder is a success that adds nothing. The five calls above fail, and they too leave
  // the vector as it was.
  EXPECT_TRUE(brask::ListDirectory(out, "T:\\empty", 6));
  EXPECT_EQ(Paths(out), std::vector<std::string>{"kept"});
  // Results follow what the vector held.
  EXPECT_TRUE(brask::ListDirectory(out, "T:\\sub", 0));
  EXPECT_EQ(Paths(out), (std::vector<std::string>{"kept", "T:\\sub\\inner.txt"}));
}

TEST_F(ListingTest, PathNormalisingToNothingListsTheRootOfDriveC) {
  ScopedDrives onC("C=" + m_dir.path());
  using V = std::vector<std::string>;
  // The text a/../ shrinks to nothing, so the results start with a bare backslash and no drive
  // letter. Text that is empty from the start is refused instead, as the test before this one
  // shows.
  EXPECT_EQ(Sorted(List("a/../", 6)), (V{"\\empty", "\\file.txt", "\\sub"}));
}

TEST_F(ListingTest, DescentDoesNotFollowDirectoryLinks) {
  // Each link leads back to a folder that contains it, directly or further up: self and up to sub,
  // root to the top. A descent that followed them would go round in circles.
  ASSERT_EQ(symlink(".", (m_dir / "sub/self").c_str()), 0);
  ASSERT_EQ(symlink("..", (m_dir / "sub/deeper/up").c_str()), 0);
  ASSERT_EQ(symlink(m_dir.path().c_str(), (m_dir / "sub/root").c_str()), 0);
  const std::vector<std::string> all = List("T:\\", LIST_RECURSIVE | LIST_DIRECTORIES);
  // The links are listed as directory entries, but nothing below them.
  EXPECT_NE(IndexOf(all, "T:\\sub\\self"), -1);
  EXPECT_NE(IndexOf(all, "T:\\sub\\deeper\\up"), -1);
  EXPECT_NE(IndexOf(all, "T:\\sub\\root"), -1);
  // The six entries of the fixture and the three links.
  EXPECT_EQ(all.size(), 9u);
  // Links to directories count as directories, so without LIST_DIRECTORIES just the three files
  // remain.
  EXPECT_EQ(List("T:\\", LIST_RECURSIVE).size(), 3u);
}

TEST_F(ListingTest, DeepDescentAndLongPaths) {
  // 1,000 levels: the buffers live on the heap, so the stack holds.
  std::string relative;
  for (int i = 0; i < 1000; ++i) {
    relative += (i ? "/d" : "d");
    if (!m_dir.MakeDir(relative)) {
      // The kernel's path length limit ends the chain early; enough depth.
      ASSERT_GT(i, 500);
      break;
    }
  }
  std::vector<CFile> out;
  EXPECT_TRUE(brask::ListDirectory(out, "T:\\d", LIST_RECURSIVE | LIST_DIRECTORIES));
  EXPECT_GT(out.size(), 500u);

  // A path beyond 32,001 characters is cut: no crash, no match.
  const std::string huge = "T:\\" + std::string(40000, 'x');
  out.clear();
  EXPECT_FALSE(brask::ListDirectory(out, huge.c_str(), 6));
}

// Open descriptors of this process, to see that a listing's searches close.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  // F_GETFD fails for a number that is not open, and asking opens nothing itself, so the count
  // does not disturb what it measures. Descriptors from 4096 up are not seen.
  for (int fd = 0; fd < 4096; ++fd) count += fcntl(fd, F_GETFD) != -1;
  return count;
}

TEST_F(ListingTest, PieceByPieceGivesTheOneCallListing) {
  // A subdirectory that cannot be searched (unless the tests run as root)
  // still comes itself, with nothing from below it.
  m_dir.MakeDir("sub/locked");
  chmod((m_dir / "sub/locked").c_str(), 0);
  for (int i = 0; i < 40; ++i) m_dir.WriteFile("sub/f" + std::to_string(i));
  for (const int flags : {0, LIST_DIRECTORIES, 6, LIST_RECURSIVE, LIST_RECURSIVE | LIST_DIRECTORIES}) {
    std::vector<CFile> whole;
    ASSERT_TRUE(brask::ListDirectory(whole, "T:\\", flags));
    // With both flags the tree gives 47 entries: six from the fixture, locked and the 40 files.
    // Slices of 1 and 3 therefore stop in the middle of folders, while 1000 takes everything in
    // one Read.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      brask::CDirectoryListing listing;
      ASSERT_TRUE(listing.Open("T:\\", flags));
      std::vector<CFile> pieces{CFile("kept")};
      // A count below the slice marks the end. If the entries divide evenly, as they do for slices
      // of 1, one more Read returns 0.
      while (listing.Read(pieces, slice) == slice) {
      }
      // Reaching the end closes the listing without a call to Close, and Next goes on answering
      // null.
      EXPECT_FALSE(listing.IsOpen());
      EXPECT_EQ(listing.Next(), nullptr);
      pieces.erase(pieces.begin());
      // Compared unsorted, so the order has to match too.
      EXPECT_EQ(Paths(pieces), Paths(whole)) << "flags " << flags << ", slices of " << slice;
    }
  }

  // Next gives the attribute word with the path.
  brask::CDirectoryListing listing;
  ASSERT_TRUE(listing.Open("T:\\sub\\deeper", LIST_DIRECTORIES));
  std::uint32_t attributes = 0;
  ASSERT_STREQ(listing.Next(&attributes), "T:\\sub\\deeper\\deep.txt");
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(listing.Next(), nullptr);
}

TEST_F(ListingTest, AbandonedListingClosesItsSearches) {
  // Taken before any listing opens, as the base for the counts below.
  const std::size_t before = OpenDescriptors();
  brask::CDirectoryListing listing;
  EXPECT_FALSE(listing.Open("T:\\missing", 6));
  EXPECT_FALSE(listing.IsOpen());
  EXPECT_FALSE(listing.Open("", 6));
  EXPECT_EQ(listing.Next(), nullptr);

  // Down in sub\deeper, three searches are open; Close ends them all.
  ASSERT_TRUE(listing.Open("T:\\", LIST_RECURSIVE | LIST_DIRECTORIES));
  std::string path;
  while (const char* next = listing.Next()) {
    // Copied, so that the check after the loop does not depend on the pointer Next returned.
    path = next;
    // Stopping here leaves the walk unfinished: sub\deeper and sub themselves come after their
    // contents.
    if (path == "T:\\sub\\deeper\\deep.txt") break;
  }
  ASSERT_EQ(path, "T:\\sub\\deeper\\deep.txt");
  EXPECT_TRUE(listing.IsOpen());
  // One search for each level: T:\, sub and sub\deeper.
  EXPECT_EQ(OpenDescriptors(), before + 3);
  listing.Close();
  EXPECT_FALSE(listing.IsOpen());
  EXPECT_EQ(OpenDescriptors(), before);

  // Open again after Close, and Open over a listing in progress.
  ASSERT_TRUE(listing.Open("T:\\sub", LIST_DIRECTORIES));
  ASSERT_NE(listing.Next(), nullptr);
  ASSERT_TRUE(listing.Open("T:\\empty", LIST_DIRECTORIES));
  EXPECT_EQ(listing.Next(), nullptr);
  // Back at the base without a Close: the second Open gave up the search in sub, and the end of
  // the empty folder closed its own.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(DriveListing, RootsInLetterOrder) {
  // The letters are given as D, A, C, so the order of the result cannot come from the order of the
  // mapping.
  ScopedDrives drives("D=/;A=/;C=/");
  std::vector<std::string> names{"kept"};
  EXPECT_TRUE(brask::ListDriveNames(names));
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "A:\\", "C:\\", "D:\\"}));
  std::vector<CFile> roots;
  EXPECT_TRUE(brask::ListDrives(roots));
  EXPECT_EQ(Paths(roots), (std::vector<std::string>{"A:\\", "C:\\", "D:\\"}));
}

TEST(DriveListing, NoDrivesListsNothing) {
  ScopedDrives drives("");
  std::vector<std::string> names;
  // Having no drives is a success with nothing added, not a failure.
  EXPECT_TRUE(brask::ListDriveNames(names));
  EXPECT_TRUE(names.empty());
  std::vector<CFile> files;
  EXPECT_TRUE(brask::ListDrives(files));
  EXPECT_TRUE(files.empty());
}

}  // namespace
