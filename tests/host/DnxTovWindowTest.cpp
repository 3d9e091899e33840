/*
 * Takes a window through its whole life on an X display and checks what the application sees on
 * the way: the spec it may edit before creation, the handle attributes afterwards, the close
 * question and the final closed hook. The test thread sits inside Start() for as long as the
 * window lives, while a helper thread plays the user and finally asks the window to close. A
 * recording subclass keeps what the hooks saw. Atomics carry what the helper waits for, and most
 * plain fields are compared after the two threads have joined.
 */
#include <gtest/gtest.h>
#include <X11/Xutil.h>

#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "controls/Attributes.h"
#include "controls/VisualControlBase.h"
#include "host/DnxTovWindow.h"
#include "host/QuorWindow_DnxTovCallback.h"
#include "platform/x11.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XdndSource.h"

namespace {

using tavrel::test::TestDisplay;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;

// A window-level control that records its hooks. What the main thread
// records before the helper thread starts, or after Start returned, needs no
// lock; what the helper thread waits for is atomic.
class CRecordingWindow : public CDnxTovWindow {
 public:
  void OnCreateWindow(WindowSpec& spec) override {
    // Copied before changeSpec runs, so defaults shows the values the base class offered even when
    // a test edits them.
    defaults = spec;
    if (changeSpec) changeSpec(spec);
  }
  void OnCreatedWindow() override {
    hwndAttr = GetAttribute(tov::ATTR_HWND);
    sharedAttr = GetAttribute(tov::ATTR_HWND_SHARED);
    nativeHandle = reinterpret_cast<std::uintptr_t>(GetNativeWindow().GetHwnd());
    // This child joins when the window already has its handle; it is the counterpart of a child
    // registered before Start, and the two end up with different attributes.
    RegistControl(&lateChild);
    // Comes last because the helper thread waits for this count and then reads hwndAttr through
    // Handle(); the atomic increment makes the plain writes above visible to it.
    created.fetch_add(1);
  }
  bool OnClose() override {
    closeAsked.fetch_add(1);
    return allowClose.load();
  }
  void OnClosedWindow() override { closed.fetch_add(1); }
  bool OnDropFiles(const std::list<std::string>& files) override {
    // Filled before drops is raised, since the helper thread closes the window as soon as it sees
    // the count.
    dropped = std::vector<std::string>(files.begin(), files.end());
    drops.fetch_add(1);
    return true;
  }

  HWND Handle() const { return reinterpret_cast<HWND>(hwndAttr); }

  std::function<void(WindowSpec&)> changeSpec;
  WindowSpec defaults;
  std::uintptr_t hwndAttr = 0;
  std::uintptr_t sharedAttr = 0;
  std::uintptr_t nativeHandle = 0;
  tov::CVisualControlBase lateChild;
  std::atomic<int> created{0};
  std::atomic<int> closeAsked{0};
  std::atomic<int> closed{0};
  std::atomic<bool> allowClose{true};
  std::vector<std::string> dropped;
  std::atomic<int> drops{0};
};

// Runs `window.Start()` on this thread and `user` on another one once the
// window exists; `user` ends by closing the window. Fails the test instead of
// hanging when the window never appears.
void RunWindow(CRecordingWindow& window, const std::function<void(Window xid)>& user) {
  std::thread helper([&] {
    if (!WaitUntil([&] { return window.created.load() > 0; })) {
      ADD_FAILURE() << "the window was not created";
      return;
    }
    // XClient speaks to the X server over its own connection, where an HWND means nothing, so the
    // X id is looked up here.
    const Window xid = TavrelX11WindowOf(window.Handle());
    user(xid);
  });
  // Blocks until the window is gone, so `user` has to run on the helper; a window left open would
  // keep the test here.
  window.Start();
  helper.join();
}

class DnxTovWindowTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no window is started without a
  // display.
  void SetUp() override { ASSERT_TRUE(TestDisplay().ok()) << "no Xvfb"; }
};

