#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/MyFrame.h"
#include "fs/Listing.h"
#include "gfx/OffscreenPresenter.h"
#include "gfx/TextRenderer.h"
#include "platform/win32.h"
#include "tests/support/FolderGate.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/SearchHold.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeRedraw.h"
#include "tests/support/Wait.h"
#include "tests/support/XdgOpenStandIn.h"

namespace {

using tavrel::test::FolderGate;
using tavrel::test::ScopedDrives;
using tavrel::test::SearchHold;
using tavrel::test::TempDir;
using tavrel::test::WaitUntil;
using tavrel::test::XdgOpenStandIn;

// The explorer screen without a window: its frames run on the test's thread
// into a canvas in memory, and the pointer handlers are called directly with
// window coordinates. Drive C: is an empty folder, D: a small fixture.
class MyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_c.MakeDir("x"));
    ASSERT_TRUE(m_d.MakeDir("sub"));
    ASSERT_TRUE(m_d.MakeDir("sub/deeper"));
    ASSERT_TRUE(m_d.WriteFile("a file & more.txt", "x"));
    ASSERT_TRUE(m_d.MakeDir("forty"));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(m_d.WriteFile("forty/f" + std::to_string(i)));
    m_drives = std::make_unique<ScopedDrives>("C=" + m_c.path() + ";D=" + m_d.path());
    m_frame = std::make_unique<CMyFrame>();
    ASSERT_TRUE(m_frame->InitOffscreen(800, 600));
  }
  void TearDown() override {
    m_frame.reset();
    EXPECT_TRUE(WaitUntil([] { return brask::CFolderSearch::RunningWorkers() == 0; })) << "a search thread was left";
  }

  // Texts of the entries, in list order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    for (const CFileItem& item : m_frame->GetFileList().GetItems()) texts.push_back(item.GetText());
    return texts;
  }
  std::string Title() const { return m_frame->GetTitleText().GetText(); }
  int ListY() const { return static_cast<int>(m_frame->GetFileList().GetPos().y); }
  // Whether the list's hit test finds an entry at p, in window coordinates.
  bool HitsAnEntry(const tov::point& p) const {
    auto& list = const_cast<CFileItemArray&>(m_frame->GetFileList());
    const tov::CVisualControlBase* hit = list.GetHitControl(p, -1, 0, 0, 0);
    return hit != nullptr && hit->m_typeName == CFileItem::kTypeName;
  }
  std::string Message() const { return m_frame->GetMessageText().GetText(); }
  // Runs frames until the view is built and the opener has answered the
  // opens asked for; false if that never comes.
  bool Built() {
    return WaitUntil([&] {
      m_frame->RunFrame();
      return !m_frame->IsBuilding() && m_frame->GetOpener().Waiting() == 0;
    });
  }
  // Clicks the n-th entry (1-based) of the list as it is placed now, and
  // runs frames until the view it leads to is built.
  void ClickEntry(int n) {
    Click(n);
    EXPECT_TRUE(Built()) << "entry " << n << "'s view";
  }
  // The same without waiting for the view.
  void Click(int n) { m_frame->OnClick(40, ListY() + 17 * n + 7); }
  void ClickEntryNamed(const std::string& text, bool build = true) {
    const std::vector<std::string> texts = Entries();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] != text) continue;
      if (build) return ClickEntry(static_cast<int>(i) + 1);
      return Click(static_cast<int>(i) + 1);
    }
    ADD_FAILURE() << "no entry " << text;
  }

  TempDir m_c, m_d;
  XdgOpenStandIn m_standIn;
  std::unique_ptr<ScopedDrives> m_drives;
  std::unique_ptr<CMyFrame> m_frame;
};

TEST_F(MyFrameTest, StartsInTheDriveViewWithEntriesInAColumn) {
  EXPECT_EQ(Entries(), (std::vector<std::string>{"C:\\", "D:\\"}));
  EXPECT_EQ(Title(), "");
  EXPECT_EQ(m_frame->GetColor(), 0xff966464u);
  int n = 1;
  for (const CFileItem& item : m_frame->GetFileList().GetItems()) {
    EXPECT_EQ(item.GetX(), 22);
    EXPECT_EQ(item.GetY(), 17 * n++);
  }
  EXPECT_TRUE(m_frame->RunFrame());
}

TEST_F(MyFrameTest, NavigatesDownAndBackUpToTheDrives) {
  ClickEntryNamed("D:\\");
  EXPECT_EQ(Title(), "D:\\");
  ASSERT_FALSE(Entries().empty());
  EXPECT_EQ(Entries().front(), "..");
  EXPECT_EQ(Entries().size(), 4u);  // "..", sub, the file, forty

  ClickEntryNamed("D:\\sub");
  EXPECT_EQ(Title(), "D:\\sub");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"..", "D:\\sub\\deeper"}));

  ClickEntry(1);  // ".." keeps the separator of the parent
  EXPECT_EQ(Title(), "D:\\");
  ClickEntry(1);  // ".." on a drive root
  EXPECT_EQ(Title(), "");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"C:\\", "D:\\"}));
}

