// The explorer as a whole on hostile file systems: names a shell would
// misread or a reader would mistake for others, links that lead nowhere or in
// a circle, a FIFO, a folder it may not read, a folder that goes between its
// listing and its click, and paths past the system's length limit. Run as an
// ordinary user (through setpriv when the tests run as root), so that
// permissions hold. Each entry must be drawn, each file must reach the
// stand-in xdg-open as exactly its own bytes, each folder must open, and the
// program must keep drawing and end cleanly when asked.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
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
constexpr int kParkX = 600;  // right of every entry: lights nothing
constexpr int kParkY = 300;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// The name as the explorer lists it: a backslash shows as U+F05C.
std::string Listed(const std::string& name) {
  std::string out;
  for (const char c : name) out += c == '\\' ? std::string("\xEF\x81\x9C") : std::string(1, c);
  return out;
}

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

// Bytes a reader can tell apart in a failure message.
std::string Printable(const std::string& bytes) {
  std::ostringstream out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '\\') {
      out << c;
    } else {
      out << "\\x" << std::hex << static_cast<int>(u) << std::dec;
    }
  }
  return out.str();
}

std::string Describe(const std::vector<int>& rows) {
  std::ostringstream out;
  out << "{";
  for (std::size_t i = 0; i < rows.size(); ++i) out << (i ? " " : "") << rows[i];
  out << "}";
  return out.str();
}

// A working folder for the program holding the build's two pictures.
std::string WorkingFolderWithPictures(const TempDir& root) {
  root.MakeDir("work");
  for (const char* picture : {"folder.bmp", "file.bmp"})
    std::filesystem::copy_file(std::string(TAVREL_PICTURES_DIR) + "/" + picture, root / ("work/" + std::string(picture)));
  return root / "work";
}

// What the program is started through: as root, setpriv dropping to nobody,
// so that a folder of mode 000 stays closed to it; for any other user
// nothing (it is an ordinary one already). nullopt when root cannot drop its
// rights here.
std::optional<std::vector<std::string>> UnprivilegedLauncher() {
  static const std::optional<std::vector<std::string>> launcher = []() -> std::optional<std::vector<std::string>> {
    if (geteuid() != 0) return std::vector<std::string>{};
    const std::vector<std::string> setpriv = {"setpriv", "--reuid=" + std::to_string(kNobody),
                                              "--regid=" + std::to_string(kNoGroup), "--clear-groups", "--"};
    ExplorerProcess probe(setpriv, "true", "/");
    if (!probe.started() || probe.WaitForExit(10s) != 0) return std::nullopt;
    return setpriv;
  }();
  return launcher;
}

class HostileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb";
    // Anything the program leaves running when it ends comes to this
    // process, where the end of each run looks for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_x = std::make_unique<XClient>();
    ASSERT_TRUE(m_x->ok());
    std::filesystem::create_directories(TAVREL_SCREENSHOT_DIR);
    // The fixture lives in m_root; the program, running as another user,
    // must be able to walk it.
    ASSERT_EQ(chmod(m_root.path().c_str(), 0755), 0);
  }

  // Starts the program in a working folder of m_root, as an ordinary user
  // when one can be had, and waits for its first frame.
  void Start() {
    m_record = m_opener.NextRecord();
    const std::optional<std::vector<std::string>> launcher = UnprivilegedLauncher();
    if (launcher && !launcher->empty()) {
      // The stand-in runs as the program's user and writes its record here.
      const std::string recordFolder = std::filesystem::path(m_record).parent_path();
      ASSERT_EQ(chown(recordFolder.c_str(), kNobody, kNoGroup), 0);
    }
    m_program = std::make_unique<ExplorerProcess>(launcher.value_or(std::vector<std::string>{}),
                                                  TAVREL_EXPLORER_PATH, WorkingFolderWithPictures(m_root));
    ASSERT_TRUE(m_program->started()) << "cannot start " << TAVREL_EXPLORER_PATH;
    m_window = m_x->WaitForWindowByName(kTitle, 20s);
    ASSERT_NE(m_window, 0u) << "no window with the explorer's caption";
    Image image;
    ASSERT_TRUE(WaitUntil([&] { return Capture(&image) && image.At(790, 10) == kScreenColor; }, 20s))
        << "no frame in the window";
    Park();
  }

  bool Capture(Image* image) {
    return m_x->Capture(m_window, image) && image->width == kWidth && image->height == kHeight;
  }

  void Shot(const std::string& step) {
    EXPECT_TRUE(m_x->Screenshot(m_window, std::string(TAVREL_SCREENSHOT_DIR) + "/" + step + ".png")) << step;
  }

  void Park() { m_x->MovePointerIn(m_window, kParkX, kParkY); }

  void ClickEntry(int n) {
    ASSERT_GT(n, 0) << "no such entry";
    ASSERT_TRUE(m_x->MovePointerIn(m_window, 60, EntryTop(n) + 7));
    ASSERT_TRUE(m_x->Press(1));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(m_x->Release(1));
    Park();
  }

  // Waits until the caption is `caption` and exactly entries 1..`entries`
  // show; m_image is then that view.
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
    return ::testing::AssertionFailure() << "expected caption \"" << Printable(caption) << "\" with entries "
                                         << Describe(expected) << ", saw \"" << Printable(seenCaption)
                                         << "\" with " << Describe(seenRows);
  }

  // From the drive view, which must hold the one drive, into its root;
  // m_driveTextWidth is then the width of the drive's text ("D:\", say).
  void OpenTheDrive() {
    ASSERT_TRUE(WaitForView(kTitle, 1));
    m_driveTextWidth = TextInkWidth(m_image, 1);
    ASSERT_GT(m_driveTextWidth, 0);
    ClickEntry(1);
  }

  // The folder view of `linuxFolder` under `caption`: ".." and one entry per
  // name, each with text beyond the drive's and the icon its kind asks for.
  void ExpectFolderView(const std::string& caption, const std::string& linuxFolder) {
    const std::vector<std::string> names = ListingOrder(linuxFolder);
    ASSERT_TRUE(WaitForView(caption, static_cast<int>(names.size()) + 1));
    EXPECT_EQ(IconOf(m_image, 1), Icon::kFolder) << "..";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int n = static_cast<int>(i) + 2;
      EXPECT_GT(TextInkWidth(m_image, n), m_driveTextWidth) << "no name drawn for " << Printable(names[i]);
      // A link is what it leads to, a dangling or circular one a file; a
      // path too long to look at counts as a folder.
      struct stat st;
      const bool folder =
          stat((linuxFolder + "/" + names[i]).c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : errno == ENAMETOOLONG;
      EXPECT_EQ(IconOf(m_image, n), folder ? Icon::kFolder : Icon::kFile) << Printable(names[i]);
    }
  }

  ::testing::AssertionResult WaitForListMovedUp(const Image& home, int dy) {
    Image image;
    if (WaitUntil([&] { return Capture(&image) && ListMovedUp(home, image, dy); }, 10s)) {
      m_image = std::move(image);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the list did not come to " << -dy << " pixels from where it was";
  }

  // Once this returns, every pointer event sent before has been handled and
  // drawn: one wheel step away from the top must show, then one back.
  ::testing::AssertionResult HandledSoFar() {
    Image home;
    if (!WaitUntil([&] { return Capture(&home) && !AnyHighlight(home); }, 10s))
      return ::testing::AssertionFailure() << "a highlight stays lit";
    m_x->Wheel(-1);
    if (auto r = WaitForListMovedUp(home, kWheelStep); !r) return r;
    m_x->Wheel(1);
    return WaitForListMovedUp(home, 0);
  }

  // Frames keep coming: the frame rate in the lower right corner changes.
  ::testing::AssertionResult FramesKeepComing() {
    Image first, later;
    if (!Capture(&first)) return ::testing::AssertionFailure() << "the window cannot be read";
    if (WaitUntil([&] { return Capture(&later) && RegionDiffers(first, later, 700, 575, 800, 600); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the frame rate stands still";
  }

  // No xdg-open ran for this program: none is running or unreaped, none has
  // left its record.
  ::testing::AssertionResult NoOpenerStarted() {
    if (!m_program->Children().empty()) return ::testing::AssertionFailure() << "the program has a child";
    if (access(m_record.c_str(), F_OK) == 0) {
      std::vector<std::string> args;
      XdgOpenStandIn::WaitForRecord(m_record, args);
      std::string all;
      for (const std::string& a : args) all += "[" + Printable(a) + "] ";
      return ::testing::AssertionFailure() << "xdg-open ran with " << all;
    }
    return ::testing::AssertionSuccess();
  }

  // Clicks entry n and expects xdg-open to get exactly `path`, alone.
  void ExpectOpens(int n, const std::string& path) {
    ClickEntry(n);
    std::vector<std::string> args;
    EXPECT_TRUE(XdgOpenStandIn::WaitForRecord(m_record, args)) << "xdg-open did not run for " << Printable(path);
    std::filesystem::remove(m_record);
    EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); })) << "xdg-open was not reaped";
    ASSERT_EQ(args.size(), 1u) << Printable(path);
    EXPECT_EQ(args[0], path) << "got " << Printable(args[0]) << ", expected " << Printable(path);
  }

  // Closes the window as a window manager would and expects the program to
  // end with status 0, leaving no process behind.
  void ExpectCleanClose(const std::string& step) {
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

  TempDir m_root;
  std::unique_ptr<XClient> m_x;
  XdgOpenStandIn m_opener;
  std::string m_record;
  std::unique_ptr<ExplorerProcess> m_program;
  Window m_window = 0;
  Image m_image;  // the frame the last wait accepted
  int m_driveTextWidth = 0;
};

