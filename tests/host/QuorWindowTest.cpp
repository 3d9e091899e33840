// The native window object on a real X server: class defaults, size and
// position, the close question, the loop's end, sends from other threads,
// failed creation and dropped files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "host/QuorWindow.h"
#include "platform/WindowInternal.h"
#include "platform/x11.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XdndSource.h"

namespace {

using tavrel::test::TestDisplay;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;

constexpr UINT kAsk = WM_USER + 1;                // answers wParam + lParam
constexpr UINT kDestroyWhenQueued = WM_USER + 2;  // destroys the window once another send waits
// Sent as a message so that DisableDropFiles runs on the window's thread, not on the driver's.
constexpr UINT kDisableDrops = WM_USER + 3;

// Counters record which steps of Run were reached, flags decide how the close question and the
// after-update step are answered, and the message handlers let another thread act on the window's
// thread. The atomics may be used by that other thread while the loop runs; the plain results are
// read after Run has returned.
class TestWindow : public CQuorWindow {
 public:
  // Runs on the window's thread right after creation.
  std::function<void(TestWindow&)> onCreated;
  std::atomic<bool> allowClose{true};
  std::atomic<int> canCloseCalls{0};
  std::atomic<int> wmCloseCalls{0};
  std::atomic<bool> handlerRunning{false};
  std::atomic<std::thread::id> handlerThread;
  int createdCalls = 0;
  int afterCreateCalls = 0;
  int loopRuns = 0;
  // Makes AfterUpdate answer false, after which Run returns -1 without entering the loop and
  // leaves the window open.
  bool refuseAfterUpdate = false;
  bool timedOut = false;
  std::vector<std::list<std::string>> drops;  // window thread; read after Run
  // A test that goes wrong ends its loop instead of hanging.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  TestWindow() {
    SetMessageHandler(kAsk, static_cast<MessageHandler>(&TestWindow::OnAsk));
    SetMessageHandler(kDestroyWhenQueued, static_cast<MessageHandler>(&TestWindow::OnDestroyWhenQueued));
    SetMessageHandler(kDisableDrops, static_cast<MessageHandler>(&TestWindow::OnDisableDrops));
  }

  int RunWith(const char* title, const char* className, std::int32_t width, std::int32_t height,
              std::int32_t x = kWindowCentred, std::int32_t y = kWindowCentred, HWND parent = nullptr,
              DWORD style = kFixedWindowStyle) {
    // The null arguments leave the class settings to the defaults, which the first test checks
    // field by field.
    return Run(title, className, width, height, x, y, style, SW_SHOWDEFAULT, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, parent, nullptr);
  }

  void OnCreated() override {
    ++createdCalls;
    if (onCreated) onCreated(*this);
  }
  bool CanClose() override {
    ++canCloseCalls;
    return allowClose;
  }
  bool OnDropFiles(const std::list<std::string>& files) override {
    drops.push_back(files);
    return true;
  }
  LRESULT OnWmClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override {
    ++wmCloseCalls;
    return CQuorWindow::OnWmClose(hwnd, wParam, lParam);
  }
  bool AfterCreate() override {
    ++afterCreateCalls;
    return CQuorWindow::AfterCreate();
  }
  bool AfterUpdate() override { return !refuseAfterUpdate; }
  void MessageLoop() override {
    ++loopRuns;
    CQuorWindow::MessageLoop();
  }
  bool OnIdle() override {
    if (std::chrono::steady_clock::now() > deadline) {
      // Answering false ends the loop; the flag lets a test tell this forced end from a normal
      // close.
      timedOut = true;
      return false;
    }
    return CQuorWindow::OnIdle();
  }

  LRESULT OnAsk(HWND, WPARAM wParam, LPARAM lParam) {
    handlerThread = std::this_thread::get_id();
    return static_cast<LRESULT>(wParam) + lParam;
  }
  LRESULT OnDestroyWhenQueued(HWND hwnd, WPARAM, LPARAM) {
    // First signals the second sender, then waits until that sender's message is queued, so that
    // the window goes while somebody is waiting for an answer.
    handlerRunning = true;
    WaitUntil([hwnd] { return TavrelQueuedSends(hwnd) == 1; });
    DestroyWindow(hwnd);
    return 7;
  }
  LRESULT OnDisableDrops(HWND, WPARAM, LPARAM) {
    DisableDropFiles();
    return 1;
  }
};