TEST_F(MyFrameTest, ClicksBesideEntriesDoNothing) {
  const struct {
    int x, y;
  } misses[] = {
      {100, 33},   // the row between the first two entries
      {0, 0},      // the list's own corner
      {600, 20},   // right of the entries
      {100, 300},  // below them
  };
  for (const auto& m : misses) {
    m_frame->OnClick(m.x, m.y);
    EXPECT_EQ(Title(), "") << m.x << "," << m.y;
    EXPECT_EQ(Entries().size(), 2u);
  }
}

TEST_F(MyFrameTest, WheelStopsAtBothEnds) {
  // Two drives fit in the window: no step moves them.
  m_frame->OnWheel(-1, 0);
  EXPECT_EQ(ListY(), 0);

  ClickEntryNamed("D:\\");
  ClickEntryNamed("D:\\forty");
  ASSERT_EQ(Entries().size(), 41u);
  EXPECT_EQ(m_frame->GetFileList().GetItems().back().GetY(), 697);

  // The last entry's bottom (697 + 15) is below the window's last row until
  // the third step; more steps do nothing, and three bring the list home.
  for (int i = 0; i < 3; ++i) m_frame->OnWheel(-1, 0);
  EXPECT_EQ(ListY(), -153);
  for (int i = 0; i < 20; ++i) m_frame->OnWheel(-1, 0);
  EXPECT_EQ(ListY(), -153);
  for (int i = 0; i < 3; ++i) m_frame->OnWheel(1, 0);
  EXPECT_EQ(ListY(), 0);
  m_frame->OnWheel(1, 0);
  EXPECT_EQ(ListY(), 0);

  // Scrolled to the end, the last entry is found where it is drawn.
  for (int i = 0; i < 3; ++i) m_frame->OnWheel(-1, 0);
  const std::string last = Entries().back();  // in the order the folder lists
  ASSERT_EQ(last.rfind("D:\\forty\\", 0), 0u);
  const std::string record = m_standIn.NextRecord();
  ClickEntry(41);
  EXPECT_EQ(Title(), "D:\\forty");
  std::vector<std::string> args;
  ASSERT_TRUE(XdgOpenStandIn::WaitForRecord(record, args));
  EXPECT_EQ(args, (std::vector<std::string>{m_d.path() + "/forty/" + last.substr(9)}));
}

TEST_F(MyFrameTest, ThePathLineHidesAndShieldsScrolledEntries) {
  ClickEntryNamed("D:\\");
  ClickEntryNamed("D:\\forty");
  m_frame->OnWheel(-1, 0);
  ASSERT_EQ(ListY(), -51);
  // Entry 3 lies under the path line now, rows 0 to 15: a click there finds
  // nothing; entry 4 starts where the line ends.
  for (const int y : {0, 7, 15}) EXPECT_FALSE(HitsAnEntry(tov::point{60, y})) << y;
  EXPECT_TRUE(HitsAnEntry(tov::point{60, 17})) << "entry 4's top row";
  m_frame->OnClick(60, 7);
  EXPECT_EQ(Title(), "D:\\forty");
}

TEST_F(MyFrameTest, ANewViewStartsAtTheTop) {
  ASSERT_TRUE(m_d.MakeDir("folders"));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(m_d.MakeDir("folders/d" + std::to_string(i)));
  ClickEntryNamed("D:\\");
  ClickEntryNamed("D:\\folders");
  ASSERT_TRUE(Built());
  for (int i = 0; i < 3; ++i) m_frame->OnWheel(-1, 0);
  ASSERT_EQ(ListY(), -153);
  // Entry 20, 340 - 153 pixels down the window.
  const std::string folder = Entries()[19];
  m_frame->OnClick(60, 340 - 153 + 7);
  EXPECT_EQ(Title(), folder);
  EXPECT_EQ(ListY(), 0);
}

TEST_F(MyFrameTest, FilesOpenWithTheirPathAsOneArgument) {
  ClickEntryNamed("D:\\");
  const std::string record = m_standIn.NextRecord();
  ClickEntryNamed("D:\\a file & more.txt");
  EXPECT_EQ(Title(), "D:\\");  // the view stays
  std::vector<std::string> args;
  ASSERT_TRUE(XdgOpenStandIn::WaitForRecord(record, args));
  EXPECT_EQ(args, (std::vector<std::string>{m_d.path() + "/a file & more.txt"}));
}