// Names that a shell, an option parser, a format string or a careless
// decoder would take for something else, and names that look like others.
TEST_F(HostileE2eTest, HostileNamesAreDrawnAndOpenAsTheirOwnBytes) {
  std::string cjk255;
  for (int i = 0; i < 85; ++i) cjk255 += "\xE6\x97\xA5";  // 85 three-byte characters
  const std::vector<std::string> files = {
      "  two  blanks, and trailing  ",
      "fish & chips.txt",
      "a; b.txt",
      "a | b.txt",
      "it's.txt",
      "say \"hi\".txt",
      "`touch pwned`.txt",
      "$(touch pwned).txt",
      "-rf",
      "--help",
      "~",
      "%s%n%%.txt",
      "*?.txt",
      "a:b.txt",
      "first\nsecond.txt",
      "\xC3\x28 \xA0\xA1 \xED\xA0\x80 \xF8\x88\x80\x80\x80 \xFF.txt",  // cut, stray, surrogate, overlong
      std::string(251, 'n') + ".txt",                                  // 255 bytes
      cjk255,
      std::string(255, '\\'),
      "back\\slash.txt",
      "paypal.txt",
      "p\xD0\xB0ypal.txt",                  // Cyrillic a
      "invoice\xE2\x80\xAEtxt.exe",         // right-to-left override
      "ab.txt",
      "a\xE2\x80\x8D" "b.txt",              // zero-width joiner
      "caf\xC3\xA9.txt",                    // precomposed e acute
      "cafe\xCC\x81.txt",                   // e and a combining acute
  };
  // Each folder holds one file.
  const std::vector<std::pair<std::string, std::string>> folders = {
      {"back\\slash dir", "in\\side.txt"},
      {"-- $(touch pwned) | `touch pwned`; dir", "--help"},
      {"*", "?"},
  };
  ASSERT_TRUE(m_root.MakeDir("names"));
  const std::string names = m_root / "names";
  for (const std::string& name : files) ASSERT_TRUE(m_root.WriteFile("names/" + name, "x")) << Printable(name);
  for (const auto& [folder, file] : folders) {
    ASSERT_TRUE(m_root.MakeDir("names/" + folder)) << Printable(folder);
    ASSERT_TRUE(m_root.WriteFile("names/" + folder + "/" + file, "x")) << Printable(file);
  }
  const auto pwnedOutside = [] {
    return std::filesystem::exists("/tmp/pwned") || std::filesystem::exists("/pwned");
  };
  const bool pwnedBefore = pwnedOutside();
  ScopedDrives drives("D=" + names);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("D:\\", names));
  Shot("hostile-01-names");

  for (const std::string& name : files) ExpectOpens(EntryOf(names, name), names + "/" + name);
  EXPECT_EQ(m_x->NetWmName(m_window), "D:\\");

  for (const auto& [folder, file] : folders) {
    ClickEntry(EntryOf(names, folder));
    ASSERT_NO_FATAL_FAILURE(ExpectFolderView("D:\\" + Listed(folder), names + "/" + folder));
    ExpectOpens(2, names + "/" + folder + "/" + file);
    ClickEntry(1);
    ASSERT_TRUE(WaitForView("D:\\", static_cast<int>(files.size() + folders.size()) + 1)) << Printable(folder);
  }
  Shot("hostile-02-names-after-opening");

  // Nothing ran a name as a command: no "pwned" in the fixture, the working
  // folder (where xdg-open runs), the stand-in's folder or the usual places.
  for (const std::string& top : {m_root.path(), std::filesystem::path(m_record).parent_path().string()}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      EXPECT_NE(entry.path().filename(), "pwned") << entry.path();
    }
  }
  if (!pwnedBefore) {
    EXPECT_FALSE(pwnedOutside());
  }

  ExpectCleanClose("hostile names");
}

