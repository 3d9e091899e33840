// The Windows build of the explorer as a whole, under Wine on the test's own
// Xvfb with a window manager: a fixture folder is Wine's drive T:, the real
// pointer moves and clicks through XTest, the caption is read from
// _NET_WM_NAME, the window's pixels are read back, and a file type of the
// test's own is opened by wine-probe, which records its arguments. Each test
// runs in two system code pages, Western (1252) and Japanese (932): the
// program's manifest makes its own code page UTF-8 in both.
#include <dirent.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/InotifyWatches.h"
#include "tests/support/ScriptNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"
#include "tests/win32/WineSession.h"

namespace tavrel::test {
namespace {

using namespace std::chrono_literals;

const std::string kBuild = TAVREL_WINDOWS_BUILD_DIR;
const std::string kExplorer = kBuild + "/app/tavrel-explorer.exe";
const std::string kProbe = kBuild + "/tests/win32/wine-probe.exe";
const std::string kPrefix = kBuild + "/wineprefix";
const std::string kScreenshots = kBuild + "/screenshots";

// The explorer's screen: background, list geometry, highlight.
constexpr std::uint32_t kBackground = 0x966464;
constexpr int kRowPitch = 17;  // entry n (from 1) has its top at n * 17
constexpr int kRowHeight = 15;
constexpr int kEntryLeft = 22;
constexpr int kEntryRight = 421;
constexpr int kWheelStep = 51;

constexpr const char* kOpenExtension = ".tavrel-open";
constexpr const char* kFileToOpen = "open-me.tavrel-open";
constexpr const char* kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
constexpr int kFillers = 10;  // so that the list shows something, all of it in the window
// A folder longer than the window, for the wheel: ".." and 40 files, the last
// at y 697.
constexpr const char* kLongFolder = "long";
constexpr int kLongFiles = 40;
// A folder of files named in several scripts, each of the type wine-probe opens.
constexpr const char* kNamesFolder = "names";
const std::vector<std::string> kScriptNames = ScriptNames(kOpenExtension);

// A system code page the tests run in, and the Unix locale that gives Wine it.
struct CodePage {
  unsigned number;
  const char* locale;
  const char* localePath;  // where the locale is compiled; empty for the system's own
};
void PrintTo(const CodePage& codePage, std::ostream* out) { *out << "code page " << codePage.number; }
const CodePage kWestern = {1252, "C.UTF-8", ""};
const CodePage kJapaneseCodePage = {932, "ja_JP.UTF-8", TAVREL_WINDOWS_BUILD_DIR "/locale"};

// The lines of a Windows program's output (CR LF or LF), without empty ones.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool IsBackground(std::uint32_t pixel) { return pixel == kBackground; }

class WineExplorerTest : public ::testing::TestWithParam<CodePage> {
 protected:
  void SetUp() override {
    const CodePage& codePage = GetParam();
    ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb";
    ASSERT_NO_FATAL_FAILURE(UseScreen());
    ASSERT_EQ(access(kExplorer.c_str(), R_OK), 0) << kExplorer;
    ASSERT_EQ(access(kProbe.c_str(), R_OK), 0) << kProbe;
    struct stat prefix {};
    ASSERT_EQ(stat((kPrefix + "/system.reg").c_str(), &prefix), 0) << "no Wine prefix; run scripts/test-windows.sh";
    mkdir(kScreenshots.c_str(), 0755);

    if (*codePage.localePath != 0 &&
        access((std::string(codePage.localePath) + "/" + codePage.locale).c_str(), R_OK) != 0)
      GTEST_SKIP() << codePage.locale << " is not compiled in " << codePage.localePath
                   << " (scripts/test-windows.sh does that)";
    m_shots = kScreenshots + "/cp" + std::to_string(codePage.number) + "-";

    m_wm = std::make_unique<WindowManager>();
    ASSERT_TRUE(m_wm->ok()) << "openbox did not start";
    m_wine = std::make_unique<WineSession>(kPrefix, codePage.locale, codePage.localePath);

    // The fixture drive T:.
    ASSERT_TRUE(m_fixture.MakeDir("docs"));
    ASSERT_TRUE(m_fixture.WriteFile("docs/note.txt", "note"));
    ASSERT_TRUE(m_fixture.MakeDir(kJapanese));
    ASSERT_TRUE(m_fixture.WriteFile(std::string(kJapanese) + "/inside.txt", "x"));
    ASSERT_TRUE(m_fixture.WriteFile(kFileToOpen, "open me"));
    ASSERT_TRUE(m_fixture.MakeDir(kNamesFolder));
    for (const std::string& name : kScriptNames)
      ASSERT_TRUE(m_fixture.WriteFile(std::string(kNamesFolder) + "/" + name, "script"));
    for (int i = 0; i < kFillers; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "filler-%02d.txt", i);
      ASSERT_TRUE(m_fixture.WriteFile(name, "filler"));
    }
    ASSERT_TRUE(m_fixture.MakeDir(kLongFolder));
    for (int i = 0; i < kLongFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/entry-%02d.txt", i);
      ASSERT_TRUE(m_fixture.WriteFile(kLongFolder + std::string(name), "long"));
    }
    m_drive = kPrefix + "/dosdevices/t:";
    unlink(m_drive.c_str());
    ASSERT_EQ(symlink(m_fixture.path().c_str(), m_drive.c_str()), 0);