// Failures say which entry failed and why, in the system's words, until the
// next view change or the next open that succeeds; the last failure shows.
TEST_F(MyFrameTest, FailuresNameTheEntryUntilTheNextSuccessOrViewChange) {
  EXPECT_EQ(Message(), "");

  // A folder that went after the listing opens as the folder it was, and
  // its view says it cannot be listed.
  ClickEntryNamed("D:\\");
  ASSERT_EQ(rmdir((m_d / "sub/deeper").c_str()), 0);
  ASSERT_EQ(rmdir((m_d / "sub").c_str()), 0);
  ClickEntryNamed("D:\\sub");
  EXPECT_EQ(Title(), "D:\\sub");
  EXPECT_EQ(Entries(), (std::vector<std::string>{".."}));
  EXPECT_EQ(Message(), "D:\\sub: The system cannot find the path specified.");
  ClickEntry(1);
  // A file that went after the listing cannot be opened: the view stays.
  ASSERT_TRUE(m_d.WriteFile("gone.txt"));
  ClickEntry(1);
  ClickEntryNamed("D:\\");
  ASSERT_EQ(unlink((m_d / "gone.txt").c_str()), 0);
  ClickEntryNamed("D:\\gone.txt");
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_EQ(Message(), "D:\\gone.txt: The system cannot find the file specified.");

  // A file with no program to open it, after that: its line replaces the other.
  {
    const std::string path = std::getenv("PATH");
    setenv("PATH", m_c.path().c_str(), 1);
    ClickEntryNamed("D:\\a file & more.txt");
    setenv("PATH", path.c_str(), 1);
  }
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_EQ(Message(),
            "D:\\a file & more.txt: No application is associated with the specified file for this operation.");

  // The next open that succeeds takes the line away.
  m_standIn.NextRecord();
  ClickEntryNamed("D:\\a file & more.txt");
  EXPECT_EQ(Message(), "");
  EXPECT_TRUE(XdgOpenStandIn::WaitUntilNoChildLeft());

  // A drive whose folder does not exist opens with ".." and says so.
  {
    ScopedDrives missing("C=" + m_c.path() + ";E=" + (m_c / "missing"));
    ClickEntry(1);
    EXPECT_EQ(Message(), "") << "the drive view";
    ClickEntryNamed("E:\\");
    EXPECT_EQ(Title(), "E:\\");
    EXPECT_EQ(Entries(), (std::vector<std::string>{".."}));
    EXPECT_EQ(Message(), "E:\\: The system cannot find the path specified.");
    ClickEntry(1);
  }
  EXPECT_EQ(Title(), "");
  EXPECT_EQ(Message(), "");
}

// The opener that finds no program for a file says so after the open has
// started: a later frame shows it, naming the file.
TEST_F(MyFrameTest, TheOpenersLateFailureComesToTheMessageLine) {
  ClickEntryNamed("D:\\");
  setenv("TAVREL_XDG_EXIT", "3", 1);
  m_standIn.NextRecord();
  ClickEntryNamed("D:\\a file & more.txt");
  unsetenv("TAVREL_XDG_EXIT");
  const std::string expected =
      "D:\\a file & more.txt: No application is associated with the specified file for this operation.";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (m_frame->GetMessageText().GetText() != expected && std::chrono::steady_clock::now() < deadline) {
    m_frame->RunFrame();
  }
  EXPECT_EQ(m_frame->GetMessageText().GetText(), expected);
  EXPECT_TRUE(XdgOpenStandIn::WaitUntilNoChildLeft());
}

// The shown folder deleted or moved away: ".." alone stays, the message line
// says so, and ".." goes up to the nearest folder that is still there.
TEST_F(MyFrameTest, TheShownFolderGoneSaysSoAndDotDotFindsTheNearestFolder) {
  const struct {
    const char* what;
    const char* remove;  // under D:, with everything in it
    const char* moveTo;  // or moved there instead, when given
    const char* upTo;    // where ".." leads then
  } cases[] = {
      {"deleted", "sub/deeper", nullptr, "D:\\sub\\"},
      {"deleted with its parent", "sub", nullptr, "D:\\"},
      {"moved away", "sub/deeper", "moved", "D:\\sub\\"},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(m_d / "sub/deeper");
    ASSERT_TRUE(m_d.WriteFile("sub/deeper/inside"));
    m_frame->ShowFolder("D:\\sub\\deeper");
    // The watch starts once the view is built and has shown a while.
    ASSERT_TRUE(tavrel::test::WaitUntil([&] {
      m_frame->RunFrame();
      return m_frame->GetFolderWatch().GetState() == brask::CFolderWatch::State::kWatching;
    })) << c.what;
    std::error_code error;
    if (c.moveTo) {
      std::filesystem::rename(m_d / c.remove, m_d / c.moveTo, error);
    } else {
      std::filesystem::remove_all(m_d / c.remove, error);
    }
    ASSERT_FALSE(error) << c.what;
    EXPECT_TRUE(tavrel::test::WaitUntil([&] {
      m_frame->RunFrame();
      return std::string(m_frame->GetMessageText().GetText()) == CMyFrame::kFolderGoneText;
    })) << c.what;
    EXPECT_EQ(Entries(), std::vector<std::string>{".."}) << c.what;
    ClickEntry(1);
    EXPECT_EQ(Title(), c.upTo) << c.what;
    EXPECT_STREQ(m_frame->GetMessageText().GetText(), "") << c.what;
    if (c.moveTo) std::filesystem::remove_all(m_d / c.moveTo);
  }
}

