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

constexpr const char* kStandIn = "\xEF\x81\x9C";  // what a backslash of a name lists as
constexpr const char* kEscape = "\xEF\x81\x9D";   // listed before a U+F05C of the name itself

// The name as the explorer lists it: a backslash shows as U+F05C, a U+F05C
// as U+F05D U+F05C (the names here hold no U+F05D).
std::string Listed(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\') {
      out += kStandIn;
    } else if (name.compare(i, 3, kStandIn) == 0) {
      out += std::string(kEscape) + kStandIn;
      i += 2;
    } else {
      out += name[i];
    }
  }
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
      // What the search says, however long the path; a link is what it
      // leads to, a dangling or circular one a file.
      const bool folder = IsFolderIn(linuxFolder, names[i]);
      EXPECT_EQ(IconOf(m_image, n), folder ? Icon::kFolder : Icon::kFile) << Printable(names[i]);
    }
  }

  // Whether `name` in `folder` is a folder or a link to one, looked at from
  // the folder, so that a path past the system's limit can be.
  static bool IsFolderIn(const std::string& folder, const std::string& name) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    const bool found = dir >= 0 && fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    if (dir >= 0) close(dir);
    return found;
  }

  // Waits until the message line shows nothing.
  ::testing::AssertionResult MessageGone() {
    Image image;
    if (WaitUntil([&] { return Capture(&image) && MessageInkWidth(image) == 0; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the message line stays";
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

  // With nothing lit, no two of entries 1..(names + 1) of the folder view
  // of `linuxFolder` draw their text alike.
  void ExpectDrawnApart(const std::string& linuxFolder) {
    const std::vector<std::string> names = ListingOrder(linuxFolder);
    ASSERT_TRUE(WaitForNoHighlight());
    std::vector<std::vector<std::uint32_t>> rows;
    for (int n = 1; n <= static_cast<int>(names.size()) + 1; ++n) rows.push_back(TextPixels(m_image, n));
    const auto nameOf = [&](std::size_t row) { return row == 0 ? std::string("..") : Printable(names[row - 1]); };
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = i + 1; j < rows.size(); ++j)
        EXPECT_TRUE(rows[i] != rows[j]) << nameOf(i) << " and " << nameOf(j) << " are drawn alike";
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
      "a\\b.txt",  // and one that looks the same:
      "a\xEF\x81\x9C"
      "b.txt",  // it holds U+F05C itself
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
  ExpectDrawnApart(names);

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

// Names made to pass for others by characters that draw as nothing, move the
// rest of the row, or draw alike: each row draws unlike every other and
// opens its own bytes. A folder whose name holds a terminal's title
// sequence reaches the caption without a control character.
TEST_F(HostileE2eTest, LookAlikeNamesDrawApartAndOpenTheirOwnBytes) {
  const std::vector<std::string> files = {
      "rlo\xE2\x80\xAEgpj.sh",
      "rlohs.jpg",  // right-to-left override
      "rli\xE2\x81\xA7gpj.sh",
      "rlm\xE2\x80\x8Fgpj.sh",  // isolate, mark
      "a\xE2\x80\x8B"
      "b",
      "ab",
      "a\xE2\x81\xA0"
      "b",  // zero-width space, word joiner
      "a\xEF\xBB\xBF"
      "b",
      "a\xE2\x80\x8C"
      "b",  // byte order mark, non-joiner
      "trail ",
      "trail",
      "trail.",
      "trail. ",
      ". ",
      ".. ",
      "...",
      "a\xE2\x88\x96"
      "b",
      "a\\b",
      "a\xEF\x81\x9C"
      "b",  // U+2216, a backslash, U+F05C
      "bad\xFF\xFE",
      "bad\xC0\xAF",
      "bad\xEF\xBF\xBD",  // two kinds of bad bytes, U+FFFD
      "ctl\x01",
      "ctl\x02",
      "ctl\x7F",
      "ctl\xC2\x85",  // C0, DEL, C1
  };
  const std::string folder = "esc\x1B]0;PWNED\x07\n";
  ASSERT_TRUE(m_root.MakeDir("alike"));
  const std::string alike = m_root / "alike";
  for (const std::string& name : files) ASSERT_TRUE(m_root.WriteFile("alike/" + name, "x")) << Printable(name);
  ASSERT_TRUE(m_root.MakeDir("alike/" + folder));
  ScopedDrives drives("D=" + alike);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("D:\\", alike));
  Shot("hostile-03-look-alikes");
  ExpectDrawnApart(alike);

  for (const std::string& name : files) ExpectOpens(EntryOf(alike, name), alike + "/" + name);

  ClickEntry(EntryOf(alike, folder));
  const std::string caption = "D:\\esc<U+001B>]0;PWNED<U+0007><U+000A>";
  ASSERT_TRUE(WaitForView(caption, 1));
  EXPECT_EQ(m_x->WmName(m_window), caption);
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("D:\\", static_cast<int>(files.size()) + 2));

  ExpectCleanClose("look-alike names");
}

// Links to nowhere, in a circle, to a folder and to a file; a FIFO, which
// must never be opened for reading; a folder removed after the listing.
TEST_F(HostileE2eTest, LinksAFifoAndAVanishedFolder) {
  ASSERT_TRUE(m_root.MakeDir("special"));
  const std::string special = m_root / "special";
  // "gone" leads to a folder out of the view's own, so that the view, which
  // follows its folder, keeps listing it once that folder is removed.
  for (const char* folder : {"special/target", "gone-target"}) ASSERT_TRUE(m_root.MakeDir(folder));
  ASSERT_EQ(symlink("../gone-target", (special + "/gone").c_str()), 0);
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

  // Links that lead nowhere are files that cannot be opened: nothing starts,
  // the view stays and says which and why, the last failure on top.
  const int entries = static_cast<int>(ListingOrder(special).size()) + 1;
  ClickEntry(EntryOf(special, "broken-link"));
  EXPECT_TRUE(WaitForMessage("E:\\", entries, "E:\\broken-link: The system cannot find the file specified."));
  for (const char* link : {"loop-a", "loop-b"}) ClickEntry(EntryOf(special, link));
  EXPECT_TRUE(HandledSoFar());
  EXPECT_TRUE(WaitForMessage("E:\\", entries, "E:\\loop-b: The name of the file cannot be resolved by the system."));
  EXPECT_TRUE(NoOpenerStarted());

  // A link to a file opens under the link's own name, and the line goes.
  ExpectOpens(EntryOf(special, "file-link"), special + "/file-link");
  EXPECT_TRUE(MessageGone());

  // A link to a folder opens as a folder under the link's path, and ".."
  // goes back to where the link is, not to the target's parent.
  ClickEntry(EntryOf(special, "folder-link"));
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\folder-link", special + "/target"));
  ExpectOpens(2, special + "/folder-link/t.txt");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", special));

  // A folder removed after the listing opens as the folder it was listed
  // as, and its view says why it cannot be listed.
  const int gone = EntryOf(special, "gone");
  ASSERT_TRUE(std::filesystem::remove(m_root / "gone-target"));
  ClickEntry(gone);
  ASSERT_TRUE(WaitForMessage("E:\\gone", 1, "E:\\gone: The system cannot find the path specified."));
  Shot("hostile-04-vanished");
  EXPECT_TRUE(NoOpenerStarted());

  EXPECT_TRUE(fifoUnread()) << "something holds the FIFO open for reading";
  ExpectCleanClose("links and a FIFO");
}

// A folder the program may not read opens with ".." alone and says why; in
// a folder it may read but not search, each entry is what the search says,
// and none opens.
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
  ASSERT_TRUE(WaitForMessage("E:\\denied", 1, "E:\\denied: Access is denied."));
  Shot("hostile-05-denied");
  ClickEntry(1);
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("E:\\", locked));
  EXPECT_EQ(MessageInkWidth(m_image), 0) << "the message outlived its view";
  ExpectOpens(EntryOf(locked, "open.txt"), locked + "/open.txt");

  // Read but not search: the names are listed, the folder with the folder
  // picture; the folder opens with ".." alone and the file not at all, each
  // saying why.
  ASSERT_EQ(chmod(unsearchable.c_str(), 0444), 0);
  ClickEntry(EntryOf(locked, "unsearchable"));
  const std::vector<std::string> names = ListingOrder(unsearchable);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(WaitForView("E:\\unsearchable", 3));
  EXPECT_EQ(MessageInkWidth(m_image), 0);
  EXPECT_EQ(IconOf(m_image, EntryOf(unsearchable, "inner")), Icon::kFolder);
  EXPECT_EQ(IconOf(m_image, EntryOf(unsearchable, "note.txt")), Icon::kFile);
  ClickEntry(EntryOf(unsearchable, "inner"));
  ASSERT_TRUE(WaitForMessage("E:\\unsearchable\\inner", 1, "E:\\unsearchable\\inner: Access is denied."));
  Shot("hostile-06-unsearchable");
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("E:\\unsearchable\\", 3)) << "the parent keeps its separator";
  ClickEntry(EntryOf(unsearchable, "note.txt"));
  EXPECT_TRUE(HandledSoFar());
  EXPECT_TRUE(WaitForMessage("E:\\unsearchable\\", 3, "E:\\unsearchable\\note.txt: Access is denied."));
  EXPECT_TRUE(NoOpenerStarted());
  ASSERT_EQ(chmod(unsearchable.c_str(), 0755), 0);
  ExpectCleanClose("denied folders");
}