    // The first program starts the prefix's server, which reads the drives
    // then: so only once T: is there.
    const WineSession::Result system = m_wine->Run(kProbe, {"codepage"});
    ASSERT_TRUE(system.exited && system.status == 0) << "wine-probe codepage failed";
    ASSERT_EQ(Lines(system.output), std::vector<std::string>{std::to_string(codePage.number)})
        << "the system's code page under " << codePage.locale;
    const WineSession::Result registered = m_wine->Run(kProbe, {"register", kOpenExtension});
    ASSERT_TRUE(registered.exited && registered.status == 0) << "wine-probe register failed";
    const WineSession::Result drives = m_wine->Run(kProbe, {"drives"});
    ASSERT_TRUE(drives.exited && drives.status == 0) << "wine-probe drives failed";
    m_drives = Lines(drives.output).empty() ? "" : Lines(drives.output)[0];
    const WineSession::Result listing = m_wine->Run(kProbe, {"list", "T:\\"});
    ASSERT_TRUE(listing.exited && listing.status == 0) << "wine-probe list failed";
    m_listing = Lines(listing.output);
    ASSERT_EQ(m_listing.size(), static_cast<std::size_t>(kFillers + 5));

    m_x = std::make_unique<XClient>();
    ASSERT_TRUE(m_x->ok());
  }

  void TearDown() override {
    if (m_pid > 0) WineSession::WaitForExit(m_pid, 1ms, nullptr);
    m_x.reset();
    if (m_wine) LeaveWine();
    m_wine.reset();  // ends the prefix's server and what is left of its programs
    m_wm.reset();
    if (!m_drive.empty()) unlink(m_drive.c_str());
  }

  // Before anything connects to the display: may give the test an X server
  // of its own (setting DISPLAY).
  virtual void UseScreen() {}
  // Before the prefix's server ends: may put back what the test changed in
  // the prefix.
  virtual void LeaveWine() {}

  // Logical pixels of the explorer's screen in the window's device pixels.
  int Device(int v) const { return static_cast<int>((static_cast<long long>(v) * m_dpi + 48) / 96); }

  // The caption of the drive view, with its beta on every system code page.
  static std::string DriveViewTitle() {
    return "Tavrel Explorer - v0.000000001(\xCE\xB2"
           "1)";
  }

  // The row (from 1) of `name` in a folder view of `listing`: ".." comes first.
  static int RowIn(const std::vector<std::string>& listing, const std::string& name) {
    for (std::size_t i = 0; i < listing.size(); ++i)
      if (listing[i] == name) return static_cast<int>(i) + 2;
    ADD_FAILURE() << name << " is not listed";
    return 1;
  }
  int RowOf(const std::string& name) const { return RowIn(m_listing, name); }

  // Starts the explorer with file opening recorded into `record` and waits
  // for its drive list.
  void StartExplorer(const std::string& record) {
    m_pid = m_wine->Start(kExplorer, kBuild + "/app", {"TAVREL_OPEN_RECORD=" + WineSession::ZPath(record)});
    ASSERT_GT(m_pid, 0);
    m_window = m_x->WaitForWindowByName(DriveViewTitle(), 60s);
    ASSERT_NE(m_window, 0u) << "no window named " << DriveViewTitle() << " (is this a 64-bit Wine?)";
  }

