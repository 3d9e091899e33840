// The file list's walks through its index against the general walks: the
// same pixels, the same control hit, the same fades.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "filelist/FileItemArray.h"
#include "gfx/Canvas.h"
#include "screen/DrawWalk.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::TempDir;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kEntries = 1200;
constexpr std::uint32_t kLit = 0xffc8c8c8u;

std::string ReadAsset(const char* name) {
  std::string bytes;
  if (std::FILE* in = std::fopen((std::string(TAVREL_ASSETS_DIR) + "/" + name).c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, got);
    std::fclose(in);
  }
  return bytes;
}

// A long list laid out as the explorer's screen lays it out, in a working
// folder with both pictures; every third entry names a file, the others a
// path that does not exist.
class FileListWalksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    ASSERT_TRUE(getcwd(m_oldCwd, sizeof m_oldCwd));
    ASSERT_TRUE(m_dir.WriteFile("folder.bmp", ReadAsset("folder.bmp")));
    ASSERT_TRUE(m_dir.WriteFile("file.bmp", ReadAsset("file.bmp")));
    ASSERT_TRUE(m_dir.WriteFile("a file"));
    ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
    Fill(m_list);
  }
  void TearDown() override { ASSERT_EQ(chdir(m_oldCwd), 0); }

  static void Fill(CFileItemArray& list) {
    for (int i = 0; i < kEntries; ++i) {
      const std::string path = i % 3 == 2 ? "a file" : "entry " + std::to_string(i);
      CFileItem& stored = list.Add(CFileItem(brask::CFile(path)));
      stored.SetPos(22, CFileItemArray::kPitch * static_cast<int>(list.GetCount()));
    }
  }
  CFileItem& Entry(int n) {
    auto it = m_list.GetItems().begin();
    std::advance(it, n);
    return const_cast<CFileItem&>(*it);
  }

  // The frame as the list draws it, over a grey background, within `clip`.
  std::vector<std::uint32_t> Draw(bool indexed, const kbt::Rect* clip = nullptr) {
    kbt::Canvas canvas(kWidth, kHeight);
    canvas.Clear(0xff966464u);
    if (clip) canvas.SetClip(*clip);
    m_list.SetIndexedWalks(indexed);
    {
      const kbt::DrawWalkScope walk(kbt::DrawWalk{&canvas, nullptr, tov::point{}, false});
      m_list.DoDraw();
    }
    m_list.SetIndexedWalks(true);
    return std::vector<std::uint32_t>(canvas.Pixels(), canvas.Pixels() + kWidth * kHeight);
  }
  const tov::CVisualControlBase* Hit(int x, int y, bool indexed) {
    m_list.SetIndexedWalks(indexed);
    const tov::CVisualControlBase* hit = m_list.GetHitControl(tov::point{x, y}, -1, 0, 0, 0);
    m_list.SetIndexedWalks(true);
    return hit;
  }
  // Every pixel and every hit of the frame (and a margin around it) agree.
  void ExpectBothWalksAgree(const std::string& where) {
    const std::vector<std::uint32_t> indexed = Draw(true);
    const std::vector<std::uint32_t> general = Draw(false);
    ASSERT_EQ(indexed.size(), general.size());
    std::size_t painted = 0;
    for (std::size_t i = 0; i < indexed.size(); ++i) {
      if (general[i] != 0xff966464u) ++painted;
      ASSERT_EQ(indexed[i], general[i]) << where << ": pixel " << i % kWidth << "," << i / kWidth;
    }
    // Columns across the icons, the entries' edges and beyond them.
    const int xs[] = {0, 5, 6, 13, 22, 100, 422, 423};
    for (int y = -40; y < kHeight + 40; ++y) {
      for (int x : xs) ASSERT_EQ(Hit(x, y, true), Hit(x, y, false)) << where << ": hit " << x << "," << y;
    }
    m_painted = painted;
  }

  TempDir m_dir;
  char m_oldCwd[4096] = {};
  CFileItemArray m_list;
  std::size_t m_painted = 0;
};

