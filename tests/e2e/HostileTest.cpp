// The explorer as a whole on hostile file systems: names a shell would
// misread or a reader would mistake for others, links that lead nowhere or in
// a circle, a FIFO, a folder it may not read, a folder that goes between its
// listing and its click, and paths past the system's length limit. Run as an
// ordinary user (through setpriv when the tests run as root), so that
// permissions hold. Each entry must be drawn, each file must reach the
// stand-in xdg-open as exactly its own bytes, each folder must open, what
// cannot be opened must say why, and the program must keep drawing and end
// cleanly when asked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/support/ExplorerProcess.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XdgOpenStandIn.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// The name as the explorer lists it: a backslash shows as U+F05C.
std::string Listed(const std::string& name) {
  std::string out;
  for (const char c : name) out += c == '\\' ? std::string("\xEF\x81\x9C") : std::string(1, c);
  return out;
}

// What the program is started through: as root, setpriv dropping to nobody,
// so that a folder of mode 000 stays closed to it, and keeping the signal
// that ties it to the test (a change of user clears it); for any other user
// nothing (it is an ordinary one already). nullopt when root cannot drop its
// rights here.
std::optional<std::vector<std::string>> UnprivilegedLauncher() {
  static const std::optional<std::vector<std::string>> launcher = []() -> std::optional<std::vector<std::string>> {
    if (geteuid() != 0) return std::vector<std::string>{};
    const std::vector<std::string> setpriv = {"setpriv",
                                              "--reuid=" + std::to_string(kNobody),
                                              "--regid=" + std::to_string(kNoGroup),
                                              "--clear-groups",
                                              "--pdeathsig=keep",
                                              "--"};
    ExplorerProcess probe(setpriv, "true", "/");
    if (!probe.started() || probe.WaitForExit(10s) != 0) return std::nullopt;
    return setpriv;
  }();
  return launcher;
}

