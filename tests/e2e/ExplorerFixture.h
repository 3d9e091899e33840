#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ExplorerProcess.h"
#include "tests/support/Png.h"
#include "tests/support/Printable.h"
#include "tests/support/TempDir.h"
#include "tests/support/XClient.h"
#include "tests/support/XdgOpenStandIn.h"

// What the end-to-end tests share: the program's window as it opens, the
// pointer parked where it lights nothing, waits on what the window shows, and
// the close at the end of each run.
namespace tavrel::test::explorer {

inline constexpr const char* kTitle =
    "Tavrel Explorer - v0.000000001(\xCE\xB2"
    "1)";
inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;
inline constexpr int kWheelStep = 51;
// Where the pointer rests between steps: inside the window, right of every
// entry, so that it lights nothing and the wheel reaches the window.
inline constexpr int kParkX = 600;
inline constexpr int kParkY = 300;
// The program's double-click time (GetDoubleClickTime), in milliseconds:
// clicks that come sooner after the view changed do not act.
inline constexpr int kDoubleClickMs = 500;

// The Linux names in `folder` in the order the system's search lists them
// (the platform's name order), without "." and "..": the order of the
// explorer's entries after "..". Empty when the folder cannot be read.
std::vector<std::string> ListingOrder(const std::string& folder);
// The entry number of `name` in the folder view of `folder` (".." is 1), or 0.
int EntryOf(const std::string& folder, const std::string& name);
// Makes root/work holding the build's two pictures and returns its path: a
// working folder for the program.
std::string WorkingFolderWithPictures(const TempDir& root);

// A test fixture with an X client on the test's Xvfb and a stand-in xdg-open
// on PATH; each run of the program is started with Start() and ends with
// ExpectCleanClose(). The test process becomes a subreaper, so that whatever
// the program leaves running comes to it.
class ExplorerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  // Ends a program still running before the fixture's folders go.
  void TearDown() override;

  // Starts the program in `workingFolder` with the environment as it stands,
  // through `launcher` when it is not empty (see ExplorerProcess), and waits
  // for its window and first frame. Fails fatally when either never comes.
  void Start(const std::string& workingFolder, const std::vector<std::string>& launcher = {});

  // Reads the window into `image`; false unless it is the window's full size.
  // At m_dpi other than 96 the image is in device pixels.
  bool Capture(Image* image);
  // Keeps the window as it is now as <build>/tests/e2e/screenshots/<step>.png.
  void Shot(const std::string& step);
  void Park();
  // The window's device pixels at m_dpi of logical edge v, as the program
  // maps them.
  int Device(int v) const;
  // A click of `button` at logical (x, y), in the window's device pixels
  // there (at m_dpi), as a person makes it, then
  // the pointer goes back to rest. As a person, it waits until the view the
  // last wait saw has shown for longer than the double-click time.
  void ClickAt(int x, int y, unsigned button = 1);
  // Clicks entry n's text; a fatal failure for n 0, EntryOf's "no such entry".
  void ClickEntry(int n, int scroll = 0);

  // Waits until the caption is `caption` and exactly entries 1..`entries`
  // show (as far as the window reaches); m_image is then that view.
  ::testing::AssertionResult WaitForView(const std::string& caption, int entries);
  // As WaitForView, with the message line showing `message` (as wide as the
  // program's face draws it) and the entries above it.
  ::testing::AssertionResult WaitForMessage(const std::string& caption, int entries, const std::string& message);
  // Waits until the window shows no highlight; m_image is then that frame.
  ::testing::AssertionResult WaitForNoHighlight();
  // Waits until the list shows as `home` moved up by dy; m_image is then that
  // frame.
  ::testing::AssertionResult WaitForListMovedUp(const Image& home, int dy);
  // Once this returns, every pointer event sent before has been handled and
  // drawn: the pointer over entry n (scrolled by `scroll`) must light it,
  // and the light fade once the pointer is back at rest.
  // Holds the pointer over entry n (scrolled by `scroll`), moving it by a
  // pixel at a time so that every frame sees a hover, until the entry's
  // highlight shows at `opacity` or more; m_image is then that frame.
  ::testing::AssertionResult HoverUntilLit(int n, int scroll = 0, double opacity = 0.93);
  ::testing::AssertionResult HandledSoFar(int n = 1, int scroll = 0);

  // No xdg-open ran for this run of the program: none is running or
  // unreaped, none has left its record.
  ::testing::AssertionResult NoOpenerStarted();
  // What the stand-in xdg-open was given, once it has run (a failure when it
  // never does); its record goes, so that the next open makes a new one.
  std::vector<std::string> OpenedArguments();

  // Closes the window as a window manager would and expects the program to
  // end with status 0, leaving no process behind.
  void ExpectCleanClose(const std::string& step);
  // The children of the test process, running or not, that were not there
  // when the program was started (its X server, a window manager, a bus):
  // what the program left behind, " name(state)" each.
  std::string LeftBehind() const;

  std::unique_ptr<XClient> m_x;
  // The dots an inch the program is expected to draw at, 96 a unit of scale.
  int m_dpi = 96;
  std::string m_programPath = TAVREL_EXPLORER_PATH;  // what Start runs
  XdgOpenStandIn m_opener;
  std::string m_record;  // where the stand-in records this run's xdg-open
  std::unique_ptr<ExplorerProcess> m_program;
  std::set<pid_t> m_testChildren;  // the test's own children when the program started
  Window m_window = 0;
  Image m_image;  // the frame the last wait accepted
  // When the first frame or the last view that WaitForView accepted was seen.
  std::chrono::steady_clock::time_point m_viewSeen;

 private:
  // WaitForView with the entries above row `bottom`, and the message line
  // as wide as `message` when it is given.
  ::testing::AssertionResult WaitForRows(const std::string& caption, int entries, int bottom,
                                         const std::string* message);
};

}  // namespace tavrel::test::explorer
