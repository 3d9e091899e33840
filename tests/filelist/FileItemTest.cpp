#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "filelist/FileItemArray.h"
#include "gfx/PictureCache.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::TempDir;

// Entries load their icons by relative name; run every case in a working
// folder that holds a real folder.bmp but no file.bmp, beside a folder and a
// file to point entries at.
class FileItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    ASSERT_TRUE(getcwd(m_oldCwd, sizeof m_oldCwd));
    FILE* in = std::fopen(TAVREL_ASSETS_DIR "/folder.bmp", "rb");
    ASSERT_TRUE(in);
    std::string bytes(4096, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    ASSERT_TRUE(m_dir.WriteFile("folder.bmp", bytes));
    ASSERT_TRUE(m_dir.MakeDir("sub"));
    ASSERT_TRUE(m_dir.WriteFile("note.txt", "x"));
    ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(m_oldCwd), 0); }

  TempDir m_dir;
  char m_oldCwd[4096] = {};
};

TEST_F(FileItemTest, RegisteredEntryIsSetUpFromItsPath) {
  CFileItemArray list;
  CFileItem& entry = list.Add(CFileItem(brask::CFile("sub")));

  EXPECT_EQ(entry.m_typeName, "qx/ol/tavrel/CFileItem");
  EXPECT_EQ(entry.m_name, "sub");
  EXPECT_STREQ(entry.GetText(), "sub");
  EXPECT_EQ(entry.GetColor(), 0x80000000u);
  EXPECT_EQ(entry.GetRect(), (tov::rect{0, 0, 400, 15}));
  EXPECT_EQ(entry.GetHighlight().GetRect(), (tov::rect{0, 0, 400, 15}));
  EXPECT_EQ(entry.GetHighlight().GetColor(), 0u);
  EXPECT_EQ(entry.GetIcon().GetX(), -16);
  EXPECT_EQ(entry.GetIcon().GetY(), -2);
  // The highlight goes under the icon: lower address, drawn first.
  EXPECT_LT(static_cast<const void*>(&entry.GetHighlight()), static_cast<const void*>(&entry.GetIcon()));
  EXPECT_EQ(entry.GetChildCount(), 2u);
  EXPECT_EQ(list.GetChildCount(), 1u);
}

TEST_F(FileItemTest, IconFollowsIsDirectoryAndMissingPicturesLeaveNone) {
  kbt::PictureCache& cache = kbt::PictureCache::Shared();
  CFileItemArray list;
  // A folder shows the folder picture; a file, and a path that does not
  // exist, ask for file.bmp, which is missing here, so they show nothing.
  // (The cache keeps a picture by its name for the process: when an earlier
  // test in the same run, as under Wine, loaded one, they show that.)
  const CFileItem& folder = list.Add(CFileItem(brask::CFile("sub")));
  const CFileItem& missing = list.Add(CFileItem(brask::CFile("gone")));
  const CFileItem& file = list.Add(CFileItem(brask::CFile("note.txt")));

  const kbt::Picture* folderPicture = cache.Get("folder.bmp").get();
  ASSERT_FALSE(folderPicture->empty());
  EXPECT_EQ(folder.GetIcon().GetPicture(), folderPicture);
  const kbt::Picture* filePicture = cache.Get("file.bmp").get();
  for (const CFileItem* item : {&missing, &file}) {
    ASSERT_NE(item->GetIcon().GetPicture(), nullptr);
    EXPECT_EQ(item->GetIcon().GetPicture(), filePicture) << item->GetText();
    EXPECT_NE(item->GetIcon().GetPicture(), folderPicture) << item->GetText();
  }
  EXPECT_EQ(list.GetCount(), 3u);
}

TEST_F(FileItemTest, HighlightFadesToTransparentIn32Frames) {
  CFileItemArray list;
  CFileItem& entry = list.Add(CFileItem(brask::CFile("sub")));
  entry.GetHighlight().SetColor(0xffc8c8c8u);

  int expected = 255;
  for (int frame = 1; frame <= 32; ++frame) {
    EXPECT_TRUE(entry.OnFrame());
    expected = expected - 8 < 0 ? 0 : expected - 8;
    ASSERT_EQ(entry.GetHighlight().GetAlpha(), expected) << "frame " << frame;
  }
  EXPECT_EQ(entry.GetHighlight().GetColor(), 0x00c8c8c8u);  // only the alpha fell
  entry.OnFrame();
  EXPECT_EQ(entry.GetHighlight().GetAlpha(), 0);

  // Lighting it again while it fades puts it back at full opacity.
  entry.GetHighlight().SetColor(0xffc8c8c8u);
  entry.OnFrame();
  entry.GetHighlight().SetColor(0xffc8c8c8u);
  EXPECT_EQ(entry.GetHighlight().GetAlpha(), 255);
}

TEST_F(FileItemTest, EntriesNeverTakeOverAStream) {
  brask::CFile file("note.txt");
  ASSERT_NE(file.Open("rb"), nullptr);
  CFileItem item(file);
  CFileItem copy(item);
  EXPECT_EQ(item.GetFile().GetStream(), nullptr);
  EXPECT_EQ(copy.GetFile().GetStream(), nullptr);
  EXPECT_EQ(copy.GetFile().GetPath(), "note.txt");
  EXPECT_NE(file.GetStream(), nullptr);
  EXPECT_EQ(file.Close(), 0);
}

TEST_F(FileItemTest, HitTestFindsEntriesButNotTheirIconsOrTheGapRows) {
  CFileItemArray list;
  for (int n = 1; n <= 3; ++n) list.Add(CFileItem(brask::CFile("sub"))).SetPos(22, 17 * n);
  enum class Hit { None, List, Entry, Other };
  struct Case {
    int x, y;
    Hit expect;
  };
  const Case cases[] = {
      {0, 0, Hit::List},      // the list's own corner
      {22, 17, Hit::Entry},   // an entry's corner
      {422, 32, Hit::Entry},  // its opposite corner, edges included
      {100, 33, Hit::None},   // the row between two entries
      {10, 20, Hit::Other},   // an icon
      {500, 20, Hit::None},   // right of every entry
  };
  for (const Case& c : cases) {
    const tov::CVisualControlBase* hit = list.GetHitControl(tov::point{c.x, c.y}, -1, 0, 0, 0);
    Hit got = Hit::Other;
    if (!hit)
      got = Hit::None;
    else if (hit == &list)
      got = Hit::List;
    else if (hit->m_typeName == CFileItem::kTypeName)
      got = Hit::Entry;
    EXPECT_EQ(got, c.expect) << c.x << "," << c.y;
  }
  EXPECT_EQ(list.m_typeName, "CFileItemArray");

  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetChildCount(), 0u);
  EXPECT_EQ(list.GetHitControl(tov::point{100, 20}, -1, 0, 0, 0), nullptr);
}

}  // namespace