TEST_F(FileListWalksTest, ScrolledListDrawsAndHitsAsTheGeneralWalk) {
  ASSERT_TRUE(m_list.UsesIndex());
  // Some highlights lit, on and off the frame, partly faded.
  for (int n : {0, 1, 5, 40, 41, 600, 1199}) Entry(n).GetHighlight().SetColor(kLit);
  Entry(41).GetHighlight().SetAlpha(100);
  // The top, a partial row, a step of the wheel, the middle, the last rows,
  // past the end, and the list pushed down.
  // (At -11 only the icon of the row below the frame reaches into it.)
  for (int y : {0, -8, -11, -51, -17 * 590 - 3, -17 * 1180, -17 * 1300, 200}) {
    m_list.SetPos(0, y);
    ExpectBothWalksAgree("list at " + std::to_string(y));
    EXPECT_TRUE(m_list.UsesIndex());
    if (y > -17 * 1190) {
      EXPECT_GT(m_painted, 1000u) << "list at " << y << " drew almost nothing";
    }
  }

  // Clipped below a band at the top, as a screen may draw the list.
  m_list.SetPos(0, -51 * 3);
  const kbt::Rect clip{0, 17, kWidth - 1, kHeight - 1};
  EXPECT_EQ(Draw(true, &clip), Draw(false, &clip));
}

// Rows given to the list act as a clip on its drawing and its hits, however
// it is scrolled: nothing of it shows or answers outside them.
TEST_F(FileListWalksTest, VisibleRowsLimitDrawingAndHits) {
  for (int n : {8, 9, 10, 42, 43}) Entry(n).GetHighlight().SetColor(kLit);
  m_list.SetPos(0, -51 * 3);
  const kbt::Rect rows{0, 17, kWidth - 1, 577};
  const std::vector<std::uint32_t> clipped = Draw(true, &rows);
  std::vector<const tov::CVisualControlBase*> hits;
  for (int y = 0; y < kHeight; ++y) hits.push_back(Hit(100, y, true));

  m_list.SetVisibleRows(rows.top, rows.bottom);
  for (const bool indexed : {true, false}) {
    EXPECT_EQ(Draw(indexed), clipped) << (indexed ? "indexed" : "general");
    for (int y = 0; y < kHeight; ++y) {
      const bool inside = y >= rows.top && y <= rows.bottom;
      ASSERT_EQ(Hit(100, y, indexed), inside ? hits[static_cast<std::size_t>(y)] : nullptr) << y;
    }
  }
  EXPECT_NE(hits[10], nullptr) << "an entry lies under the band";
  EXPECT_NE(hits[590], nullptr) << "an entry lies below the rows";
}

TEST_F(FileListWalksTest, FadesGoOnForHighlightsScrolledOutOfTheFrame) {
  // A second list, walked the general way, fades alongside.
  CFileItemArray general;
  Fill(general);
  general.SetIndexedWalks(false);
  auto entryOf = [](CFileItemArray& list, int n) -> CFileItem& {
    auto it = list.GetItems().begin();
    std::advance(it, n);
    return const_cast<CFileItem&>(*it);
  };
  auto light = [&](int n) {
    entryOf(m_list, n).GetHighlight().SetColor(kLit);
    entryOf(general, n).GetHighlight().SetColor(kLit);
  };
  auto expectSameFades = [&](int frame) {
    auto a = m_list.GetItems().begin();
    auto b = general.GetItems().begin();
    for (int n = 0; n < kEntries; ++n, ++a, ++b)
      ASSERT_EQ(a->GetHighlight().GetColor(), b->GetHighlight().GetColor()) << "entry " << n << ", frame " << frame;
  };

  light(3);
  light(4);
  for (int frame = 0; frame < 40; ++frame) {
    if (frame == 5) {
      // Scrolled far away while entries 3 and 4 fade; one is lit again.
      m_list.Move(0, -51 * 100);
      general.Move(0, -51 * 100);
      light(4);
    }
    if (frame == 10) light(1100);
    if (frame == 12) {
      m_list.SetPos(0, 0);
      general.SetPos(0, 0);
    }
    EXPECT_TRUE(m_list.DoFrameAll());
    EXPECT_TRUE(general.DoFrameAll());
    expectSameFades(frame);
  }
  EXPECT_TRUE(m_list.UsesIndex());
  EXPECT_EQ(Entry(3).GetHighlight().GetAlpha(), 0);
  EXPECT_EQ(Entry(1100).GetHighlight().GetAlpha(), 255 - 8 * 30);
}

