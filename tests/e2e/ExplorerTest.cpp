// The explorer as a whole: the real program under the test's own Xvfb, on
// fixture drives, worked with the real pointer through XTest. What it shows is
// read from its caption and its window's pixels, what it opens from a
// stand-in xdg-open. Each step leaves a screenshot in the build folder.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ExplorerProcess.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/XdgOpenStandIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

constexpr const char* kTitle = "Tavrel Explorer - v0.000000001(\xCE\xB2" "1)";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kWheelStep = 51;
// Where the pointer rests between steps: inside the window, right of every
// entry, so that it lights nothing and the wheel reaches the window.
constexpr int kParkX = 600;
constexpr int kParkY = 300;

// The names in `folder` in the order the system lists them, without "." and
// "..": the order of the explorer's entries after "..".
std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The entry number of `name` in the folder view of `folder` (".." is 1), or 0.
int EntryOf(const std::string& folder, const std::string& name) {
  const std::vector<std::string> names = ListingOrder(folder);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i) + 2;
  return 0;
}

std::string Describe(const std::vector<int>& rows) {
  std::ostringstream out;
  out << "{";
  for (std::size_t i = 0; i < rows.size(); ++i) out << (i ? " " : "") << rows[i];
  out << "}";
  return out.str();
}

std::string Describe(const std::vector<std::string>& args) {
  std::ostringstream out;
  for (const std::string& a : args) out << "[" << a << "] ";
  return out.str();
}

// A working folder for the program holding the build's two pictures.
std::string WorkingFolderWithPictures(const TempDir& root) {
  root.MakeDir("work");
  for (const char* picture : {"folder.bmp", "file.bmp"})
    std::filesystem::copy_file(std::string(TAVREL_PICTURES_DIR) + "/" + picture, root / ("work/" + std::string(picture)));
  return root / "work";
}

class ExplorerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb";
    // Anything the program leaves running when it ends comes to this
    // process, where the end of each run looks for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_x = std::make_unique<XClient>();
    ASSERT_TRUE(m_x->ok());
    std::filesystem::create_directories(TAVREL_SCREENSHOT_DIR);
  }

  // Starts the program in `workingFolder` with the environment as it stands
  // and waits for its first frame.
  void Start(const std::string& workingFolder) {
    m_record = m_opener.NextRecord();
    m_program = std::make_unique<ExplorerProcess>(TAVREL_EXPLORER_PATH, workingFolder);
    ASSERT_TRUE(m_program->started()) << "cannot start " << TAVREL_EXPLORER_PATH;
    m_window = m_x->WaitForWindowByName(kTitle, 20s);
    ASSERT_NE(m_window, 0u) << "no window with the explorer's caption";
    XClient::Geometry geometry;
    ASSERT_TRUE(m_x->GetGeometry(m_window, &geometry));
    EXPECT_EQ(geometry.width, static_cast<unsigned>(kWidth));
    EXPECT_EQ(geometry.height, static_cast<unsigned>(kHeight));
    // The first frame has the screen's colour where nothing is drawn.
    Image image;
    ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && image.At(790, 10) == kScreenColor; }, 20s))
        << "no frame in the window";
    Park();
  }

  bool Capture(Image* image) {
    return m_x->Capture(m_window, image) && image->width == kWidth && image->height == kHeight;
  }

  // Keeps the window as it is now as <build>/tests/e2e/screenshots/<step>.png.
  void Shot(const std::string& step) {
    EXPECT_TRUE(m_x->Screenshot(m_window, std::string(TAVREL_SCREENSHOT_DIR) + "/" + step + ".png")) << step;
  }

  void Park() { m_x->MovePointerIn(m_window, kParkX, kParkY); }

  // A left click at (x, y) in the window as a person makes it, then the
  // pointer goes back to rest.
  void ClickAt(int x, int y) {
    ASSERT_TRUE(m_x->MovePointerIn(m_window, x, y));
    ASSERT_TRUE(m_x->Press(1));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(m_x->Release(1));
    Park();
  }
  void ClickEntry(int n, int scroll = 0) { ClickAt(60, EntryTop(n, scroll) + 7); }

  // Waits until the caption is `caption` and exactly entries 1..`entries`
  // show (as far as the window reaches); m_image is then that view.
  ::testing::AssertionResult WaitForView(const std::string& caption, int entries) {
    std::vector<int> expected;
    for (int n = 1; n <= entries && EntryTop(n) + 13 < kHeight; ++n) expected.push_back(n);
    std::string seenCaption;
    std::vector<int> seenRows;
    const bool shown = WaitUntil(
        [&] {
          seenCaption = m_x->NetWmName(m_window);
          Image image;
          if (seenCaption != caption || !Capture(&image)) return false;
          seenRows = RowsWithInk(image);
          if (seenRows != expected) return false;
          m_image = std::move(image);
          return true;
        },
        10s);
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected caption \"" << caption << "\" with entries "
                                         << Describe(expected) << ", saw \"" << seenCaption << "\" with "
                                         << Describe(seenRows);
  }

  // Waits until the window shows no highlight; m_image is then that frame.
  ::testing::AssertionResult WaitForNoHighlight() {
    Image image;
    if (WaitUntil([&] { return Capture(&image) && !AnyHighlight(image); }, 10s)) {
      m_image = std::move(image);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "a highlight stays lit";
  }

  // Waits until the list shows as `home` moved up by dy.
  ::testing::AssertionResult WaitForListMovedUp(const Image& home, int dy) {
    Image image;
    if (WaitUntil([&] { return Capture(&image) && ListMovedUp(home, image, dy); }, 10s)) {
      m_image = std::move(image);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the list did not come to " << -dy << " pixels from where it was";
  }

  // Once this returns, every pointer event sent before has been handled: one
  // wheel step away from the top must show, then one back. The pointer must
  // be at rest and the list at the top.
  ::testing::AssertionResult HandledSoFar() {
    if (auto r = WaitForNoHighlight(); !r) return r;
    const Image home = m_image;
    m_x->Wheel(-1);
    if (auto r = WaitForListMovedUp(home, kWheelStep); !r) return r;
    m_x->Wheel(1);
    return WaitForListMovedUp(home, 0);
  }

  // No xdg-open ran for this program: none is running or unreaped, none has
  // left its record.
  ::testing::AssertionResult NoOpenerStarted() {
    if (!m_program->Children().empty()) return ::testing::AssertionFailure() << "the program has a child";
    if (access(m_record.c_str(), F_OK) == 0) {
      std::vector<std::string> args;
      XdgOpenStandIn::WaitForRecord(m_record, args);
      return ::testing::AssertionFailure() << "xdg-open ran with " << Describe(args);
    }
    return ::testing::AssertionSuccess();
  }

  // What the stand-in xdg-open was given, once it has run.
  std::vector<std::string> OpenedArguments() {
    std::vector<std::string> args;
    EXPECT_TRUE(XdgOpenStandIn::WaitForRecord(m_record, args)) << "xdg-open did not run";
    std::filesystem::remove(m_record);
    return args;
  }

  // Holds the pointer over entry n, moving it by a pixel at a time so that
  // every frame sees a hover, until the entry's highlight shows at full
  // strength; m_image is then that frame.
  ::testing::AssertionResult HoverUntilLit(int n, int scroll = 0) {
    const int y = EntryTop(n, scroll) + 7;
    int step = 0;
    double seen = -1;
    Image image;
    const bool lit = WaitUntil(
        [&] {
          m_x->MovePointerIn(m_window, kHighlightProbeX - 20 + (++step & 1), y);
          if (!Capture(&image)) return false;
          seen = HighlightOpacity(image.At(kHighlightProbeX, y));
          return seen >= 0.93;
        },
        10s);
    if (lit) {
      m_image = std::move(image);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "entry " << n << " not lit, opacity " << seen;
  }

  // With the pointer gone from entry n, its highlight fades without ever
  // brightening again and ends exactly as the screen's colour.
  ::testing::AssertionResult WaitUntilFaded(int n, int scroll = 0) {
    const int y = EntryTop(n, scroll) + 7;
    double lowest = 1;
    std::ostringstream trouble;
    Image image;
    const bool gone = WaitUntil(
        [&] {
          if (!Capture(&image)) return false;
          const std::uint32_t pixel = image.At(kHighlightProbeX, y);
          const double opacity = HighlightOpacity(pixel);
          if (opacity < 0) trouble << " colour " << std::hex << pixel << std::dec;
          // Below half strength the last hover is long handled: from there
          // the fade only goes down.
          if (lowest < 0.5 && opacity > lowest + 0.02) trouble << " brightened to " << opacity;
          lowest = std::min(lowest, opacity);
          return pixel == kScreenColor;
        },
        5s);
    if (!gone) return ::testing::AssertionFailure() << "still lit, opacity " << lowest << trouble.str();
    if (!trouble.str().empty()) return ::testing::AssertionFailure() << "fade:" << trouble.str();
    return ::testing::AssertionSuccess();
  }

  // Closes the window as a window manager would and expects the program to
  // end with status 0, leaving no process behind.
  void ExpectCleanClose(const std::string& step) {
    // The xdg-open runs it started have ended and been reaped.
    EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); }, 10s)) << "a child of the program stays";
    ASSERT_TRUE(m_x->SendDeleteWindow(m_window));
    const std::optional<int> status = m_program->WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << step << ": the program did not end after the close request";
    EXPECT_EQ(*status, 0) << step;
    EXPECT_TRUE(m_x->WaitForGone(m_window, 5s));
    std::string left;
    for (const ProcessInfo& child : ChildrenOf(getpid()))
      if (child.name != "Xvfb") left += " " + child.name + "(" + child.state + ")";
    EXPECT_TRUE(left.empty()) << step << ": left behind:" << left;
  }

  std::unique_ptr<XClient> m_x;
  XdgOpenStandIn m_opener;
  std::string m_record;
  std::unique_ptr<ExplorerProcess> m_program;
  Window m_window = 0;
  Image m_image;  // the frame the last wait accepted
};

