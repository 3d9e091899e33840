// How the program ends where a user meets it: without a display, or when
// the display goes, it says so and fails; without fonts it says so and
// draws with a face found by path; under a window manager (openbox), after a file went to the
// desktop's real xdg-open, a close from the window manager ends it with
// status 0 and nothing left running.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ExplorerProcess.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

TEST(ExitWithoutDisplay, SaysSoInOneLineAndExitsWithOne) {
  ExplorerProcess program(TAVREL_EXPLORER_PATH, {"DISPLAY="});
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.WaitForExit(20s);
  ASSERT_TRUE(status.has_value()) << "the program still runs without a display";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(program.StandardError(), "cannot open display\n");
}

// The program's window once it shows its first frame with the drive list
// drawn; 0 (and a failure) when it never does.
Window DrawnWindowOf(XClient& x, ExplorerProcess& program) {
  const Window window = x.WaitForWindowByName(kTitle, 30s);
  EXPECT_NE(window, 0u) << program.Outcome() << "\n" << program.StandardError();
  Image image;
  if (window == 0 || !WaitUntil([&] { return x.Capture(window, &image) && TextInkWidth(image, 1) > 0; }, 30s)) {
    ADD_FAILURE() << "no drive drawn";
    return 0;
  }
  return window;
}

// The X server goes, or another client has the program's connection killed
// (as xkill does): the program says so in one line and ends with status 1.
TEST(ExitWhenTheDisplayGoes, SaysSoInOneLineAndExitsWithOne) {
  ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb";
  const std::string testDisplay = std::getenv("DISPLAY");
  for (const bool killServer : {true, false}) {
    SCOPED_TRACE(killServer ? "the server goes" : "its client is killed");
    std::unique_ptr<XvfbServer> server = std::make_unique<XvfbServer>(1024, 768);
    ASSERT_TRUE(server->ok());
    ExplorerProcess program(TAVREL_EXPLORER_PATH, {});
    ASSERT_TRUE(program.started());
    {
      XClient x;
      ASSERT_TRUE(x.ok());
      const Window window = DrawnWindowOf(x, program);
      ASSERT_NE(window, 0u);
      if (!killServer) {
        XKillClient(x.display(), window);
        XSync(x.display(), False);
      }
    }
    if (killServer) server.reset();
    const std::optional<int> status = program.WaitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "the program still runs";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(program.StandardError(), "lost the connection to the X server\n");
    server.reset();
    setenv("DISPLAY", testDisplay.c_str(), 1);
  }
}

// A fontconfig that lists no font: the program says so in one line, draws
// its text with a face it finds by path, and ends as usual.
TEST(ExitWithoutFonts, SaysSoInOneLineDrawsWithAFaceFoundByPathAndEndsWithZero) {
  ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb";
  TempDir dir;
  ASSERT_TRUE(dir.WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
  ExplorerProcess program(TAVREL_EXPLORER_PATH, {"FONTCONFIG_FILE=" + (dir / "fonts.conf")});
  ASSERT_TRUE(program.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  const Window window = DrawnWindowOf(x, program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(x.SendDeleteWindow(window));
  const std::optional<int> status = program.WaitForExit(20s);
  ASSERT_TRUE(status.has_value()) << "the program still runs";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(
      program.StandardError(),
      "kbt: fontconfig gives no usable font; text is drawn with /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n");
}

class UnderWindowManagerTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_desktop.ok()) << "cannot start a session bus";
    // openbox runs its start-up command once it manages the screen; a window
    // mapped before then can stay unmanaged and unmapped.
    const std::string ready = m_wmDir / "ready";
    m_wm = std::make_unique<ExplorerProcess>(std::vector<std::string>{"openbox", "--startup"}, "touch " + ready,
                                             m_wmDir.path());
    ASSERT_TRUE(m_wm->started()) << "cannot start openbox";
    ASSERT_TRUE(WaitUntil([&] { return access(ready.c_str(), F_OK) == 0; }, 20s)) << "openbox did not start";
  }
  void TearDown() override {
    ExplorerFixture::TearDown();
    m_wm.reset();
  }

  // Asks the window manager to close the window, as a task bar does
  // (_NET_CLOSE_WINDOW to the root); the window manager then sends the
  // window WM_DELETE_WINDOW.
  void CloseFromWindowManager(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_x->AtomOf("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or task bar
    XSendEvent(m_x->display(), m_x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(m_x->display(), False);
  }

  // The session of the desktop's programs that the test runs (openbox,
  // xdg-open and what it starts), made before them.
  DesktopSession m_desktop;
  TempDir m_wmDir;
  std::unique_ptr<ExplorerProcess> m_wm;
};

TEST_F(UnderWindowManagerTest, EndsWhenClosedFromTheWindowManagerAfterAFileWasOpened) {
  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  ASSERT_TRUE(root.WriteFile("c/notes.txt", "text"));
  ScopedDrives drives("C=" + (root / "c"));
  // The desktop's own xdg-open instead of the fixture's stand-in, which is
  // first on PATH (the fixture puts it back). It opens the file with the
  // session's default application for text, whatever this machine has
  // installed for it (an editor that stays open, or nothing).
  const std::string opened = m_desktop.RecordOpensOf("text/plain");
  const std::string path = std::getenv("PATH");
  setenv("PATH", path.substr(path.find(':') + 1).c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(Start(WorkingFolderWithPictures(root)));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 2));
  ClickEntry(2);
  EXPECT_TRUE(WaitUntil([&] { return !m_program->Children().empty(); }, 5s)) << "xdg-open did not start";
  EXPECT_TRUE(WaitUntil([&] { return m_program->Children().empty(); }, 20s)) << "xdg-open was not reaped";
  EXPECT_TRUE(WaitUntil([&] { return ReadWhole(opened) == root / "c/notes.txt\n"; }, 20s))
      << "xdg-open did not give the file to the default application: \"" << ReadWhole(opened) << "\"";
  Shot("exit-01-under-openbox");

  const auto asked = std::chrono::steady_clock::now();
  CloseFromWindowManager(m_window);
  const std::optional<int> status = m_program->WaitForExit(10s);
  // For a reader of the test's output; the time is checked by the benchmark.
  RecordProperty(
      "ms_from_close_request_to_exit",
      std::to_string(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()));
  ASSERT_TRUE(status.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(m_x->WaitForGone(m_window, 5s));
  const std::string left = LeftBehind();
  EXPECT_TRUE(left.empty()) << "left behind:" << left;
}

}  // namespace