  // Waits for the window's client area of 800 by 600 logical pixels (at
  // m_dpi) and the drive list in it; `tRow` is drive T:'s row.
  void WaitForDrives(int* tRow) {
    // Wine sizes its window to the client area once the window manager has
    // framed it.
    XClient::Geometry geometry;
    EXPECT_TRUE(WaitUntil([&] {
      return m_x->GetGeometry(m_window, &geometry) && geometry.width == static_cast<unsigned>(Device(800)) &&
             geometry.height == static_cast<unsigned>(Device(600));
    })) << geometry.width
        << "x" << geometry.height << " at " << m_dpi << " dpi";
    *tRow = static_cast<int>(m_drives.find('T')) + 1;
    ASSERT_GT(*tRow, 0) << "drive T: is missing from " << m_drives;
    Image image;
    ASSERT_TRUE(WaitUntil([&] {
      return Capture(&image) && image.width == Device(800) && RowIsDrawn(image, static_cast<int>(m_drives.size())) &&
             !RowIsDrawn(image, static_cast<int>(m_drives.size()) + 1);
    })) << "expected "
        << m_drives.size() << " drive entries at " << m_dpi << " dpi";
  }

  // Clicks drive T:'s row and waits for its view: ".." and every entry.
  void EnterDriveT(int tRow) {
    ClickRow(tRow);
    ASSERT_TRUE(WaitForCaption("T:\\"));
    const int rows = static_cast<int>(m_listing.size()) + 1;
    Image image;
    ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, rows) && !RowIsDrawn(image, rows + 1); }))
        << "expected \"..\" and " << m_listing.size() << " entries";
  }

  // What the opened file's program received, as wine-probe recorded it
  // (argument count, then each argument, NUL-ended); the record is removed.
  static std::string TakeRecord(const std::string& record) {
    if (!WaitUntil([&] { return access(record.c_str(), R_OK) == 0; }, 30s)) return "(nothing was opened)";
    std::ifstream in(record, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(record.c_str());
    return bytes;
  }
  static std::string OpenedWith(const std::string& path) { return std::string("1\0", 2) + path + std::string(1, '\0'); }

  // The window closes at the window manager's request, and the program ends with 0.
  void CloseCleanly() {
    ASSERT_TRUE(m_x->SendDeleteWindow(m_window));
    int status = -1;
    ASSERT_TRUE(WineSession::WaitForExit(m_pid, 20s, &status)) << "the program did not end";
    m_pid = -1;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(m_x->WaitForGone(m_window));
  }

  bool Capture(Image* image) {
    return WaitUntil([&] { return m_x->Capture(m_window, image); }, 5s);
  }

  void Screenshot(const std::string& name) { EXPECT_TRUE(m_x->Screenshot(m_window, m_shots + name + ".png")) << name; }

  // A press, a pause and a release at (x, y) in the window, as a person
  // clicks: well after the double-click time (500 ms) since the click
  // before, and since the view changed. The caption changes as the view is
  // built, a little before it shows.
  // (x, y) are logical pixels, clicked at their device pixels.
  void ClickAt(int x, int y, unsigned button = 1) {
    std::this_thread::sleep_for(600ms);
    std::this_thread::sleep_until(m_captionSeen + 800ms);
    ASSERT_TRUE(m_x->MovePointerIn(m_window, Device(x), Device(y)));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(m_x->Press(button));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(m_x->Release(button));
  }
  // Clicks a row once it shows: a view's entries come from its folder's
  // search, a frame or more after the caption.
  void ClickRow(int row) {
    Image image;
    ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, row); })) << "row " << row;
    ClickAt(kEntryLeft + 4, row * kRowPitch + kRowHeight / 2);
  }

  bool WaitForCaption(const std::string& caption) {
    const bool seen = m_x->WaitForName(m_window, caption, 10s);
    m_captionSeen = std::chrono::steady_clock::now();
    return seen;
  }

  // Whether the row's text column holds ink and its icon column a picture
  // (in the window's device pixels).
  bool RowIsDrawn(const Image& image, int row) const {
    bool text = false;
    bool icon = false;
    for (int y = Device(row * kRowPitch); y < Device(row * kRowPitch + kRowHeight) && y < image.height; ++y) {
      for (int x = Device(kEntryLeft); x < Device(kEntryLeft + 60); ++x) text = text || !IsBackground(image.At(x, y));
      for (int x = Device(6); x < Device(20); ++x) icon = icon || !IsBackground(image.At(x, y));
    }
    return text && icon;
  }

  // Whether `after` shows the list of `before` moved up by `shift` pixels
  // (down for a negative shift), comparing the list's columns from the left
  // edge to `right` below the first row.
  static bool ListMoved(const Image& before, const Image& after, int shift, int right = kEntryRight + 8) {
    if (before.width != after.width || before.height != after.height) return false;
    for (int y = kRowPitch; y < after.height; ++y) {
      const int from = y + shift;
      if (from < kRowPitch || from >= before.height) continue;
      for (int x = 0; x <= right; ++x)
        if (after.At(x, y) != before.At(x, from)) return false;
    }
    return true;
  }

  // Whether the row (from 1) at `y` in the window is lit.
  static bool IsLit(const Image& image, int y) {
    // Light grey fading towards the background's red-brown (0x966464).
    const std::uint32_t p = image.At(380, y);
    return (p >> 16) > 0xA0 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) > 0x90;
  }

  TempDir m_fixture;
  std::string m_drive;
  std::string m_shots;  // the screenshots' path and name prefix
  std::unique_ptr<WindowManager> m_wm;
  std::unique_ptr<WineSession> m_wine;
  std::unique_ptr<XClient> m_x;
  std::string m_drives;
  std::vector<std::string> m_listing;
  pid_t m_pid = -1;
  Window m_window = 0;
  // The dots an inch the explorer is expected to draw at.
  int m_dpi = 96;
  // When WaitForCaption last returned.
  std::chrono::steady_clock::time_point m_captionSeen;
};