TEST_F(FileListWalksTest, ChangesTheIndexCannotFollowFallBackToTheGeneralWalk) {
  tov::CVisualControlBase foreign;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"an entry moved into the frame", [&] { Entry(1000).SetPos(22, 100); }},
      {"an entry moved out of its row", [&] { Entry(3).Move(0, 5); }},
      {"a highlight made tall", [&] { Entry(1000).GetHighlight().SetRect(0, -17 * 995, 400, 15); }},
      {"a rectangle written in place", [&] { Entry(1000).GetRectPtr()->top = 40; }},
      {"a child of the list's own",
       [&] {
         foreign.SetRect(0, 0, 800, 600);
         m_list.RegistControl(&foreign);
       }},
      {"an entry taken out of the registry", [&] { m_list.RemoveControl(&Entry(2)); }},
  };
  for (const Case& c : cases) {
    m_list.Clear();
    m_list.SetPos(0, 0);
    Fill(m_list);
    ASSERT_TRUE(m_list.UsesIndex()) << c.what;
    c.change();
    EXPECT_FALSE(m_list.UsesIndex()) << c.what;
    ExpectBothWalksAgree(c.what);
    m_list.RemoveControl(&foreign);
  }
  // Refilled, the list uses its index again.
  m_list.Clear();
  Fill(m_list);
  EXPECT_TRUE(m_list.UsesIndex());

  // An entry put back in its row is followed again.
  Entry(7).Move(0, 3);
  EXPECT_FALSE(m_list.UsesIndex());
  Entry(7).Move(0, -3);
  EXPECT_TRUE(m_list.UsesIndex());
}

