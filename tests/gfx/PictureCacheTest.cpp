#include "gfx/PictureCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/BmpBuilder.h"
#include "tests/support/TempDir.h"

namespace tavrel::test {
namespace {

using namespace kbt;

std::string BmpBytes() {
  test::BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.pixels = test::PackRows(24, {{0x112233, 0x445566}}, false);
  const test::Bytes b = test::BuildBmp(s);
  return std::string(b.begin(), b.end());
}

TEST(PictureCache, ReadsEachFileOnce) {
  TempDir dir;
  ASSERT_TRUE(dir.WriteFile("icon.bmp", BmpBytes()));
  PictureCache cache;
  const auto first = cache.Get(dir / "icon.bmp");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->width, 2);
  EXPECT_EQ(first->At(1, 0), 0xFF445566u);
  EXPECT_EQ(cache.ReadCount(), 1u);

  // Later calls never go to the disk, even when the file has gone.
  ASSERT_EQ(std::remove((dir / "icon.bmp").c_str()), 0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(cache.Get(dir / "icon.bmp"), first);
  EXPECT_EQ(cache.ReadCount(), 1u);
}

TEST(PictureCache, RemembersFailuresAsEmptyPictures) {
  TempDir dir;
  ASSERT_TRUE(dir.WriteFile("garbage.bmp", "BM this is not a picture"));
  ASSERT_TRUE(dir.WriteFile("empty.bmp", ""));
  ASSERT_TRUE(dir.MakeDir("folder.bmp"));
  const std::string names[] = {
      dir / "missing.bmp",         dir / "garbage.bmp", dir / "empty.bmp", dir / "folder.bmp", "",
      std::string("icon\0.bmp", 9)};
  PictureCache cache;
  for (const std::string& name : names) {
    const auto picture = cache.Get(name);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->empty()) << name;
  }
  const std::size_t reads = cache.ReadCount();
  EXPECT_EQ(reads, std::size(names));

  // A file that appears later is not looked for again.
  ASSERT_TRUE(dir.WriteFile("missing.bmp", BmpBytes()));
  EXPECT_TRUE(cache.Get(dir / "missing.bmp")->empty());
  EXPECT_EQ(cache.ReadCount(), reads);
}

// Only regular files are read, and opening the others does not wait: a FIFO
// nobody writes to would hold a blocking open forever (the test would hang).
TEST(PictureCache, ReadsOnlyRegularFiles) {
  TempDir dir;
  std::vector<std::string> names;
#ifdef _WIN32
  names.push_back("NUL");
#else
  ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("fifo.bmp", (dir / "link-to-fifo.bmp").c_str()), 0);
  names = {dir / "fifo.bmp", dir / "link-to-fifo.bmp", "/dev/zero"};
#endif
  PictureCache cache;
  for (const std::string& name : names) EXPECT_TRUE(cache.Get(name)->empty()) << name;
}

TEST(PictureCache, RelativeNamesAreRelativeToTheWorkingDirectory) {
  TempDir dir;
  ASSERT_TRUE(dir.WriteFile("folder.bmp", BmpBytes()));
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  PictureCache cache;
  const auto picture = cache.Get("folder.bmp");
  EXPECT_EQ(chdir(previous), 0);
  std::free(previous);
  EXPECT_FALSE(picture->empty());
}

TEST(PictureCache, SkipsFilesOverTheSizeLimit) {
  // Both files hold the same valid picture; one has a byte more after it.
  const std::string bytes = BmpBytes();
  TempDir dir;
  ASSERT_TRUE(dir.WriteFile("at_limit.bmp", bytes));
  ASSERT_TRUE(dir.WriteFile("over_limit.bmp", bytes + '\0'));
  PictureCache cache(bytes.size());
  EXPECT_FALSE(cache.Get(dir / "at_limit.bmp")->empty());
  EXPECT_TRUE(cache.Get(dir / "over_limit.bmp")->empty());
}

}  // namespace
}  // namespace tavrel::test