// The view follows its folder as a fresh listing shows it: changes made
// before the watch was set are found by listing the folder again (their
// frames are this test's to run, so they come first), changes made while it
// watches go in place, an entry that became a folder included.
TEST_F(MyFrameTest, TheViewFollowsItsFolderAsAFreshListingShowsIt) {
  const auto fresh = [&] {
    std::vector<brask::CFile> listed;
    EXPECT_TRUE(brask::ListDirectory(listed, "D:\\forty", brask::LIST_DIRECTORIES));
    std::vector<std::string> texts{".."};
    for (const brask::CFile& file : listed) texts.push_back(file.GetPath());
    return texts;
  };
  const auto kindOf = [&](const std::string& text) {
    for (const CFileItem& item : m_frame->GetFileList().GetItems())
      if (item.GetText() == text) return item.GetListedKind();
    return CFileItem::Kind::Unknown;
  };
  // A listing of the folder again goes on in frames that may show nothing
  // new: they ask for the next one, or a resting loop would leave it halfway.
  bool relistRested = false;
  const auto follows = [&] {
    return WaitUntil([&] {
      m_frame->RunFrame();
      if (m_frame->IsRelisting() && !m_frame->KeepsTicking()) relistRested = true;
      return m_frame->GetFolderWatch().GetState() == brask::CFolderWatch::State::kWatching && !m_frame->IsRelisting() &&
             Entries() == fresh();
    });
  };
  m_frame->ShowFolder("D:\\forty");
  ASSERT_TRUE(Built());
  std::error_code error;
  std::filesystem::remove(m_d / "forty/f0", error);
  std::filesystem::remove(m_d / "forty/f7", error);
  ASSERT_TRUE(m_d.MakeDir("forty/f7"));
  ASSERT_TRUE(m_d.WriteFile("forty/new"));
  ASSERT_TRUE(follows()) << "changes before the watch";
  EXPECT_FALSE(relistRested) << "a frame of the new listing let the loop rest";
  EXPECT_EQ(kindOf("D:\\forty\\f7"), CFileItem::Kind::Folder);

  std::filesystem::rename(m_d / "forty/f10", m_d / "forty/zz", error);
  std::filesystem::remove(m_d / "forty/f7", error);
  ASSERT_TRUE(m_d.WriteFile("forty/f7"));
  ASSERT_TRUE(m_d.MakeDir("forty/A folder"));
  ASSERT_TRUE(follows()) << "changes while watching";
  EXPECT_EQ(kindOf("D:\\forty\\f7"), CFileItem::Kind::File);
  EXPECT_EQ(kindOf("D:\\forty\\A folder"), CFileItem::Kind::Folder);
}

// A line too wide for the band gives up the middle of the entry's path.
TEST_F(MyFrameTest, ALongEntryIsElidedInTheMiddle) {
  std::string path = "D:\\start";
  for (int i = 0; i < 30; ++i) path += "\\folder" + std::to_string(i);
  path += "\\the-name.txt";
  m_frame->ShowError(path.c_str(), ERROR_FILE_NOT_FOUND);
  const std::string line = m_frame->GetMessageText().GetText();
  const std::string reason = ": The system cannot find the file specified.";
  EXPECT_EQ(line.rfind("D:\\start", 0), 0u) << line;
  ASSERT_GT(line.size(), reason.size());
  EXPECT_NE(line.find("the-name.txt" + reason), std::string::npos) << line;
  EXPECT_NE(line.find("..."), std::string::npos) << line;
  EXPECT_LE(kbt::TextRenderer::Shared().MeasureText(line), 721 - 22);
  // A short one stays whole.
  m_frame->ShowError("D:\\x.txt", ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(m_frame->GetMessageText().GetText(), "D:\\x.txt: The system cannot find the file specified.");
}

// While a message shows, the list keeps above its band at the bottom.
TEST_F(MyFrameTest, TheMessageBandHidesAndShieldsTheListBehindIt) {
  ClickEntryNamed("D:\\");
  ClickEntryNamed("D:\\forty");
  const tov::point inBand{60, 17 * 34 + 7};  // entry 34
  EXPECT_TRUE(HitsAnEntry(inBand));
  m_frame->ShowError("D:\\x", ERROR_ACCESS_DENIED);
  EXPECT_STREQ(m_frame->GetMessageText().GetText(), "D:\\x: Access is denied.");
  EXPECT_FALSE(HitsAnEntry(inBand));
  const tov::point above{60, 17 * 33 + 7};
  EXPECT_TRUE(HitsAnEntry(above));
}

TEST_F(MyFrameTest, FrameRateTextHasTwoDecimals) {
  for (int i = 0; i < 3; ++i) m_frame->RunFrame();
  const std::string text = m_frame->GetFrameRateText().GetText();
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[text.size() - 3], '.');
  EXPECT_EQ(m_frame->GetFrameRateText().GetX(), 730);
  EXPECT_EQ(m_frame->GetFrameRateText().GetY(), 580);
}