// Entries inserted and removed in place: the index still used, its walks
// (which place the rows they reach) answering as the general walks once
// every entry is placed, every entry then at its row in the new order, a
// fading highlight going on with its entry and a removed one gone from the
// fades, an entry placed by other code left where it is.
TEST_F(FileListWalksTest, EditsPutEveryEntryAtItsNewRow) {
  std::vector<std::string> expected;
  for (const CFileItem& entry : m_list.GetItems()) expected.push_back(entry.GetText());
  Entry(10).GetHighlight().SetColor(kLit);  // moves down with the edits above it
  Entry(4).GetHighlight().SetColor(kLit);   // removed while it fades
  using Insertion = CFileItemArray::Insertion;
  const std::vector<std::size_t> removed = {0, 4, 5, 1199};
  const std::vector<Insertion> inserted = {{0, "new 0", CFileItem::Kind::File},
                                           {3, "new 3a", CFileItem::Kind::Folder},
                                           {3, "new 3b", CFileItem::Kind::File},
                                           {5, "new 5", CFileItem::Kind::File},
                                           {kEntries, "new end", CFileItem::Kind::File}};
  m_list.Edit(removed, inserted, 22);
  ASSERT_TRUE(m_list.UsesIndex());
  // The indexed walks first, at places no walk has placed yet; then the
  // general walks, which place everything, at the same places.
  const int places[] = {-17 * 590, 0, -17 * 1180 - 5};
  std::vector<std::vector<std::uint32_t>> pixels;
  std::vector<std::vector<const tov::CVisualControlBase*>> hits;
  for (int y : places) {
    m_list.SetPos(0, y);
    pixels.push_back(Draw(true));
    hits.emplace_back();
    for (int row = 0; row < kHeight; row += 3) hits.back().push_back(Hit(100, row, true));
  }
  for (std::size_t i = 0; i < std::size(places); ++i) {
    m_list.SetPos(0, places[i]);
    EXPECT_TRUE(pixels[i] == Draw(false)) << "list at " << places[i];
    for (int row = 0, n = 0; row < kHeight; row += 3, ++n)
      EXPECT_EQ(hits[i][n], Hit(100, row, false)) << "list at " << places[i] << ", row " << row;
  }
  m_list.SetPos(0, 0);

  std::vector<std::string> after;
  for (std::size_t slot = 0; slot <= static_cast<std::size_t>(kEntries); ++slot) {
    for (const Insertion& i : inserted)
      if (i.before == slot) after.push_back(i.path);
    if (slot < static_cast<std::size_t>(kEntries) && std::find(removed.begin(), removed.end(), slot) == removed.end())
      after.push_back(expected[slot]);
  }
  ASSERT_EQ(m_list.GetCount(), after.size());
  ASSERT_EQ(m_list.GetChildCount(), after.size());
  std::size_t slot = 0;
  for (const CFileItem& entry : m_list.GetItems()) {
    EXPECT_EQ(entry.GetText(), after[slot]) << "entry " << slot;
    EXPECT_EQ(m_list.At(slot), &entry) << "entry " << slot;
    EXPECT_EQ(entry.GetRect().top, CFileItemArray::kPitch * static_cast<int>(slot + 1)) << "entry " << slot;
    EXPECT_EQ(entry.GetRect().left, 22) << "entry " << slot;
    ++slot;
  }
  EXPECT_EQ(m_list.At(after.size()), nullptr);
  for (int frame = 0; frame < 40; ++frame) EXPECT_TRUE(m_list.DoFrameAll());
  const auto lit = std::find(after.begin(), after.end(), expected[10]) - after.begin();
  EXPECT_EQ(Entry(static_cast<int>(lit)).GetHighlight().GetAlpha(), 0) << "the highlight faded with its entry";
  EXPECT_TRUE(m_list.UsesIndex());

  // An edit above an entry lit and one moved by other code, then frames
  // alone: the lit one at its row at once, the frames place the rest, the
  // moved one stays where it was put.
  Entry(600).GetHighlight().SetColor(kLit);
  Entry(700).Move(0, 2);
  const int movedTop = Entry(700).GetRect().top;
  m_list.Edit({}, {{1, "new 1", CFileItem::Kind::File}}, 22);
  EXPECT_EQ(Entry(601).GetRect().top, CFileItemArray::kPitch * 602) << "the lit entry";
  EXPECT_TRUE(m_list.DoFrameAll());
  EXPECT_EQ(Entry(701).GetRect().top, movedTop) << "the entry moved by other code";
  EXPECT_EQ(Entry(1100).GetRect().top, CFileItemArray::kPitch * 1101) << "an entry placed by a frame";
  Entry(701).Move(0, -2 + CFileItemArray::kPitch);
  EXPECT_TRUE(m_list.UsesIndex());

  // Emptied by edits and filled again.
  std::vector<std::size_t> all(m_list.GetCount());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  m_list.Edit(all, {{0, "only", CFileItem::Kind::File}}, 22);
  ASSERT_EQ(m_list.GetCount(), 1u);
  EXPECT_EQ(m_list.At(0)->GetText(), std::string("only"));
  EXPECT_EQ(m_list.At(0)->GetRect().top, CFileItemArray::kPitch);
  EXPECT_TRUE(m_list.UsesIndex());
}

}  // namespace