TEST_P(WineExplorerTest, BrowsesDrivesAndFoldersOpensAFileAndCloses) {
  TempDir records;
  const std::string record = records / "opened";
  // The drive list, with the caption of the drive view.
  ASSERT_NO_FATAL_FAILURE(StartExplorer(record));
  int tRow = 0;
  ASSERT_NO_FATAL_FAILURE(WaitForDrives(&tRow));
  Image image;
  Screenshot("01-drives");

  // A drive, a folder in it, and ".." back.
  ASSERT_NO_FATAL_FAILURE(EnterDriveT(tRow));
  Screenshot("02-drive-t");
  ClickRow(RowOf("docs"));
  ASSERT_TRUE(WaitForCaption("T:\\docs"));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, 2) && !RowIsDrawn(image, 3); }))
      << "\"..\" and note.txt";
  Screenshot("03-docs");
  ClickRow(1);
  ASSERT_TRUE(WaitForCaption("T:\\"));

  // A folder with a Japanese name, whatever the system's code page, and back.
  ClickRow(RowOf(kJapanese));
  ASSERT_TRUE(WaitForCaption(std::string("T:\\") + kJapanese));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, 2) && !RowIsDrawn(image, 3); }));
  Screenshot("04-japanese");
  ClickRow(1);
  ASSERT_TRUE(WaitForCaption("T:\\"));
  // The entries come from the folder's search a frame or more after the caption.
  const int rows = static_cast<int>(m_listing.size()) + 1;
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, rows) && !RowIsDrawn(image, rows + 1); }));

  // Hover lights the entry under the pointer in light grey.
  const int fileRow = RowOf(kFileToOpen);
  const int lit = fileRow * kRowPitch + kRowHeight / 2;
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 300, lit - 3));
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 300, lit));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && IsLit(image, lit); })) << "no highlight under the pointer";
  Screenshot("05-hover");

  // The wheel, off the entries, in a folder longer than the window: steps
  // down move the list up by 51 pixels each until its last entry shows, so
  // twenty take it no further than three; three steps up bring it back, and
  // a fourth moves nothing. Once a hover after the steps shows, they have
  // been handled.
  ClickRow(RowOf(kLongFolder));
  ASSERT_TRUE(WaitForCaption(std::string("T:\\") + kLongFolder));
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 600, 300));
  const auto unlit = [](const Image& image) {
    for (int row = 1; row <= 34; ++row)
      if (!IsBackground(image.At(380, row * kRowPitch + kRowHeight / 2))) return false;
    return true;
  };
  Image before;
  ASSERT_TRUE(WaitUntil([&] { return Capture(&before) && RowIsDrawn(before, 34) && unlit(before); }))
      << "the long folder with no highlight";
  const int second = 2 * kRowPitch + kRowHeight / 2;
  ASSERT_TRUE(m_x->Wheel(-20));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && ListMoved(before, image, 3 * kWheelStep); }))
      << "the list did not move up by three steps";
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 300, second));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && IsLit(image, second); }));
  EXPECT_TRUE(ListMoved(before, image, 3 * kWheelStep, kEntryLeft - 1)) << "scrolled past the last entry";
  Screenshot("06-wheel-at-the-end");
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 600, 300));
  ASSERT_TRUE(m_x->Wheel(3));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && ListMoved(before, image, 0); }))
      << "three steps up did not bring the list back";
  ASSERT_TRUE(m_x->Wheel(1));
  ASSERT_TRUE(m_x->MovePointerIn(m_window, 300, second));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && IsLit(image, second); }));
  EXPECT_TRUE(ListMoved(before, image, 0, kEntryLeft - 1)) << "scrolled above the first entry";
  ClickRow(1);
  ASSERT_TRUE(WaitForCaption("T:\\"));

  // A click on a file opens it with the program its type names.
  ClickRow(fileRow);
  EXPECT_EQ(TakeRecord(record), OpenedWith(std::string("T:\\") + kFileToOpen));
  EXPECT_TRUE(WaitForCaption("T:\\")) << "opening a file changes no view";

  // The mouse's back button (X button 8, XBUTTON1 to the program) goes up
  // as ".." does.
  ClickRow(RowOf("docs"));
  ASSERT_TRUE(WaitForCaption("T:\\docs"));
  ClickAt(600, 300, 8);
  ASSERT_TRUE(WaitForCaption("T:\\"));

  // ".." from a drive's root goes back to the drive list.
  ClickRow(1);
  ASSERT_TRUE(WaitForCaption(DriveViewTitle()));
  Screenshot("07-back-to-drives");

  // The window manager's close request ends the program at once and cleanly.
  CloseCleanly();
}