// The explorer's frames, drawn and shown only where they changed, show
// what a whole redraw of the same state shows, whatever the pointer, the
// wheel and the views do: hovers light entries and their highlights fade,
// the list scrolls, views change, messages come and go, and the frame-rate
// text changes by itself.
TEST_F(MyFrameTest, FramesDrawnWhereTheyChangedShowWhatWholeFramesShow) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int frame = 0; frame < 200; ++frame) {
      switch (pick(8)) {
        case 0:
        case 1:
        case 2:
          m_frame->m_graphicsManager.QueuePointerEvent(
              kbt::PointerEvent{kbt::PointerEvent::Kind::Motion, 0, pick(500), pick(620) - 10});
          break;
        case 3: m_frame->OnWheel(pick(2) ? 120 : -120, 0); break;
        case 4: {
          const char* views[] = {"D:\\forty", "D:\\", "D:\\sub"};
          if (pick(4) == 0)
            m_frame->ShowDrives();
          else
            m_frame->ShowFolder(views[pick(3)]);
          break;
        }
        case 5: m_frame->ShowError("D:\\x", pick(2) ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED); break;
        default: break;  // the highlights fade
      }
      ASSERT_TRUE(m_frame->RunFrame());
      ASSERT_EQ(tavrel::test::DiffersFromWholeRedraw(*m_frame), "") << "seed " << seed << ", frame " << frame;
    }
  }
}

// What a list shows of each entry: its text, its place and its picture.
struct Shown {
  std::string text;
  int x, y;
  const void* picture;
  friend bool operator==(const Shown&, const Shown&) = default;
};
std::vector<Shown> ShownEntries(const CMyFrame& frame) {
  std::vector<Shown> shown;
  for (const CFileItem& item : frame.GetFileList().GetItems())
    shown.push_back({item.GetText(), item.GetX(), item.GetY(), item.GetIcon().GetPicture()});
  return shown;
}

// A folder view built one entry a frame ends as the one built in one go:
// the same entries, in the same order, at the same places, with the same
// pictures (a link to a folder is a folder, a dangling link a file).
TEST_F(MyFrameTest, AFolderBuiltOverManyFramesEndsAsOneBuiltAtOnce) {
  ASSERT_TRUE(m_d.MakeDir("mixed"));
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(m_d.WriteFile("mixed/file" + std::to_string(i)));
    if (i % 5 == 0) {
      ASSERT_TRUE(m_d.MakeDir("mixed/dir" + std::to_string(i)));
    }
  }
  ASSERT_EQ(symlink((m_d / "sub").c_str(), (m_d / "mixed/to-sub").c_str()), 0);
  ASSERT_EQ(symlink((m_d / "gone").c_str(), (m_d / "mixed/dangling").c_str()), 0);

  m_frame->ShowFolder("D:\\mixed");
  ASSERT_TRUE(Built());
  const std::vector<Shown> atOnce = ShownEntries(*m_frame);
  ASSERT_EQ(atOnce.size(), 39u);

  m_frame->ShowDrives();
  m_frame->SetBuildSlice(std::chrono::nanoseconds(0));
  m_frame->ShowFolder("D:\\mixed");
  EXPECT_LE(Entries().size(), 2u);  // ".." and at most the first slice's one entry
  int frames = 0;
  ASSERT_TRUE(WaitUntil([&] {
    EXPECT_TRUE(m_frame->RunFrame());
    ++frames;
    EXPECT_LE(Entries().size(), static_cast<std::size_t>(frames) + 2) << "one entry a frame";
    return !m_frame->IsBuilding();
  }));
  EXPECT_GE(frames, 37);
  EXPECT_EQ(ShownEntries(*m_frame), atOnce);
  const auto picture = [&](const std::string& text) {
    for (const Shown& s : atOnce)
      if (s.text == text) return s.picture;
    return static_cast<const void*>(nullptr);
  };
  EXPECT_EQ(picture("D:\\mixed\\to-sub"), picture("D:\\mixed\\dir0"));
  EXPECT_EQ(picture("D:\\mixed\\dangling"), picture("D:\\mixed\\file0"));
  EXPECT_NE(picture("D:\\mixed\\dir0"), picture("D:\\mixed\\file0"));
}

// While a view builds, the pointer works on what is there: the hover lights,
// the wheel scrolls, and a click on ".." or on an entry leaves the rest of
// the folder unread.
TEST_F(MyFrameTest, TheListWorksWhileItBuildsAndAViewChangeStopsTheBuild) {
  ClickEntryNamed("D:\\");
  m_frame->SetBuildSlice(std::chrono::nanoseconds(0));
  ClickEntryNamed("D:\\forty", false);
  const auto framesUntil = [&](std::size_t entries) {
    return WaitUntil([&] {
      m_frame->RunFrame();
      return Entries().size() >= entries;
    });
  };
  ASSERT_TRUE(framesUntil(4));
  ASSERT_TRUE(m_frame->IsBuilding());
  const std::size_t built = Entries().size();
  ASSERT_LT(built, 41u);

  m_frame->m_graphicsManager.QueuePointerEvent(kbt::PointerEvent{kbt::PointerEvent::Kind::Motion, 0, 100, 17 * 3 + 7});
  m_frame->RunFrame();
  const auto& items = m_frame->GetFileList().GetItems();
  EXPECT_GT(std::next(items.begin(), 2)->GetHighlight().GetAlpha(), 0);
  // The wheel goes as far as the entries built so far reach.
  m_frame->OnWheel(-1, 0);
  EXPECT_EQ(ListY(), 0);
  ASSERT_TRUE(framesUntil(38));
  ASSERT_TRUE(m_frame->IsBuilding());
  m_frame->OnWheel(-1, 0);
  EXPECT_EQ(ListY(), -51);
  m_frame->OnWheel(1, 0);

  Click(1);  // ".."
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_LE(Entries().size(), 2u);  // "..", maybe the first of D:\ ...
  ASSERT_TRUE(Built());
  EXPECT_EQ(Entries().size(), 4u);  // ... and none of forty's

  ClickEntryNamed("D:\\forty", false);
  ASSERT_TRUE(framesUntil(2));
  ASSERT_TRUE(m_frame->IsBuilding());
  m_standIn.NextRecord();
  ClickEntryNamed("D:\\forty\\" + Entries()[1].substr(9), false);  // a file: the view stays and goes on
  EXPECT_TRUE(m_frame->IsBuilding());
  ClickEntry(1);
  ClickEntryNamed("D:\\sub");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"..", "D:\\sub\\deeper"}));
}