class HostileE2eTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ExplorerFixture::SetUp());
    // The fixture lives in m_root; the program, running as another user,
    // must be able to walk it.
    ASSERT_EQ(chmod(m_root.path().c_str(), 0755), 0);
  }

  // Starts the program in a working folder of m_root, as an ordinary user
  // when one can be had, and waits for its first frame.
  void Start() {
    const std::optional<std::vector<std::string>> launcher = UnprivilegedLauncher();
    ASSERT_NO_FATAL_FAILURE(
        ExplorerFixture::Start(WorkingFolderWithPictures(m_root), launcher.value_or(std::vector<std::string>{})));
    if (launcher && !launcher->empty()) {
      // The stand-in runs as the program's user and writes its record here.
      const std::string recordFolder = std::filesystem::path(m_record).parent_path();
      ASSERT_EQ(chown(recordFolder.c_str(), kNobody, kNoGroup), 0);
    }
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
      // A link is what it leads to; a dangling or circular one, and a path
      // too long to look at, are files.
      struct stat st;
      const bool folder = stat((linuxFolder + "/" + names[i]).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      EXPECT_EQ(IconOf(m_image, n), folder ? Icon::kFolder : Icon::kFile) << Printable(names[i]);
    }
  }

  // Frames keep coming: the frame rate in the lower right corner changes.
  ::testing::AssertionResult FramesKeepComing() {
    Image first, later;
    if (!Capture(&first)) return ::testing::AssertionFailure() << "the window cannot be read";
    if (WaitUntil([&] { return Capture(&later) && RegionDiffers(first, later, 700, 575, 800, 600); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the frame rate stands still";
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

  TempDir m_root;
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
      "p\xD0\xB0ypal.txt",           // Cyrillic a
      "invoice\xE2\x80\xAEtxt.exe",  // right-to-left override
      "ab.txt",
      "a\xE2\x80\x8D"
      "b.txt",             // zero-width joiner
      "caf\xC3\xA9.txt",   // precomposed e acute
      "cafe\xCC\x81.txt",  // e and a combining acute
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
  const auto pwnedOutside = [] { return std::filesystem::exists("/tmp/pwned") || std::filesystem::exists("/pwned"); };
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
  // the view stays and says why.
  const int entries = static_cast<int>(ListingOrder(special).size()) + 1;
  ClickEntry(EntryOf(special, "broken-link"));
  EXPECT_TRUE(WaitForMessage("E:\\", entries, "The system cannot find the file specified."));
  for (const char* link : {"loop-a", "loop-b"}) ClickEntry(EntryOf(special, link));
  EXPECT_TRUE(HandledSoFar());
  EXPECT_TRUE(WaitForMessage("E:\\", entries, "The system cannot find the path specified."));
  EXPECT_TRUE(NoOpenerStarted());

  // A link to a folder opens as a folder under the link's path, and ".."
  // goes back to where the link is, not to the target's parent.
  ClickEntry(EntryOf(special, "folder-link"));
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\folder-link", special + "/target"));
  ExpectOpens(2, special + "/folder-link/t.txt");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", special));

  // A folder removed after the listing does not open: the view stays and
  // says why.
  const int gone = EntryOf(special, "gone");
  ASSERT_TRUE(std::filesystem::remove(special + "/gone"));
  ClickEntry(gone);
  ASSERT_TRUE(WaitForMessage("E:\\", entries, "The system cannot find the file specified."));
  Shot("hostile-04-vanished");
  EXPECT_TRUE(NoOpenerStarted());

  EXPECT_TRUE(fifoUnread()) << "something holds the FIFO open for reading";
  ExpectCleanClose("links and a FIFO");
}

// A folder the program may not read opens with ".." alone and says why; in
// a folder it may read but not search, every entry is a file that cannot be
// opened, since the type of none can be read.
TEST_F(HostileE2eTest, FoldersItMayNotReadOrSearchSayWhy) {
  if (!UnprivilegedLauncher()) GTEST_SKIP() << "running as root and setpriv cannot drop to an ordinary user here";
  ASSERT_TRUE(m_root.MakeDir("locked"));
  ASSERT_TRUE(m_root.MakeDir("locked/denied"));
  ASSERT_TRUE(m_root.WriteFile("locked/denied/secret.txt", "x"));
  ASSERT_TRUE(m_root.MakeDir("locked/unsearchable"));
  ASSERT_TRUE(m_root.MakeDir("locked/unsearchable/inner"));
  ASSERT_TRUE(m_root.WriteFile("locked/unsearchable/note.txt", "x"));
  ASSERT_TRUE(m_root.WriteFile("locked/open.txt", "x"));
  const std::string locked = m_root / "locked";
  const std::string unsearchable = locked + "/unsearchable";
  ASSERT_EQ(chmod((locked + "/denied").c_str(), 0), 0);
  ScopedDrives drives("E=" + locked);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", locked));
  ClickEntry(EntryOf(locked, "denied"));
  ASSERT_TRUE(WaitForMessage("E:\\denied", 1, "Access is denied."));
  Shot("hostile-05-denied");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", locked));
  EXPECT_EQ(MessageInkWidth(m_image), 0) << "the message outlived its view";
  ExpectOpens(EntryOf(locked, "open.txt"), locked + "/open.txt");

  // Read but not search: the names are listed, each with the file picture;
  // a click on either says why and opens nothing.
  ASSERT_EQ(chmod(unsearchable.c_str(), 0444), 0);
  ClickEntry(EntryOf(locked, "unsearchable"));
  const std::vector<std::string> names = ListingOrder(unsearchable);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(WaitForView("E:\\unsearchable", 3));
  EXPECT_EQ(MessageInkWidth(m_image), 0);
  for (int n = 2; n <= 3; ++n) EXPECT_EQ(IconOf(m_image, n), Icon::kFile) << Printable(names[n - 2]);
  ClickEntry(EntryOf(unsearchable, "inner"));
  ASSERT_TRUE(WaitForMessage("E:\\unsearchable", 3, "Access is denied."));
  Shot("hostile-06-unsearchable");
  ClickEntry(EntryOf(unsearchable, "note.txt"));
  EXPECT_TRUE(HandledSoFar());
  EXPECT_TRUE(WaitForMessage("E:\\unsearchable", 3, "Access is denied."));
  EXPECT_TRUE(NoOpenerStarted());
  ASSERT_EQ(chmod(unsearchable.c_str(), 0755), 0);
  ExpectCleanClose("denied folders");
}

// A drive whose folder lies about 4,000 bytes deep: entries whose full path
// passes the system's limit cannot have their attributes read, so they show
// as files that cannot be opened; a short name there still opens as a file.
TEST_F(HostileE2eTest, PathsPastTheLengthLimitCannotBeOpened) {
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
  Shot("hostile-07-deep");

  ExpectOpens(EntryOf(deep, "short.txt"), deep + "/short.txt");
  for (const std::string& name : {longFolder, longFile}) {
    ClickEntry(EntryOf(deep, name));
    EXPECT_TRUE(HandledSoFar());
    ASSERT_TRUE(WaitForMessage("F:\\", 4, "The system cannot find the path specified.")) << name.substr(0, 6);
  }
  EXPECT_TRUE(NoOpenerStarted());
  ExpectCleanClose("deep paths");
}

}  // namespace