// Names in Greek, Arabic, Japanese, with an emoji, with a combining accent
// and in Hebrew with a character of another face are listed, drawn (the
// screenshot shows them shaped and in visual order), and each handed to its
// program as exactly its name; the folder of the Japanese name opens with
// that name in the caption.
TEST_P(WineExplorerTest, NamesInEveryScriptAreListedDrawnAndOpened) {
  TempDir records;
  const std::string record = records / "opened";
  const std::string folder = std::string("T:\\") + kNamesFolder;
  const WineSession::Result listing = m_wine->Run(kProbe, {"list", folder});
  ASSERT_TRUE(listing.exited && listing.status == 0) << "wine-probe list failed";
  const std::vector<std::string> names = Lines(listing.output);
  ASSERT_EQ(names.size(), kScriptNames.size()) << listing.output;
  ASSERT_NO_FATAL_FAILURE(StartExplorer(record));

  const auto tRow = static_cast<int>(m_drives.find('T')) + 1;
  ASSERT_GT(tRow, 0) << "drive T: is missing from " << m_drives;
  ClickRow(tRow);
  ASSERT_TRUE(WaitForCaption("T:\\"));
  ClickRow(RowOf(kNamesFolder));
  ASSERT_TRUE(WaitForCaption(folder));
  const int rows = static_cast<int>(names.size()) + 1;
  Image image;
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, rows) && !RowIsDrawn(image, rows + 1); }))
      << "expected \"..\" and " << names.size() << " entries";
  Screenshot("names");
  for (const std::string& name : kScriptNames) {
    SCOPED_TRACE(name);
    ClickRow(RowIn(names, name));
    EXPECT_EQ(TakeRecord(record), OpenedWith(folder + "\\" + name));
  }
  EXPECT_TRUE(WaitForCaption(folder)) << "opening a file changes no view";

  // Back up, into the folder of the Japanese name.
  ClickRow(1);
  ASSERT_TRUE(WaitForCaption("T:\\"));
  ClickRow(RowOf(kJapanese));
  ASSERT_TRUE(WaitForCaption(std::string("T:\\") + kJapanese));
  CloseCleanly();
}

