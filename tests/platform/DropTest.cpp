// Dropped files: uri-list decoding, the HDROP, and real XDND drags played by
// a source of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "platform/DropInternal.h"
#include "platform/WindowInternal.h"
#include "platform/win32.h"
#include "platform/x11.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/XClient.h"
#include "tests/support/XdndSource.h"

namespace {

using tavrel::platform::FileUriToLinuxPath;
using tavrel::platform::ParseUriList;
using tavrel::test::PerformXdndDrop;
using tavrel::test::TestDisplay;
using tavrel::test::UriListOf;
using tavrel::test::XClient;
using tavrel::test::XdndDropOptions;
using tavrel::test::XdndDropResult;

using Files = std::vector<std::string>;

// The second argument of FileUriToLinuxPath is the machine's own name. A URI counts as local when
// its host is empty, localhost in any case, or that name. Broken escapes and an encoded NUL refuse
// the whole URI instead of yielding a shortened path.
TEST(UriList, DecodesLocalFileUris) {
  struct Case {
    const char* uri;
    bool ok;
    const char* path;
  };
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", true, "/tmp/a b.txt"},
      {"FILE://localhost/x", true, "/x"},
      {"file://LocalHost/x", true, "/x"},
      {"file://thishost/x", true, "/x"},
      {"file:/only/one/slash", true, "/only/one/slash"},
      {"file:///%E6%97%A5%e6%9c%ac", true, "/\xE6\x97\xA5\xE6\x9C\xAC"},
      {"file:///100%25", true, "/100%"},
      {"file://otherhost/x", false, ""},
      {"http://localhost/x", false, ""},
      {"file:relative", false, ""},
      {"file://", false, ""},
      {"file:///bad%2", false, ""},
      {"file:///bad%zz", false, ""},
      {"file:///nul%00byte", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(FileUriToLinuxPath(c.uri, "thishost", path), c.ok) << c.uri;
    // The path is compared only on success; nothing is expected of it after a refusal.
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.uri;
    }
  }
}

TEST(UriList, KeepsOrderAndSkipsCommentsAndOtherUris) {
  const std::string list =
      "# a comment\r\nfile:///a\r\nhttp://example.org/b\r\n\r\nfile:///c\nfile:///d\r\n\0file:///after-nul";
  // Lines may end in CRLF or a bare LF, as after /c. The comment, the http URI and the blank line
  // drop out without ending the list.
  EXPECT_EQ(ParseUriList(std::string_view(list.data(), list.size()), ""), (Files{"/a", "/c", "/d"}));
  EXPECT_TRUE(ParseUriList("", "").empty());
  EXPECT_TRUE(ParseUriList("not a uri\r\n", "").empty());
}

TEST(DragQueryFile, CountsMeasuresAndCopiesWithTruncation) {
  HDROP drop = TavrelCreateDrop({"C:\\one", "C:\\two\\three"});
  // The index 0xFFFFFFFF asks for the number of files; a null buffer asks for a path's length
  // without its terminator.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 12u);
  char buffer[16];
  EXPECT_EQ(DragQueryFileA(drop, 1, buffer, sizeof(buffer)), 12u);
  EXPECT_STREQ(buffer, "C:\\two\\three");
  // The size includes the terminator, so 5 leaves room for four characters, and the result is what
  // was copied, not the full 12. A size of 1 leaves an empty string and gives 0.
  EXPECT_EQ(DragQueryFileA(drop, 1, buffer, 5), 4u);
  EXPECT_STREQ(buffer, "C:\\t");
  EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 1), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DragQueryFileA(drop, 2, buffer, sizeof(buffer)), 0u);
  DragFinish(drop);
  // A finished handle reports no files.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
  DragFinish(drop);  // a second release is harmless
}

// The drops the window got, read on the window's thread.
std::vector<Files> g_drops;

// Turns each WM_DROPFILES into one entry of g_drops, so the tests can tell one drop of three files
// from three drops. It runs inside DispatchMessageA on the test's own thread, so g_drops needs no
// lock.
LRESULT CALLBACK DropProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_DROPFILES) return DefWindowProcA(hwnd, msg, wParam, lParam);
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  Files files;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length comes first to size the string. The second call then passes size + 1, because the
    // terminator goes into the slot std::string keeps after its last character.
    std::string path(DragQueryFileA(drop, i, nullptr, 0), '\0');
    DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
    files.push_back(path);
  }
  // The receiver of the message releases the drop, and the paths have been copied out by then.
  DragFinish(drop);
  g_drops.push_back(files);
  return 0;
}

class DropTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TestDisplay().ok());
    // With C: at the root, every absolute Linux path has a drive form, which DrivePath below
    // relies on.
    setenv("TAVREL_DRIVES", "C=/", 1);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DropProc;
    wc.lpszClassName = "DropTestClass";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  static void TearDownTestSuite() {
    UnregisterClassA("DropTestClass", nullptr);
    // Ends the suite with a five-second timeout, whatever value a test set.
    TavrelSetDropTimeout(std::chrono::seconds(5));
  }

  void SetUp() override {
    // g_drops outlives the fixture, so drops from an earlier test must be cleared.
    g_drops.clear();
    m_hwnd = CreateWindowExA(0, "DropTestClass", "drop target", WS_VISIBLE | WS_CAPTION, 100, 100, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    // Makes the window a drop target; without it the source sees an aware version of 0 and gets no
    // status.
    DragAcceptFiles(m_hwnd, TRUE);
  }
  void TearDown() override { DestroyWindow(m_hwnd); }

  // Plays the drag while this thread pumps the window's messages.
  XdndDropResult Drop(const XdndDropOptions& options) {
    const Window target = TavrelX11WindowOf(m_hwnd);
    // The source blocks on replies that this thread gives while pumping messages, so it needs a
    // thread of its own. The explicit launch policy matters: a deferred task would not become
    // ready in the loop below, which would then spin forever. The captured references stay valid
    // because the loop ends only when the source is done.
    auto source = std::async(std::launch::async, [&] { return PerformXdndDrop(target, options); });
    MSG msg;
    while (source.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // The queue was drained once more after the source ended, so a message posted at the last
    // moment is already in g_drops.
    return source.get();
  }

  // Builds the form the window should receive: /tmp/a becomes C:\tmp\a.
  static std::string DrivePath(const std::string& linuxPath) {
    std::string path = "C:" + linuxPath;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  HWND m_hwnd = nullptr;
  tavrel::test::TempDir m_dir;
};

TEST_F(DropTest, ThreeFilesArriveAsOneDropInOrder) {
  // The names hold a space, a percent sign and non-ASCII bytes, so each must survive encoding by
  // the source and decoding by the window.
  const Files paths = {m_dir / "first.txt", m_dir / "with space & 100%.txt", m_dir / "\xE6\x97\xA5\xE6\x9C\xAC"};
  // The same list travels once whole and once through INCR in chunks of 16 bytes. Such small
  // chunks cut through the middle of a URI, so parsing has to wait for the complete data.
  for (const XdndDropOptions& options :
       {XdndDropOptions{.data = UriListOf(paths)}, XdndDropOptions{.data = UriListOf(paths), .incrChunk = 16}}) {
    g_drops.clear();
    const XdndDropResult result = Drop(options);
    EXPECT_EQ(result.awareVersion, 5);
    EXPECT_TRUE(result.statusAccepted);
    EXPECT_TRUE(result.gotFinished);
    EXPECT_TRUE(result.finishedAccepted);
    ASSERT_EQ(g_drops.size(), 1u) << "incrChunk " << options.incrChunk;
    EXPECT_EQ(g_drops[0], (Files{DrivePath(paths[0]), DrivePath(paths[1]), DrivePath(paths[2])}));
  }
}

TEST_F(DropTest, UriListOfferedAmongManyTypesIsFound) {
  XdndDropOptions options;
  // An XdndEnter message has room for three types; a longer offer is read from the source's
  // XdndTypeList property. Placing text/uri-list fourth makes the window look there.
  options.types = {"text/plain", "UTF8_STRING", "STRING", "text/uri-list"};
  options.data = UriListOf({m_dir / "x"});
  const XdndDropResult result = Drop(options);
  EXPECT_TRUE(result.statusAccepted);
  ASSERT_EQ(g_drops.size(), 1u);
  EXPECT_EQ(g_drops[0], Files{DrivePath(m_dir / "x")});
}

// Any client may send a SelectionNotify. One that names some other property
// of the target's window while a drop waits for its data must neither delete
// that property nor end the drop.
TEST_F(DropTest, ForgedSelectionNotifyTouchesNoOtherProperty) {
  const Window xid = TavrelX11WindowOf(m_hwnd);
  // A separate connection reads the window's properties as another client would.
  XClient client;
  // Reads without deleting, and accepts any type; the server reports the type None for a property
  // that does not exist.
  const auto has = [&](const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    XGetWindowProperty(client.display(), xid, client.AtomOf(name), 0, 1, False, AnyPropertyType, &type, &format, &count,
                       &after, &bytes);
    if (bytes != nullptr) XFree(bytes);
    return type != None;
  };
  const std::vector<std::string> named = {"WM_PROTOCOLS", "XdndAware", "_NET_WM_NAME", "WM_NORMAL_HINTS"};
  // The properties must exist beforehand, or finding them after the drop would prove nothing.
  for (const std::string& name : named) ASSERT_TRUE(has(name.c_str())) << name;

  const XdndDropResult result = Drop({.data = UriListOf({m_dir / "x"}), .forgedNotices = named});
  // The real data still gets through after the forged notices.
  EXPECT_TRUE(result.finishedAccepted);
  EXPECT_EQ(g_drops.size(), 1u);
  for (const std::string& name : named) EXPECT_TRUE(has(name.c_str())) << name << " was deleted";
  // The window still takes drops.
  g_drops.clear();
  EXPECT_EQ(Drop({.data = UriListOf({m_dir / "y"})}).awareVersion, 5);
  EXPECT_EQ(g_drops.size(), 1u);
}

// A drop brings at most kMaxDropBytes of uri-list, at once or in INCR
// chunks; a longer list is refused whole, whatever its INCR announces.
TEST_F(DropTest, UriListLongerThanTheCapIsRefused) {
  // Adds one URI line at a time until the next would pass kMaxDropBytes, so the list ends close
  // below the cap. The 90-character names keep the number of files down.
  Files within;
  std::string withinList;
  for (int i = 0;; ++i) {
    const std::string path = m_dir / (std::string(90, 'n') + std::to_string(i));
    const std::string line = UriListOf({path});
    if (withinList.size() + line.size() > tavrel::platform::kMaxDropBytes) break;
    within.push_back(path);
    withinList += line;
  }
  const std::string beyondList = withinList + UriListOf({m_dir / "one more"});
  // The extra line is shorter than the one that did not fit, so this makes sure that it really
  // passes the cap.
  ASSERT_GT(beyondList.size(), tavrel::platform::kMaxDropBytes);
  struct Case {
    const char* what;
    XdndDropOptions options;
    bool taken;
  };
  const Case cases[] = {
      {"within, at once", {.data = withinList}, true},
      {"within, in chunks", {.data = withinList, .incrChunk = 64 << 10}, true},
      {"beyond, at once", {.data = beyondList}, false},
      {"beyond, in chunks", {.data = beyondList, .incrChunk = 64 << 10}, false},
      {"beyond, in chunks announced as few", {.data = beyondList, .incrChunk = 64 << 10, .incrAnnounced = 16}, false},
      // The announced size is a lower bound: refused before any chunk.
      {"within, in chunks announced as beyond",
       {.data = withinList, .incrChunk = 64 << 10, .incrAnnounced = long{tavrel::platform::kMaxDropBytes} + 1},
       false},
  };
  for (const Case& c : cases) {
    g_drops.clear();
    const XdndDropResult result = Drop(c.options);
    EXPECT_TRUE(result.gotFinished) << c.what;
    EXPECT_EQ(result.finishedAccepted, c.taken) << c.what;
    if (c.taken) {
      ASSERT_EQ(g_drops.size(), 1u) << c.what;
      // The count and the last path together show that nothing was cut off the end.
      EXPECT_EQ(g_drops[0].size(), within.size()) << c.what;
      EXPECT_EQ(g_drops[0].back(), DrivePath(within.back())) << c.what;
    } else {
      EXPECT_TRUE(g_drops.empty()) << c.what;
    }
  }
}

TEST_F(DropTest, DropsWithoutLocalFilesGiveNoMessage) {
  // The source that ignores the request is given up only at the timeout, so a short one keeps that
  // case quick.
  TavrelSetDropTimeout(std::chrono::milliseconds(300));
  struct Case {
    const char* what;
    XdndDropOptions options;
    // The status depends on the offered types, before any data is seen. A list with only foreign
    // URIs is therefore accepted at first and refused in the finish.
    bool accepted;   // what XdndStatus says
    bool requested;  // whether the data is asked for
  };
  const Case cases[] = {
      {"no uri-list offered", {.types = {"text/plain"}, .data = "file:///x\r\n"}, false, false},
      {"only other uris", {.data = "http://example.org/x\r\nfile://elsewhere/y\r\n"}, true, true},
      {"empty list", {.data = ""}, true, true},
      {"comments only", {.data = "# nothing\r\n"}, true, true},
      {"conversion refused", {.data = std::nullopt}, true, true},
      {"source never answers", {.data = "file:///x\r\n", .ignoreRequest = true}, true, true},
      {"left instead of dropped", {.data = "file:///x\r\n", .drop = false}, true, false},
  };
  for (const Case& c : cases) {
    g_drops.clear();
    const XdndDropResult result = Drop(c.options);
    EXPECT_TRUE(result.gotStatus) << c.what;
    EXPECT_EQ(result.statusAccepted, c.accepted) << c.what;
    EXPECT_EQ(result.dataRequested, c.requested) << c.what;
    EXPECT_FALSE(result.finishedAccepted) << c.what;
    // XdndFinished answers a drop, so none is required when the source leaves instead.
    if (c.options.drop) {
      EXPECT_TRUE(result.gotFinished) << c.what;
    }
    EXPECT_TRUE(g_drops.empty()) << c.what;
  }
  TavrelSetDropTimeout(std::chrono::seconds(5));
}

TEST_F(DropTest, WindowThatRefusesDropsIsNotXdndAware) {
  DragAcceptFiles(m_hwnd, FALSE);
  const XdndDropResult result = Drop({.data = UriListOf({m_dir / "x"})});
  // Zero means that the source found no XdndAware version on the window, so the drag gets no
  // status and no message.
  EXPECT_EQ(result.awareVersion, 0);
  EXPECT_FALSE(result.gotStatus);
  EXPECT_TRUE(g_drops.empty());
}

}  // namespace