// Drive view, folder views, "..", the hover highlight, opening a file, the
// places where a click does nothing, and the close.
TEST_F(ExplorerE2eTest, NavigatesDrivesAndFoldersAndOpensFiles) {
  TempDir root;
  for (const char* folder : {"c", "c/alpha", "d", "d/sub", "d/docs", "e"}) ASSERT_TRUE(root.MakeDir(folder));
  for (const char* file : {"c/readme.txt", "d/sub/one.txt", "d/sub/two.txt", "d/sub/three.txt",
                           "d/my file & notes.txt", "d/plain.txt"})
    ASSERT_TRUE(root.WriteFile(file, "text"));
  const std::string d = root / "d";
  ScopedDrives drives("C=" + (root / "c") + ";D=" + d + ";E=" + (root / "e"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));

  // The drive view: one entry per drive, each a folder.
  ASSERT_TRUE(WaitForView(kTitle, 3));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kFolder) << "drive " << n;
  Shot("navigation-01-drives");

  // The list's own corner, the row between two entries, an icon: nothing.
  ClickAt(0, 0);
  ClickAt(200, EntryTop(1) + 16);
  ClickAt(13, EntryTop(2) + 5);
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), kTitle);
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(NoOpenerStarted());

  // A drive opens its root: ".." first, short and with a folder icon, then
  // the root's entries with their icons.
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("D:\\", 5));
  Shot("navigation-02-drive-d");
  const int dotDotWidth = TextInkWidth(m_image, 1);
  EXPECT_GT(dotDotWidth, 0);
  EXPECT_LT(dotDotWidth, 14) << "\"..\" is two dots";
  EXPECT_EQ(IconOf(m_image, 1), Icon::kFolder);
  const int sub = EntryOf(d, "sub"), docs = EntryOf(d, "docs");
  const int notes = EntryOf(d, "my file & notes.txt"), plain = EntryOf(d, "plain.txt");
  for (const int n : {sub, docs}) EXPECT_EQ(IconOf(m_image, n), Icon::kFolder) << "entry " << n;
  for (const int n : {notes, plain}) EXPECT_EQ(IconOf(m_image, n), Icon::kFile) << "entry " << n;
  for (const int n : {sub, docs, notes, plain}) EXPECT_GT(TextInkWidth(m_image, n), dotDotWidth + 20);

  // Hovering lights the entry; the light fades once the pointer has gone.
  ASSERT_TRUE(HoverUntilLit(sub));
  Shot("navigation-03-hover");
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2, 3, 4, 5}));
  Park();
  EXPECT_TRUE(WaitUntilFaded(sub));
  Shot("navigation-04-hover-faded");

  // A file's icon and the row below the last entry: nothing opens.
  ClickAt(13, EntryTop(notes) + 5);
  ClickAt(200, EntryTop(5) + 16);
  ASSERT_TRUE(HandledSoFar());
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\");
  EXPECT_TRUE(NoOpenerStarted());

  // Into a folder and back up with "..".
  ClickEntry(sub);
  ASSERT_TRUE(WaitForView("D:\\sub", 4));
  Shot("navigation-05-sub");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("D:\\", 5));

  // A file goes to xdg-open as one argument, its full Linux path; the view
  // stays.
  ClickEntry(notes);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{d + "/my file & notes.txt"});
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\");
  ASSERT_TRUE(WaitForNoHighlight());
  EXPECT_EQ(RowsWithInk(m_image), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); })) << "xdg-open was not reaped";
  Shot("navigation-06-file-opened");

  // ".." on a drive's root comes back to the drives.
  ClickEntry(1);
  ASSERT_TRUE(WaitForView(kTitle, 3));
  Shot("navigation-07-drives-again");

  ExpectCleanClose("navigation");
}