// Whether a Wine server (which sets the inotify watches of the programs it
// serves) watches the inode `inode`.
bool AWineServerWatches(ino_t inode) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream comm("/proc/" + std::string(entry->d_name) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("wineserver", 0) == 0 && WatchesInode(pid, inode)) found = true;
    if (found) break;
  }
  closedir(proc);
  return found;
}

// A file made in the shown folder by another program appears in the view,
// through the system's own change notification.
TEST_P(WineExplorerTest, AFileMadeInTheShownFolderAppears) {
  TempDir records;
  ASSERT_NO_FATAL_FAILURE(StartExplorer(records / "opened"));
  const auto tRow = static_cast<int>(m_drives.find('T')) + 1;
  ASSERT_GT(tRow, 0) << "drive T: is missing from " << m_drives;
  ClickRow(tRow);
  ASSERT_TRUE(WaitForCaption("T:\\"));
  ClickRow(RowOf("docs"));
  ASSERT_TRUE(WaitForCaption("T:\\docs"));
  Image image;
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, 2) && !RowIsDrawn(image, 3); }))
      << "\"..\" and note.txt";
  // Once the program's watch is set (its view has shown half a second), a
  // file comes: it shows beside note.txt.
  struct stat docs {};
  ASSERT_EQ(stat((m_fixture / "docs").c_str(), &docs), 0);
  ASSERT_TRUE(WaitUntil([&] { return AWineServerWatches(docs.st_ino); }, 30s)) << "no watch on docs";
  ASSERT_TRUE(m_fixture.WriteFile("docs/made.txt", "made"));
  ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && RowIsDrawn(image, 3) && !RowIsDrawn(image, 4); }))
      << "the file made does not show";
  Screenshot("08-file-made");
  CloseCleanly();
}

INSTANTIATE_TEST_SUITE_P(CodePages, WineExplorerTest, ::testing::Values(kWestern, kJapaneseCodePage),
                         [](const ::testing::TestParamInfo<CodePage>& info) {
                           return "cp" + std::to_string(info.param.number);
                         });

// The prefix's screen at 192 dots an inch (LogPixels, as Wine's settings set
// it), on a screen of 3840 by 2160 where the doubled window fits whole.
class WineScaledExplorerTest : public WineExplorerTest {
 protected:
  void UseScreen() override {
    m_screen = std::make_unique<XvfbServer>(3840, 2160);
    ASSERT_TRUE(m_screen->ok()) << "no Xvfb";
    m_dpi = 192;
  }
  void LeaveWine() override { m_wine->Run("reg", {"delete", kDesktopKey, "/v", "LogPixels", "/f"}); }
  void TearDown() override {
    WineExplorerTest::TearDown();
    m_screen.reset();
    setenv("DISPLAY", TestDisplay().display().c_str(), 1);
  }
  static constexpr const char* kDesktopKey = "HKCU\\Control Panel\\Desktop";
  std::unique_ptr<XvfbServer> m_screen;
};

// The program is aware of the monitor's scale, so Wine does not stretch its
// frames: its client area has twice the pixels, its frames are drawn at
// that size, and a click at a row's device place opens that row's entry.
TEST_P(WineScaledExplorerTest, DrawsAndClicksAtTheScreensScale) {
  const WineSession::Result set =
      m_wine->Run("reg", {"add", kDesktopKey, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192", "/f"});
  ASSERT_TRUE(set.exited && set.status == 0) << "reg add LogPixels failed";
  TempDir records;
  const std::string record = records / "opened";
  ASSERT_NO_FATAL_FAILURE(StartExplorer(record));
  int tRow = 0;
  ASSERT_NO_FATAL_FAILURE(WaitForDrives(&tRow));
  Screenshot("scale-192-01-drives");

  ASSERT_NO_FATAL_FAILURE(EnterDriveT(tRow));
  Screenshot("scale-192-02-drive-t");
  ClickRow(RowOf(kFileToOpen));
  EXPECT_EQ(TakeRecord(record), OpenedWith(std::string("T:\\") + kFileToOpen));
  CloseCleanly();
}

INSTANTIATE_TEST_SUITE_P(CodePages, WineScaledExplorerTest, ::testing::Values(kWestern),
                         [](const ::testing::TestParamInfo<CodePage>& info) {
                           return "cp" + std::to_string(info.param.number);
                         });

}  // namespace
}  // namespace tavrel::test