// Links to nowhere, in a circle, to a folder and to a file; a FIFO, which
// must never be opened for reading; a folder removed after the listing.
TEST_F(HostileE2eTest, LinksAFifoAndAVanishedFolder) {
  ASSERT_TRUE(m_root.MakeDir("special"));
  const std::string special = m_root / "special";
  for (const char* folder : {"gone", "target"}) ASSERT_TRUE(m_root.MakeDir("special/" + std::string(folder)));
  ASSERT_TRUE(m_root.WriteFile("special/target/t.txt", "x"));
  const std::vector<std::pair<const char*, const char*>> links = {
      {"folder-link", "target"}, {"file-link", "target/t.txt"}, {"broken-link", "missing"},
      {"loop-a", "loop-b"},      {"loop-b", "loop-a"},
  };
  for (const auto& [link, target] : links) ASSERT_EQ(symlink(target, (special + "/" + link).c_str()), 0) << link;
  const std::string fifo = special + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // Whether anyone holds the FIFO open for reading (or waits to): a writer
  // that will not wait is refused with ENXIO only when no reader is there.
  const auto fifoUnread = [&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd < 0 && errno == ENXIO;
  };
  ScopedDrives drives("E=" + special);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", special));
  Shot("hostile-03-special");
  EXPECT_TRUE(fifoUnread()) << "listing opened the FIFO";

  // The FIFO goes to xdg-open like any file; the program neither reads it
  // nor stops drawing.
  ExpectOpens(EntryOf(special, "fifo"), fifo);
  EXPECT_TRUE(FramesKeepComing());
  EXPECT_TRUE(HandledSoFar());
  EXPECT_TRUE(fifoUnread()) << "something holds the FIFO open for reading";

  // A link to a file opens under the link's own name.
  ExpectOpens(EntryOf(special, "file-link"), special + "/file-link");

  // Links that lead nowhere are files that cannot be opened: nothing starts,
  // the view stays.
  for (const char* link : {"broken-link", "loop-a", "loop-b"}) ClickEntry(EntryOf(special, link));
  EXPECT_TRUE(HandledSoFar());
  EXPECT_TRUE(NoOpenerStarted());
  EXPECT_EQ(m_x->NetWmName(m_window), "E:\\");

  // A link to a folder opens as a folder under the link's path, and ".."
  // goes back to where the link is, not to the target's parent.
  ClickEntry(EntryOf(special, "folder-link"));
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\folder-link", special + "/target"));
  ExpectOpens(2, special + "/folder-link/t.txt");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", special));

  // A folder removed after the listing opens empty.
  const int gone = EntryOf(special, "gone");
  ASSERT_TRUE(std::filesystem::remove(special + "/gone"));
  ClickEntry(gone);
  ASSERT_TRUE(WaitForView("E:\\gone", 1));
  Shot("hostile-04-vanished");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", special));

  EXPECT_TRUE(fifoUnread()) << "something holds the FIFO open for reading";
  ExpectCleanClose("links and a FIFO");
}