TEST_F(DnxTovWindowTest, DefaultsGiveCentred640By480Application) {
  CRecordingWindow window;
  tov::CVisualControlBase earlyChild;
  window.RegistControl(&earlyChild);
  XClient::Geometry geometry;
  std::string caption;
  RunWindow(window, [&](Window xid) {
    XClient x;
    ASSERT_TRUE(x.ok());
    EXPECT_TRUE(x.GetGeometry(xid, &geometry));
    caption = x.NetWmName(xid);
    x.SendDeleteWindow(xid);  // as the user's close button does
  });

  EXPECT_EQ(window.defaults.title, "Application");
  const std::string prefix = "DnxTov_DefaultWindowClass_";
  const std::string& className = window.defaults.className;
  // Passes for the prefix followed by one or more digits, such as DnxTov_DefaultWindowClass_7; the
  // size check rules out the bare prefix.
  EXPECT_TRUE(className.size() > prefix.size() && className.compare(0, prefix.size(), prefix) == 0 &&
              className.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      << className;
  EXPECT_EQ(window.defaults.x, 0x7FFFFFFF);
  EXPECT_EQ(window.defaults.y, 0x7FFFFFFF);
  EXPECT_EQ(caption, "Application");
  // Centred on the 1920 by 1080 screen by the client size, 16 pixels above centre.
  EXPECT_EQ(geometry.width, 640u);
  EXPECT_EQ(geometry.height, 480u);
  // 960 - 320 = 640, and for y 540 - 240 - 16 = 284.
  EXPECT_EQ(geometry.x, 1920 / 2 - 640 / 2);
  EXPECT_EQ(geometry.y, 1080 / 2 - 480 / 2 - 16);
  EXPECT_EQ(window.GetRect(), (tov::rect{0, 0, 640, 480}));

  // The handle attributes: both on the window and on the child registered
  // before creation; only the inherited one on the child registered after.
  EXPECT_NE(window.hwndAttr, 0u);
  EXPECT_EQ(window.hwndAttr, window.nativeHandle);
  EXPECT_EQ(window.sharedAttr, window.hwndAttr);
  EXPECT_EQ(earlyChild.GetAttribute(tov::ATTR_HWND), window.hwndAttr);
  EXPECT_EQ(earlyChild.GetAttribute(tov::ATTR_HWND_SHARED), window.hwndAttr);
  EXPECT_EQ(window.lateChild.GetAttribute(tov::ATTR_HWND_SHARED), window.hwndAttr);
  EXPECT_EQ(window.lateChild.GetAttribute(tov::ATTR_HWND), 0u);

  EXPECT_EQ(window.created.load(), 1);
  EXPECT_EQ(window.closeAsked.load(), 1);
  EXPECT_EQ(window.closed.load(), 1);
  // The saved hwndAttr still holds the old value after the window closed; the native handle itself
  // is reset.
  EXPECT_EQ(window.GetNativeWindow().GetHwnd(), nullptr);
}

TEST_F(DnxTovWindowTest, SpecChangesAreUsed) {
  struct Case {
    const char* what;
    std::function<void(WindowSpec&)> change;
    int x, y;
    unsigned width, height;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {"explorer",
       [](WindowSpec& s) {
         s.width = 800;
         s.height = 600;
         s.title = "Tavrel Explorer - v0.000000001(β1)";
       },
       1920 / 2 - 400, 1080 / 2 - 300 - 16, 800, 600, "Tavrel Explorer - v0.000000001(β1)"},
      {"x given", [](WindowSpec& s) { s.x = 100; }, 100, 1080 / 2 - 240 - 16, 640, 480, "Application"},
      {"zero and negative",
       [](WindowSpec& s) {
         // Zero and below count as real positions: they are used as given, with neither centring
         // nor the 16 pixel shift.
         s.x = -20;
         s.y = 0;
       },
       -20, 0, 640, 480, "Application"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecordingWindow window;
    window.changeSpec = c.change;
    XClient::Geometry geometry;
    std::string caption;
    RunWindow(window, [&](Window xid) {
      XClient x;
      EXPECT_TRUE(x.GetGeometry(xid, &geometry));
      caption = x.NetWmName(xid);
      window.Close();
    });
    EXPECT_EQ(geometry.x, c.x);
    EXPECT_EQ(geometry.y, c.y);
    EXPECT_EQ(geometry.width, c.width);
    EXPECT_EQ(geometry.height, c.height);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(window.GetRect(), (tov::rect{0, 0, static_cast<int>(c.width), static_cast<int>(c.height)}));
  }
}

TEST_F(DnxTovWindowTest, WindowThatCannotBeCreatedStillEndsWithOnClosedWindow) {
  CRecordingWindow window;
  window.changeSpec = [](WindowSpec& s) { s.className = ""; };  // no class can be registered under it
  // Runs without a helper thread, as creation fails and Start returns by itself.
  window.Start();
  EXPECT_EQ(window.created.load(), 0);
  // The closed hook runs although the created hook did not, so code in OnClosedWindow cannot count
  // on OnCreatedWindow having run.
  EXPECT_EQ(window.closed.load(), 1);
  EXPECT_EQ(window.GetAttribute(tov::ATTR_HWND), 0u);
  EXPECT_EQ(window.SetTitle("x"), 0);
  EXPECT_EQ(window.Close(), 0);
}

TEST_F(DnxTovWindowTest, SetTitleFromAnotherThreadAndWithoutWindow) {
  CRecordingWindow window;
  EXPECT_EQ(window.SetTitle("before"), 0);
  int answer = 0;
  std::string caption;
  RunWindow(window, [&](Window xid) {
    XClient x;
    answer = window.SetTitle("Ünïcode title");
    // The new name reaches this client through the X server, so it is awaited before it is read.
    x.WaitForName(xid, "Ünïcode title");
    caption = x.NetWmName(xid);
    window.Close();
  });
  EXPECT_NE(answer, 0);
  EXPECT_EQ(caption, "Ünïcode title");
  EXPECT_EQ(window.SetTitle("after"), 0);
  EXPECT_EQ(window.Close(), 0);
}

TEST_F(DnxTovWindowTest, OnCloseFalseKeepsTheWindow) {
  CRecordingWindow window;
  window.allowClose = false;
  bool existedAfterRefusal = false;
  // -1 is a count the hook cannot produce, so a helper that did not get this far fails the check
  // for 0.
  int closedWhileOpen = -1;
  RunWindow(window, [&](Window xid) {
    XClient x;
    window.Close();  // waits until the window's thread has answered
    existedAfterRefusal = x.Exists(xid) && window.SetTitle("still here") != 0;
    closedWhileOpen = window.closed.load();
    window.allowClose = true;
    window.Close();
    x.WaitForGone(xid);
  });
  EXPECT_EQ(window.closeAsked.load(), 2);
  EXPECT_TRUE(existedAfterRefusal);
  EXPECT_EQ(closedWhileOpen, 0);
  EXPECT_EQ(window.closed.load(), 1);
}

TEST_F(DnxTovWindowTest, DroppedFilesReachTheControlOnceEnabled) {
  CRecordingWindow window;
  window.EnableDropFiles();
  tavrel::test::XdndDropResult result;
  RunWindow(window, [&](Window xid) {
    tavrel::test::XdndDropOptions options;
    options.data = tavrel::test::UriListOf({"/tmp/a b.txt", "/tmp/c"});
    result = tavrel::test::PerformXdndDrop(xid, options);
    // Waits for the hook before closing, so the close cannot overtake the drop.
    WaitUntil([&] { return window.drops.load() > 0; });
    window.Close();
  });
  EXPECT_TRUE(result.finishedAccepted);
  ASSERT_EQ(window.drops.load(), 1);
  ASSERT_EQ(window.dropped.size(), 2u);
  EXPECT_NE(window.dropped[0].find("a b.txt"), std::string::npos);
  EXPECT_NE(window.dropped[1].find("c"), std::string::npos);
}

}  // namespace