// A folder whose search does not answer: from the click on, the view shows
// ".." and the reading line, and ".." and the back button leave it at once.
// Opened again meanwhile, it waits for the search left behind, and fills
// once the folder answers.
TEST_F(MyFrameTest, AViewWhoseSearchWaitsIsLiveAndCanBeLeft) {
  FolderGate gate("D:\\stuck", {"one", "two"});
  m_frame->SetSearchSource(gate.Maker());
  ClickEntryNamed("D:\\");
  m_frame->ShowFolder("D:\\stuck");
  EXPECT_EQ(Title(), "D:\\stuck");
  EXPECT_EQ(Entries(), (std::vector<std::string>{".."}));
  EXPECT_EQ(Message(), "Reading\xE2\x80\xA6 0 entries");
  ASSERT_TRUE(WaitUntil([&] { return gate.Held() == 1; }));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m_frame->RunFrame());
  EXPECT_TRUE(m_frame->IsBuilding());
  EXPECT_EQ(Message(), "Reading\xE2\x80\xA6 0 entries");

  ClickEntry(1);  // ".."
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_EQ(Message(), "");
  m_frame->ShowFolder("D:\\stuck");
  m_frame->OnBack(0, 0);
  EXPECT_EQ(Title(), "D:\\");
  ASSERT_TRUE(Built());
  EXPECT_EQ(Entries().size(), 4u);

  m_frame->ShowFolder("D:\\stuck");
  for (int i = 0; i < 3; ++i) m_frame->RunFrame();
  EXPECT_EQ(gate.Opens(), 1) << "a second search of a folder that does not answer";
  gate.Release();
  ASSERT_TRUE(Built());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"..", "D:\\stuck\\one", "D:\\stuck\\two"}));
  EXPECT_EQ(Message(), "");
}

// Entries that come a few at a time are each added once, in their order.
TEST_F(MyFrameTest, EntriesThatComeSlowlyAreAddedOnceEach) {
  FolderGate gate("D:\\slow", {"one", "two"}, 1);
  m_frame->SetSearchSource(gate.Maker());
  m_frame->ShowFolder("D:\\slow");
  ASSERT_TRUE(WaitUntil([&] { return gate.Held() == 1; }));
  ASSERT_TRUE(WaitUntil([&] {
    m_frame->RunFrame();
    return Entries().size() == 2;
  }));
  for (int i = 0; i < 3; ++i) m_frame->RunFrame();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"..", "D:\\slow\\one"}));
  EXPECT_EQ(Message(), "") << "the reading line goes with the first entry";
  EXPECT_TRUE(m_frame->IsBuilding());
  gate.Release();
  ASSERT_TRUE(Built());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"..", "D:\\slow\\one", "D:\\slow\\two"}));
}

// The reading line counts what the system's search has read, a few times a
// second; here at every frame. The search is held a few thousand names in.
TEST_F(MyFrameTest, TheReadingLineCountsTheNamesReadSoFar) {
  ASSERT_TRUE(m_d.MakeDir("big"));
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(m_d.WriteFile("big/f" + std::to_string(i)));
  SearchHold hold;
  m_frame->SetProgressPeriod(std::chrono::nanoseconds(0));
  m_frame->ShowFolder("D:\\big");
  ASSERT_TRUE(hold.WaitUntilHeld());
  for (int i = 0; i < 2; ++i) m_frame->RunFrame();  // the first is ShowFolder's own
  const std::string line = Message();
  EXPECT_EQ(line.rfind("Reading\xE2\x80\xA6 ", 0), 0u) << line;
  EXPECT_NE(line, "Reading\xE2\x80\xA6 0 entries");
  EXPECT_EQ(Entries().size(), 1u);
  hold.Release();
  ASSERT_TRUE(Built());
  EXPECT_EQ(Entries().size(), 10001u);
  EXPECT_EQ(Message(), "");
}

}  // namespace

