// The explorer on a screen of more pixels an inch: the window, its frames
// and its text take the screen's scale, while the program keeps its 800 by
// 600 logical pixels, so a click at a row's place in the window's device
// pixels opens that row's entry.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"

// After the tests' own headers: Xlib's macros (None) would break gtest's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using namespace tavrel::test;
using namespace tavrel::test::explorer;

class ScaleE2eTest : public ExplorerFixture {
 protected:
  // A screen of 3840 by 2160, where a window of twice 800 by 600 fits whole
  // (XGetImage reads only a window that is all on screen).
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ExplorerFixture::SetUp());
    m_screen = std::make_unique<XvfbServer>(3840, 2160);
    ASSERT_TRUE(m_screen->ok()) << "no Xvfb";
    m_x = std::make_unique<XClient>();
    ASSERT_TRUE(m_x->ok());
  }
  void TearDown() override {
    ExplorerFixture::TearDown();
    m_x.reset();
    m_screen.reset();
    setenv("DISPLAY", TestDisplay().display().c_str(), 1);
  }

  // The X server's resource database (RESOURCE_MANAGER on the root
  // window), as a desktop's settings daemon or xrdb sets it; nullopt
  // removes it. Read by a program when it connects.
  void SetResources(const std::optional<std::string>& resources) {
    Display* display = m_x->display();
    if (resources)
      XChangeProperty(display, m_x->root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(resources->data()), static_cast<int>(resources->size()));
    else
      XDeleteProperty(display, m_x->root(), XA_RESOURCE_MANAGER);
    XSync(display, False);
  }

  // Waits until the caption is `caption` and entry `inked`'s text shows;
  // m_image is then that frame.
  ::testing::AssertionResult WaitForScaledView(const std::string& caption, int inked) {
    Image image;
    const bool shown = WaitUntil(
        [&] {
          return m_x->NetWmName(m_window) == caption && Capture(&image) && TextInkHeight(image, inked, m_dpi) > 0;
        },
        10s);
    if (!shown) return ::testing::AssertionFailure() << "no view \"" << caption << "\" at " << m_dpi << " dpi";
    m_viewSeen = std::chrono::steady_clock::now();
    m_image = std::move(image);
    return ::testing::AssertionSuccess();
  }

  // One run of the program at m_dpi, named `name`: the drive view, drive
  // D: clicked at its row, a file clicked at its row, each step kept as a
  // screenshot. Answers the height of drive D:'s text in the window's pixels.
  int Run(const std::string& name, const TempDir& root, const std::string& work) {
    const std::string d = root / "d";
    Start(work);
    if (HasFatalFailure()) return 0;

    XClient::Geometry geometry;
    EXPECT_TRUE(m_x->GetGeometry(m_window, &geometry));
    EXPECT_EQ(geometry.width, static_cast<unsigned>(Device(kWidth))) << name;
    EXPECT_EQ(geometry.height, static_cast<unsigned>(Device(kHeight))) << name;

    EXPECT_TRUE(WaitForScaledView(kTitle, 2));
    Shot("scale-" + name + "-01-drives");
    const int height = TextInkHeight(m_image, 2, m_dpi);

    // Rows further down than the scale would place them hold nothing: a
    // click read in device pixels as logical ones opens nothing, or another
    // entry.
    ClickAt(60, EntryTop(2) + 7);
    EXPECT_TRUE(WaitForScaledView("D:\\", 7));
    Shot("scale-" + name + "-02-drive-d");
    ClickAt(60, EntryTop(3) + 7);
    EXPECT_EQ(OpenedArguments(), std::vector<std::string>{d + "/b.txt"}) << name;
    Shot("scale-" + name + "-03-file-opened");
    ExpectCleanClose("scale-" + name);
    return height;
  }

  std::unique_ptr<XvfbServer> m_screen;
};

TEST_F(ScaleE2eTest, TheWindowTextAndClicksFollowTheScreensScale) {
  TempDir root;
  for (const char* folder : {"c", "d"}) ASSERT_TRUE(root.MakeDir(folder));
  for (const char* file : {"d/a.txt", "d/b.txt", "d/c.txt", "d/d.txt", "d/e.txt", "d/f.txt"})
    ASSERT_TRUE(root.WriteFile(file, "text"));
  ScopedDrives drives("C=" + (root / "c") + ";D=" + (root / "d"));
  const std::string work = WorkingFolderWithPictures(root);

  const int plain = Run("1", root, work);
  ASSERT_GT(plain, 0);

  // The desktop's Xft.dpi of 192 (as a settings daemon sets it): twice.
  SetResources("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n");
  m_dpi = 192;
  const int twice = Run("xft-dpi-192", root, work);
  EXPECT_NEAR(twice, 2 * plain, 1 + 0.1 * 2 * plain) << "text of " << plain << " rows at scale 1";
  SetResources(std::nullopt);

  // The program's own setting, whatever the desktop says: one and a half.
  {
    const ScopedEnv scale("TAVREL_SCALE", "1.5");
    m_dpi = 144;
    const int half = Run("tavrel-scale-1.5", root, work);
    EXPECT_NEAR(half, 1.5 * plain, 1 + 0.1 * 1.5 * plain) << "text of " << plain << " rows at scale 1";
  }
}

}  // namespace