// A drive whose folder lies about 4,000 bytes deep: entries whose full path
// passes the system's limit show as what the search says, and say why they
// cannot be opened; a short name there still opens as a file.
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
  // Narrow letters, so that each message fits its line whole.
  const std::string longFolder = "folder-" + std::string(100, 'f');
  const std::string longFile = "file-" + std::string(100, 'i') + ".txt";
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
  const std::string tooLong = ": The filename or extension is too long.";
  ClickEntry(EntryOf(deep, longFolder));
  ASSERT_TRUE(WaitForMessage("F:\\" + longFolder, 1, "F:\\" + longFolder + tooLong));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("F:\\", 4));
  ClickEntry(EntryOf(deep, longFile));
  EXPECT_TRUE(HandledSoFar());
  ASSERT_TRUE(WaitForMessage("F:\\", 4, "F:\\" + longFile + tooLong));
  EXPECT_TRUE(NoOpenerStarted());
  ExpectCleanClose("deep paths");
}

// A file for which the opener finds no program: the open starts, the opener
// ends with xdg-open's "no method available" status, and the line says so,
// naming the file; no child is left. The time from the click to the line
// is printed, not checked.
TEST_F(HostileE2eTest, AFileWithNoProgramSaysSo) {
  ASSERT_TRUE(m_root.MakeDir("plain"));
  const std::string plain = m_root / "plain";
  ASSERT_TRUE(m_root.WriteFile("plain/no-program.xyz", "x"));
  ScopedDrives drives("D=" + plain);
  setenv("TAVREL_XDG_EXIT", "3", 1);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenTheDrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFolderView("D:\\", plain));
  ClickEntry(2);
  const auto clicked = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitForMessage(
      "D:\\", 2, "D:\\no-program.xyz: No application is associated with the specified file for this operation."));
  const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(m_viewSeen - clicked);
  std::printf("no-association line %lld ms after the click\n", static_cast<long long>(shown.count()));
  RecordProperty("no_association_ms", static_cast<int>(shown.count()));
  Shot("hostile-08-no-program");
  std::vector<std::string> args;
  EXPECT_TRUE(XdgOpenStandIn::WaitForRecord(m_record, args));
  EXPECT_EQ(args, std::vector<std::string>{plain + "/no-program.xyz"});
  EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); })) << "xdg-open was not reaped";
  ExpectCleanClose("no program");
}

}  // namespace