// Pointer events through the frames, as the window system gives them.
class MyFramePointerTest : public MyFrameTest {
 protected:
  kbt::OffscreenPresenter& Presenter() { return *m_frame->m_graphicsManager.GetOffscreenPresenter(); }
  void Queue(kbt::PointerEvent::Kind kind, std::uint8_t button, int x, int y) {
    m_frame->m_graphicsManager.QueuePointerEvent(kbt::PointerEvent{kind, button, x, y});
  }
  // `count` notches away from the top (towards it for a positive count),
  // `gapMs` apart, one a frame; returns how far the list moved down.
  int Notches(int count, std::uint32_t gapMs) {
    const int before = ListY();
    for (int i = 0; i < std::abs(count); ++i) {
      Presenter().AdvanceClock(gapMs);
      Queue(kbt::PointerEvent::Kind::Press, count > 0 ? 4 : 5, 600, 300);
      m_frame->RunFrame();
    }
    return before - ListY();
  }
  // Opens D:\many, a folder of 400 files, and lets its first frame show.
  void OpenMany() {
    ASSERT_TRUE(m_d.MakeDir("many"));
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(m_d.WriteFile("many/f" + std::to_string(1000 + i)));
    ClickEntryNamed("D:\\");
    ClickEntryNamed("D:\\many");
    ASSERT_TRUE(Built());
    Presenter().AdvanceClock(1000);
    m_frame->RunFrame();
  }
};

// An entry added above the one under the pointer, in view: the entry that
// comes under the pointer lights, and the one lit before keeps fading as it
// moves down with its row.
TEST_F(MyFramePointerTest, AnEntryAddedInViewLightsTheOneThatComesUnderThePointer) {
  m_frame->ShowFolder("D:\\forty");
  ASSERT_TRUE(Built());
  ASSERT_TRUE(WaitUntil([&] {
    m_frame->RunFrame();
    return m_frame->GetFolderWatch().GetState() == brask::CFolderWatch::State::kWatching && !m_frame->IsRelisting();
  }));
  const auto entry = [&](int n) -> const CFileItem& {
    auto it = m_frame->GetFileList().GetItems().begin();
    std::advance(it, n - 1);
    return *it;
  };
  Queue(kbt::PointerEvent::Kind::Motion, 0, 100, 17 * 5 + 7);
  m_frame->RunFrame();
  const std::string lit = entry(5).GetText();
  for (int i = 0; i < 10; ++i) m_frame->RunFrame();  // fading
  ASSERT_GT(entry(5).GetHighlight().GetAlpha(), 0);
  ASSERT_EQ(entry(4).GetHighlight().GetAlpha(), 0);
  ASSERT_TRUE(m_d.WriteFile("forty/a"));  // before f0: entry 2
  ASSERT_TRUE(WaitUntil([&] {
    m_frame->RunFrame();
    return m_frame->GetFileList().GetCount() == 42;
  }));
  EXPECT_EQ(entry(6).GetText(), lit);
  EXPECT_GT(entry(6).GetHighlight().GetAlpha(), 0) << "the highlight went with its entry";
  EXPECT_LT(entry(6).GetHighlight().GetAlpha(), entry(5).GetHighlight().GetAlpha());
  EXPECT_GT(entry(5).GetHighlight().GetAlpha(), 200) << "the entry now under the pointer is lit";
}

TEST_F(MyFramePointerTest, QuickNotchesStepFurtherOnTheDocumentedCurve) {
  OpenMany();
  // 401 entries: the list may scroll 17 * 401 + 14 - 599 pixels, rounded up
  // to a step.
  ASSERT_EQ(m_frame->GetScrollBar().GetMaxOffset(), 6273);
  EXPECT_EQ(Notches(-20, 200), 20 * 51) << "slow notches";
  EXPECT_EQ(Notches(20, 200), -20 * 51);
  // 51 * (1 + 1 + 2 + 2 + ... + 10 + 10)
  EXPECT_EQ(Notches(-20, 20), 110 * 51) << "quick notches";
  // A notch the other way starts a new run; the steps reach 561 at most.
  EXPECT_EQ(Notches(1, 20), -51);
  EXPECT_EQ(Notches(-1, 20), 51);
  EXPECT_EQ(Notches(20, 20), -110 * 51) << "back home in one quick run";
  EXPECT_EQ(ListY(), 0);
  EXPECT_EQ(Notches(-40, 20), 6273) << "up to the end, not past it";
  int steps = 0;
  for (int y = ListY(); y < 0; ++steps) {
    Notches(1, 20);
    EXPECT_LE(ListY() - y, 561);
    y = ListY();
  }
  EXPECT_GT(steps, 11);
}