// A folder the program may not read: listed like any folder, opened empty.
TEST_F(HostileE2eTest, AFolderItMayNotReadOpensEmpty) {
  if (!UnprivilegedLauncher()) GTEST_SKIP() << "running as root and setpriv cannot drop to an ordinary user here";
  ASSERT_TRUE(m_root.MakeDir("locked"));
  ASSERT_TRUE(m_root.MakeDir("locked/denied"));
  ASSERT_TRUE(m_root.WriteFile("locked/denied/secret.txt", "x"));
  ASSERT_TRUE(m_root.WriteFile("locked/open.txt", "x"));
  const std::string locked = m_root / "locked";
  ASSERT_EQ(chmod((locked + "/denied").c_str(), 0), 0);
  ScopedDrives drives("E=" + locked);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", locked));
  ClickEntry(EntryOf(locked, "denied"));
  ASSERT_TRUE(WaitForView("E:\\denied", 1));
  Shot("hostile-05-denied");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", locked));
  ExpectOpens(EntryOf(locked, "open.txt"), locked + "/open.txt");
  ExpectCleanClose("denied folder");
}

// A drive whose folder lies about 4,000 bytes deep: entries whose full path
// passes the system's limit cannot have their attributes read, so they show
// as folders and open empty; a short name there still opens as a file.
TEST_F(HostileE2eTest, PathsPastTheLengthLimitOpenAsEmptyFolders) {
  constexpr std::size_t kDeep = 4000;
  std::string deep = m_root.path();
  int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  while (deep.size() < kDeep) {
    const std::string part(std::max<std::size_t>(1, std::min<std::size_t>(200, kDeep - deep.size() - 1)), 'd');
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
    deep += "/" + part;
  }
  const std::string longFolder = "folder-" + std::string(120, 'f');
  const std::string longFile = "file-" + std::string(120, 'g') + ".txt";
  ASSERT_GT(deep.size() + 1 + longFile.size(), 4096u);
  // Their full paths are too long for TempDir's own clean-up.
  struct LongEntries {
    int dir;
    std::string folder, file;
    ~LongEntries() {
      unlinkat(dir, file.c_str(), 0);
      unlinkat(dir, folder.c_str(), AT_REMOVEDIR);
      close(dir);
    }
  } cleanup{fd, longFolder, longFile};
  ASSERT_EQ(mkdirat(fd, longFolder.c_str(), 0755), 0);
  const int file = openat(fd, longFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  close(file);
  const int shortFile = openat(fd, "short.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(shortFile, 0);
  close(shortFile);

  ScopedDrives drives("F=" + deep);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("F:\\", deep));
  EXPECT_EQ(IconOf(m_image, EntryOf(deep, longFile)), Icon::kFolder);
  Shot("hostile-06-deep");

  ExpectOpens(EntryOf(deep, "short.txt"), deep + "/short.txt");
  for (const std::string& name : {longFolder, longFile}) {
    ClickEntry(EntryOf(deep, name));
    ASSERT_TRUE(WaitForView("F:\\" + name, 1));
    ClickEntry(1);
    ASSERT_TRUE(WaitForView("F:\\", 4));
  }
  EXPECT_TRUE(NoOpenerStarted());
  ExpectCleanClose("deep paths");
}

}  // namespace