// Removes a quit message that a window destroyed outside its loop left behind.
void DrainQueue() {
  // The tests run their windows on one thread, so a quit message left in its queue could end the
  // next window's loop. PeekMessageA does not wait, so the drain stops at an empty queue.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

class QuorWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TestDisplay().ok());
    // Makes the root folder drive C, so a dropped /t/a.txt is reported as C:\t\a.txt.
    setenv("TAVREL_DRIVES", "C=/", 1);
  }
};

TEST_F(QuorWindowTest, CloseRequestIsAskedThenTheLoopEndsAndTheClassGoes) {
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
  // digit 1 would become part of \xB2.
  const char* caption =
      "Tavrel Explorer - v0.000000001(\xCE\xB2"
      "1)";
  const char* className = "QuorTest_Close";
  TestWindow window;
  window.allowClose = false;
  // Filled inside the hook because the class is unregistered by the time Run returns.
  WNDCLASSEXA kept{};
  HWND created = nullptr;
  Window createdXid = 0;
  window.onCreated = [&](TestWindow& w) {
    created = w.GetHwnd();
    createdXid = TavrelX11WindowOf(created);
    ASSERT_TRUE(TavrelGetClassInfo(className, &kept));
    EXPECT_EQ(g_quorWindowMap.Find(created), &w);
  };

  XClient::Geometry geometry;
  std::string seenCaption;
  bool stayedAfterRefusal = false;
  bool goneAfterConsent = false;
  std::thread driver([&] {
    XClient client;
    const Window xid = client.WaitForWindowByName(caption);
    // Without a window the driver gives up, and the 60 second deadline ends the loop.
    if (xid == 0) return;
    client.GetGeometry(xid, &geometry);
    seenCaption = client.NetWmName(xid);
    client.SendDeleteWindow(xid);
    // Looking before the question was asked would prove nothing, as the window would be there
    // anyway.
    WaitUntil([&] { return window.canCloseCalls == 1; });
    stayedAfterRefusal = client.Exists(xid) && client.IsMapped(xid);
    window.allowClose = true;
    client.SendDeleteWindow(xid);
    goneAfterConsent = client.WaitForGone(xid);
  });
  const int result = window.RunWith(caption, className, 800, 600);
  driver.join();

  EXPECT_EQ(result, 0);
  EXPECT_FALSE(window.timedOut);
  EXPECT_EQ(window.GetHwnd(), nullptr);
  EXPECT_EQ(window.GetLoopEnded(), 1);
  EXPECT_EQ(window.createdCalls, 1);
  EXPECT_EQ(window.wmCloseCalls, 2);  // the table's pointer reaches the override
  EXPECT_EQ(window.canCloseCalls, 2);
  EXPECT_TRUE(stayedAfterRefusal);
  EXPECT_TRUE(goneAfterConsent);
  EXPECT_NE(createdXid, 0u);
  EXPECT_EQ(seenCaption, caption);
  // Centred on 1920x1080, 16 pixels above centre; the client area exactly as asked.
  EXPECT_EQ(geometry.x, 560);
  // 540 - 300 - 16 = 224; x above is 960 - 400 = 560.
  EXPECT_EQ(geometry.y, 224);
  EXPECT_EQ(geometry.width, 800u);
  EXPECT_EQ(geometry.height, 600u);

  // The class had the defaults.
  EXPECT_EQ(kept.cbSize, sizeof(WNDCLASSEXA));
  EXPECT_EQ(kept.style, static_cast<UINT>(CS_CLASSDC));
  EXPECT_EQ(kept.lpfnWndProc, &CQuorWindow::StaticWindowProc);
  EXPECT_EQ(kept.cbClsExtra, 0);
  EXPECT_EQ(kept.cbWndExtra, 0);
  EXPECT_EQ(kept.hInstance, GetModuleHandleA(nullptr));
  EXPECT_EQ(kept.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
  EXPECT_EQ(kept.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(static_cast<HGDIOBJ>(kept.hbrBackground), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(kept.lpszMenuName, nullptr);
  EXPECT_EQ(kept.hIconSm, nullptr);

  // ... and is gone: the name can be registered again.
  EXPECT_FALSE(UnregisterClassA(className, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  WNDCLASSEXA again = kept;
  again.lpszClassName = className;
  EXPECT_NE(RegisterClassExA(&again), 0);
  EXPECT_TRUE(UnregisterClassA(className, nullptr));
  // The map keeps its entry for the destroyed window.
  EXPECT_EQ(g_quorWindowMap.Find(created), &window);
}

TEST_F(QuorWindowTest, CentringUsesTheClientSizeAndOtherPositionsStay) {
  struct Case {
    std::int32_t width, height, x, y;
    int expectedX, expectedY;
  };
  // 641 / 2 is 320 in integers, so the second case lands at 960 - 320 = 640 and 540 - 240 - 16 =
  // 284. The fourth keeps y at 0, since the 16 pixel shift belongs to centring alone, and the last
  // shows that negative positions are used as given.
  const Case cases[] = {
      {800, 600, kWindowCentred, kWindowCentred, 560, 224},
      {641, 481, kWindowCentred, kWindowCentred, 640, 284},
      {800, 600, 100, kWindowCentred, 100, 224},
      {800, 600, kWindowCentred, 0, 560, 0},
      {300, 200, -20, -5, -20, -5},
  };
  XClient client;
  for (const Case& c : cases) {
    TestWindow window;
    // An after-step that refuses: -1, the window stays as it got, no loop, the class stays.
    window.refuseAfterUpdate = true;
    ASSERT_EQ(window.RunWith("centring", "QuorTest_Centre", c.width, c.height, c.x, c.y), -1);
    EXPECT_EQ(window.loopRuns, 0);
    HWND hwnd = window.GetHwnd();
    ASSERT_NE(hwnd, nullptr);
    XClient::Geometry geometry;
    ASSERT_TRUE(client.GetGeometry(TavrelX11WindowOf(hwnd), &geometry));
    EXPECT_EQ(geometry.x, c.expectedX) << c.width << "x" << c.height;
    EXPECT_EQ(geometry.y, c.expectedY) << c.width << "x" << c.height;
    EXPECT_EQ(geometry.width, static_cast<unsigned>(c.width));
    EXPECT_EQ(geometry.height, static_cast<unsigned>(c.height));
    // No loop cleaned up, so the test does: the window first, then the quit message its
    // destruction left, and the class last, as a class with open windows cannot be unregistered.
    // The next case registers the same name.
    EXPECT_TRUE(DestroyWindow(hwnd));
    DrainQueue();
    EXPECT_TRUE(UnregisterClassA("QuorTest_Centre", nullptr));
  }
}

TEST_F(QuorWindowTest, SendsFromAnotherThreadAreServedByTheLoop) {
  TestWindow window;
  // Hands the handle from the window's thread to the driver; get() blocks until OnCreated has run.
  std::promise<HWND> created;
  window.onCreated = [&](TestWindow& w) { created.set_value(w.GetHwnd()); };
  // The starting values differ from what is expected, so a step the driver did not reach shows as
  // a failure.
  LRESULT asked = 0;
  BOOL captionSet = FALSE;
  bool captionSeen = false;
  LRESULT closed = -1;
  BOOL captionAfterClose = TRUE;
  std::thread driver([&] {
    const HWND hwnd = created.get_future().get();
    asked = SendMessageA(hwnd, kAsk, 40, 2);
    captionSet = SetWindowTextA(hwnd, "C:\\Users");
    XClient client;
    captionSeen = client.WaitForName(TavrelX11WindowOf(hwnd), "C:\\Users");
    // Returns once the window's thread has handled the close, so the next call meets a destroyed
    // window.
    closed = SendMessageA(hwnd, WM_CLOSE, 0, 0);
    captionAfterClose = SetWindowTextA(hwnd, "late");
  });
  const int result = window.RunWith("sends", "QuorTest_Sends", 200, 100);
  driver.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(window.timedOut);
  EXPECT_EQ(asked, 42);
  // The handler ran on the thread that called Run, although the driver sent the message.
  EXPECT_EQ(window.handlerThread.load(), std::this_thread::get_id());
  EXPECT_TRUE(captionSet);
  EXPECT_TRUE(captionSeen);
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(captionAfterClose);  // no window any more
  EXPECT_EQ(window.GetLoopEnded(), 1);
}

TEST_F(QuorWindowTest, WaitingSenderGetsZeroWhenTheWindowGoes) {
  TestWindow window;
  std::promise<HWND> created;
  window.onCreated = [&](TestWindow& w) { created.set_value(w.GetHwnd()); };
  // Two threads need the handle, and get() on a plain future works once.
  std::shared_future<HWND> hwnd = created.get_future().share();
  auto destroyer = std::async(std::launch::async, [&] { return SendMessageA(hwnd.get(), kDestroyWhenQueued, 0, 0); });
  auto waiter = std::async(std::launch::async, [&] {
    // Sends while the first handler is busy, so this message has to queue behind it.
    WaitUntil([&] { return window.handlerRunning.load(); });
    return SendMessageA(hwnd.get(), kAsk, 1, 2);
  });
  const int result = window.RunWith("goes", "QuorTest_Goes", 200, 100);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(destroyer.get(), 7);
  // The handler would have answered 1 + 2 = 3; 0 shows that the queued send was released
  // unanswered.
  EXPECT_EQ(waiter.get(), 0);
  EXPECT_FALSE(window.timedOut);
}

TEST_F(QuorWindowTest, FailedCreationReturnsTheErrorCodeWithoutAfterStepOrLoop) {
  struct Case {
    const char* className;
    HWND parent;
    DWORD style;
    int expected;
  };
  // A parent handle that names no window, a child style without a parent, and a missing class
  // name: each gives its own Win32 error code, which Run passes on as its result.
  const Case cases[] = {
      {"QuorTest_Fail", reinterpret_cast<HWND>(0x1234), kFixedWindowStyle, ERROR_INVALID_WINDOW_HANDLE},
      {"QuorTest_Fail", nullptr, kFixedWindowStyle | WS_CHILD, ERROR_INVALID_PARAMETER},
      {nullptr, nullptr, kFixedWindowStyle, ERROR_CANNOT_FIND_WND_CLASS},  // the registration failed first
  };
  for (const Case& c : cases) {
    TestWindow window;
    EXPECT_EQ(window.RunWith("fails", c.className, 200, 100, 0, 0, c.parent, c.style), c.expected);
    EXPECT_EQ(window.afterCreateCalls, 0);
    EXPECT_EQ(window.createdCalls, 0);
    EXPECT_EQ(window.loopRuns, 0);
    EXPECT_EQ(window.GetLoopEnded(), 0);
    EXPECT_EQ(window.GetHwnd(), nullptr);
    // The class stays registered.
    if (c.className) {
      // This also frees the name, which the second case registers again; the third case has no
      // class to remove.
      EXPECT_TRUE(UnregisterClassA(c.className, nullptr));
    }
  }
}

TEST_F(QuorWindowTest, DroppedFilesReachOnDropFilesOnceInOrder) {
  using tavrel::test::PerformXdndDrop;
  using tavrel::test::UriListOf;
  using tavrel::test::XdndDropResult;
  tavrel::test::TempDir dir;
  const std::vector<std::string> paths = {dir / "a.txt", dir / "b c.txt", dir / "d"};

  TestWindow window;
  window.EnableDropFiles();  // before the window exists
  EXPECT_EQ(window.GetDropAccept(), 1);
  std::promise<HWND> created;
  window.onCreated = [&](TestWindow& w) { created.set_value(w.GetHwnd()); };
  XdndDropResult files, empty, foreign, refused;
  std::thread driver([&] {
    const HWND hwnd = created.get_future().get();
    XClient client;
    const Window xid = client.WaitForWindowByName("drops");
    files = PerformXdndDrop(xid, {.data = UriListOf(paths)});
    // Neither an empty list nor a web address holds a file, so both drops end refused and
    // OnDropFiles is not called.
    empty = PerformXdndDrop(xid, {.data = ""});
    foreign = PerformXdndDrop(xid, {.data = "http://example.org/x\r\n"});
    // Returns after the handler has run, so the next drop meets a window that no longer takes
    // files.
    SendMessageA(hwnd, kDisableDrops, 0, 0);
    refused = PerformXdndDrop(xid, {.data = UriListOf(paths)});
    client.SendDeleteWindow(xid);
  });
  const int result = window.RunWith("drops", "QuorTest_Drops", 300, 200);
  driver.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(window.timedOut);
  EXPECT_EQ(files.awareVersion, 5);
  EXPECT_TRUE(files.finishedAccepted);
  EXPECT_FALSE(empty.finishedAccepted);
  EXPECT_FALSE(foreign.finishedAccepted);
  // The window no longer announces XDND at all, where it announced version 5 before.
  EXPECT_EQ(refused.awareVersion, 0);
  EXPECT_EQ(window.GetDropAccept(), 0);
  ASSERT_EQ(window.drops.size(), 1u);
  std::list<std::string> expected;
  for (const std::string& path : paths) {
    // Builds the expected form under the C=/ mapping: /t/b c.txt becomes C:/t/b c.txt and then
    // C:\t\b c.txt.
    std::string drive = "C:" + path;
    for (char& ch : drive)
      if (ch == '/') ch = '\\';
    expected.push_back(drive);
  }
  EXPECT_EQ(window.drops[0], expected);
}

}  // namespace