// A folder longer than the window: wheel steps, scrolling to its last entry,
// which still lights and opens there, and the frame rate.
TEST_F(ExplorerE2eTest, ScrollsALongFolderAndShowsTheFrameRate) {
  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  ASSERT_TRUE(root.MakeDir("d"));
  ASSERT_TRUE(root.MakeDir("d/many"));
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(root.WriteFile("d/many/entry-" + std::to_string(100 + i) + ".txt"));
  const std::string many = root / "d/many";
  ScopedDrives drives("C=" + (root / "c") + ";D=" + (root / "d"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("D:\\", 2));
  ClickEntry(2);
  ASSERT_TRUE(WaitForView("D:\\many", 41));
  Shot("scroll-01-top");

  // The frame rate in the lower right corner, changing as frames go by.
  const Image first = m_image;
  EXPECT_TRUE(RegionHasInk(first, 730, 575, 800, 600));
  EXPECT_FALSE(RegionHasInk(first, 700, 575, 730, 600)) << "the frame rate starts at x 730";
  Image later;
  EXPECT_TRUE(WaitUntil([&] { return Capture(&later) && RegionDiffers(first, later, 700, 575, 800, 600); }))
      << "the frame rate does not change";
  Shot("scroll-02-frame-rate");

  // Three steps away from the top move the entries up by 153 pixels.
  ASSERT_TRUE(WaitForNoHighlight());
  const Image home = m_image;
  m_x->Wheel(-3);
  ASSERT_TRUE(WaitForListMovedUp(home, 3 * kWheelStep));
  Shot("scroll-03-down-three");

  // The last entry, 41st counting "..", at y 697 in the list, is in view now
  // at 544, with nothing below it.
  const int scroll = -3 * kWheelStep;
  EXPECT_TRUE(RowHasInk(m_image, 41, scroll));
  EXPECT_FALSE(RowHasInk(m_image, 42, scroll));
  EXPECT_EQ(IconOf(m_image, 41, scroll), Icon::kFile);
  ASSERT_TRUE(HoverUntilLit(41, scroll));
  Shot("scroll-04-last-entry-lit");
  Park();
  EXPECT_TRUE(WaitUntilFaded(41, scroll));
  // It opens where it is now drawn.
  ClickEntry(41, scroll);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{many + "/" + ListingOrder(many).back()});

  // Three steps back bring the list home; a fourth does nothing, so one step
  // away from there puts it 51 pixels up.
  ASSERT_TRUE(WaitForNoHighlight());
  m_x->Wheel(3);
  ASSERT_TRUE(WaitForListMovedUp(home, 0));
  m_x->Wheel(1);
  m_x->Wheel(-1);
  ASSERT_TRUE(WaitForListMovedUp(home, kWheelStep));
  Shot("scroll-05-back-and-one-down");
  m_x->Wheel(1);
  ASSERT_TRUE(WaitForListMovedUp(home, 0));
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\many");

  ExpectCleanClose("scroll");
}

// Input the program must survive: a folder that vanished before its click,
// a name that is not UTF-8, and pictures that are corrupt or missing.
TEST_F(ExplorerE2eTest, HandlesVanishedFoldersHostileNamesAndBadPictures) {
  TempDir root;
  for (const char* folder : {"c", "c/gone", "c/kept", "d"}) ASSERT_TRUE(root.MakeDir(folder));
  const std::string badName = "caf\xE9 \xFF\xFE.txt";  // Latin-1 and stray bytes
  ASSERT_TRUE(root.WriteFile("c/" + badName, "text"));
  const std::string c = root / "c";
  ScopedDrives drives("C=" + c + ";D=" + (root / "d"));
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 2));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 4));
  const int gone = EntryOf(c, "gone"), bad = EntryOf(c, badName);
  Shot("bad-input-01-c");

  // The undecodable name is drawn, and opens with exactly its bytes.
  EXPECT_GT(TextInkWidth(m_image, bad), 40);
  EXPECT_EQ(IconOf(m_image, bad), Icon::kFile);
  ClickEntry(bad);
  EXPECT_EQ(OpenedArguments(), std::vector<std::string>{c + "/" + badName});

  // A folder removed after the listing opens as an empty folder.
  ASSERT_TRUE(std::filesystem::remove(root / "c/gone"));
  ClickEntry(gone);
  ASSERT_TRUE(WaitForView("C:\\gone", 1));
  Shot("bad-input-02-vanished-folder");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 3));
  ExpectCleanClose("bad input, first run");

  // A corrupt folder.bmp and no file.bmp: no icons, everything else as ever.
  root.MakeDir("broken");
  ASSERT_TRUE(root.WriteFile("broken/folder.bmp", std::string("BM") + std::string(60, '\xFF')));
  ASSERT_NO_FATAL_FAILURE(Start(root / "broken"));
  ASSERT_TRUE(WaitForView(kTitle, 2));
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kNone) << "drive " << n;
  Shot("bad-input-03-no-pictures");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 3));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kNone) << "entry " << n;
  Shot("bad-input-04-no-pictures-c");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView(kTitle, 2));
  ExpectCleanClose("bad input, broken pictures");
}

}  // namespace