TEST_F(MyFramePointerTest, TheScrollBarDragsAndPagesTheList) {
  using Kind = kbt::PointerEvent::Kind;
  OpenMany();
  const CPellamScrollBar& bar = m_frame->GetScrollBar();
  EXPECT_EQ(bar.GetAbsRect(), (tov::rect{788, 17, 800, 600}));
  EXPECT_EQ(bar.GetFade(), 0) << "hidden until woken";

  // A click on the track below the thumb pages by the 34 rows that show
  // whole; above it back.
  const int thumbBottom = bar.GetThumbTop() + bar.GetThumbLength();
  Queue(Kind::Press, 1, 794, 500);
  Queue(Kind::Release, 1, 794, 500);
  m_frame->RunFrame();
  EXPECT_EQ(ListY(), -34 * 17);
  EXPECT_GT(bar.GetFade(), 0);
  EXPECT_EQ(Title(), "D:\\many") << "a press on the bar opens nothing";
  Queue(Kind::Press, 1, 794, 18);
  Queue(Kind::Release, 1, 794, 18);
  m_frame->RunFrame();
  EXPECT_EQ(ListY(), 0);

  // The thumb follows the pointer frame by frame, down to the end, and
  // leaves the list where it is let go.
  Queue(Kind::Motion, 0, 794, thumbBottom - 2);
  Queue(Kind::Press, 1, 794, thumbBottom - 2);
  m_frame->RunFrame();
  EXPECT_TRUE(bar.IsDragging());
  int before = ListY();
  for (int y = thumbBottom; y < 600; y += 40) {
    Queue(Kind::Motion, 0, 794, y);
    m_frame->RunFrame();
    EXPECT_LT(ListY(), before) << y;
    before = ListY();
  }
  Queue(Kind::Motion, 0, 300, 599);
  m_frame->RunFrame();
  EXPECT_EQ(ListY(), -6273) << "dragged past the track's end, wherever the pointer goes";
  Queue(Kind::Release, 1, 300, 599);
  Queue(Kind::Motion, 0, 300, 200);
  m_frame->RunFrame();
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_EQ(ListY(), -6273);
  EXPECT_EQ(bar.GetThumbTop() + bar.GetThumbLength(), 600);
  EXPECT_EQ(Title(), "D:\\many");
}

// Rows whose path is wider than the entry: the drawn text keeps the drive
// and the name within the entry's 400 pixels, and the entry's text, which a
// click opens, is the whole path.
TEST_F(MyFramePointerTest, DeepRowsDrawTheirNameWithinTheEntry) {
  std::string deep = "deep";
  ASSERT_TRUE(m_d.MakeDir(deep));
  for (int level = 0; level < 14; ++level) {
    deep += "/level-" + std::to_string(level);
    ASSERT_TRUE(m_d.MakeDir(deep));
  }
  ASSERT_TRUE(m_d.WriteFile(deep + "/the-name.txt"));
  std::string folder = "D:\\" + deep;
  for (char& c : folder)
    if (c == '/') c = '\\';
  m_frame->ShowFolder(folder.c_str());
  ASSERT_TRUE(Built());
  ASSERT_EQ(Entries().size(), 2u);
  EXPECT_EQ(Entries()[1], folder + "\\the-name.txt");
  m_frame->RunFrame();
  const kbt::Canvas& canvas = *m_frame->GetFrameCanvas();
  bool inkRightOfEntry = false;
  for (int y = 34; y < 49; ++y)
    for (int x = 422; x < 788; ++x) inkRightOfEntry |= canvas.Pixel(x, y) != 0xff966464u;
  EXPECT_FALSE(inkRightOfEntry);
  // The icon answers for its entry.
  const std::string record = m_standIn.NextRecord();
  m_frame->OnClick(14, 2 * 17 + 5);
  std::vector<std::string> args;
  ASSERT_TRUE(XdgOpenStandIn::WaitForRecord(record, args));
  EXPECT_EQ(args, (std::vector<std::string>{m_d.path() + "/" + deep + "/the-name.txt"}));
}

// ".." and the back button bring the folder they come from into view, at
// the row it was clicked on, lit; from a view not opened by a click, in the
// middle of the window.
TEST_F(MyFramePointerTest, GoingUpShowsTheFolderItCameFromLit) {
  ASSERT_TRUE(m_d.MakeDir("tree"));
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(m_d.MakeDir("tree/d" + std::to_string(1000 + i)));
  ClickEntryNamed("D:\\");
  ClickEntryNamed("D:\\tree");
  ASSERT_TRUE(Built());
  m_frame->ScrollTo(17 * 300 - 170);  // entry 300 at window row 170
  const std::string folder = Entries()[299];
  m_frame->OnClick(60, 170 + 7);
  ASSERT_EQ(Title(), folder);
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "back button" : "..");
    if (back) {
      ClickEntryNamed(folder);
      ASSERT_EQ(Title(), folder);
      m_frame->OnBack(0, 0);
    } else {
      ClickEntry(1);
    }
    // A parent keeps its separator.
    ASSERT_EQ(Title(), "D:\\tree\\");
    ASSERT_TRUE(Built());
    m_frame->RunFrame();
    EXPECT_EQ(ListY(), -(17 * 300 - 170));
    const CFileItem& entry = *std::next(m_frame->GetFileList().GetItems().begin(), 299);
    EXPECT_EQ(entry.GetText(), folder);
    EXPECT_GT(entry.GetHighlight().GetAlpha(), 0);
  }
  // From D:\tree\ (reached by going up) to D:\, where D:\tree is lit.
  m_frame->OnBack(0, 0);
  ASSERT_TRUE(Built());
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_EQ(ListY(), 0) << "D:\\ has five entries: nothing to scroll";
  for (const CFileItem& entry : m_frame->GetFileList().GetItems())
    EXPECT_EQ(entry.GetHighlight().GetAlpha() > 0, entry.GetTextView() == "D:\\tree") << entry.GetText();
}
