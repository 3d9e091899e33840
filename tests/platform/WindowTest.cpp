// Windows over a real X server: creation, geometry, captions, classes,
// destruction, device contexts.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowInternal.h"
#include "platform/win32.h"
#include "platform/x11.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "unicode/Utf8.h"

namespace {

using tavrel::test::TestDisplay;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;

// Without WS_THICKFRAME the user cannot resize the window, which is what the size hint checks rely
// on. WS_VISIBLE makes creation map the window, so tests that need a hidden one mask it out.
constexpr DWORD kStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Messages seen by the test procedure, main thread only unless noted.
std::vector<UINT> g_seen;

// Records the message before handling it, so g_seen also holds messages that arrive inside a call
// such as DestroyWindow, with no message loop running. Passing everything to DefWindowProcA keeps
// the default behaviour, including that WM_CLOSE destroys the window.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(msg);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay().ok()); }

  void SetUp() override {
    // g_seen is global and outlives a test; tests that compare or count its contents need it to
    // start empty.
    g_seen.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "WindowTestClass";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  // The windows go first because a class that still has windows cannot be unregistered. The result
  // of DestroyWindow is not checked: a handle whose window is already gone just makes the call
  // fail.
  void TearDown() override {
    for (HWND hwnd : m_windows) DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassA("WindowTestClass", nullptr));
  }

  // A window whose client area is width x height at outer corner (x, y).
  HWND Create(const char* caption, int x, int y, int width, int height, DWORD style = kStyle) {
    // CreateWindowExA takes the outer size, so the client size is first grown by the frame. For
    // 800 x 600 with kStyle the rectangle becomes {-3, -26, 803, 603}, and the size passed is 806
    // x 629.
    RECT frame{0, 0, width, height};
    EXPECT_TRUE(AdjustWindowRect(&frame, style, FALSE));
    HWND hwnd =
        CreateWindowExA(0, "WindowTestClass", caption, style, x, y, frame.right - frame.left, frame.bottom - frame.top,
                        GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
    // A failed creation is not recorded; the null handle goes back to the caller, which must check
    // it.
    if (hwnd) m_windows.push_back(hwnd);
    return hwnd;
  }

  // Windows for TearDown to destroy. Tests whose window has already gone clear the list.
  std::vector<HWND> m_windows;
};

TEST_F(WindowTest, ClientAreaIsExactlyTheSizeAskedAtTheGivenPosition) {
  // The literal is split because a hex escape takes every hex digit that follows: joined up, the
  // "1" would become part of \xB2. CE B2 is the UTF-8 form of a Greek beta, so the caption is
  // valid and must reach X unchanged.
  const char* caption =
      "Tavrel Explorer - v0.000000001(\xCE\xB2"
      "1)";
  HWND hwnd = Create(caption, 560, 224, 800, 600);
  ASSERT_NE(hwnd, nullptr);
  const Window xid = TavrelX11WindowOf(hwnd);
  ASSERT_NE(xid, 0u);

  XClient client;
  ASSERT_TRUE(client.ok());
  XClient::Geometry geometry;
  ASSERT_TRUE(client.GetGeometry(xid, &geometry));
  // The nominal frame exists only in the size arithmetic. The X window is the client area alone,
  // placed at the very corner passed in, with no shift by the 3 and 26 pixels of the frame.
  EXPECT_EQ(geometry.x, 560);
  EXPECT_EQ(geometry.y, 224);
  EXPECT_EQ(geometry.width, 800u);
  EXPECT_EQ(geometry.height, 600u);
  // Requests of two connections reach the server in no fixed order: wait.
  EXPECT_TRUE(WaitUntil([&] { return client.IsMapped(xid); }));
  EXPECT_EQ(client.NetWmName(xid), caption);
  EXPECT_EQ(client.WmName(xid), caption);
  EXPECT_EQ(client.FindWindowByName(caption), xid);

  // Fixed size: the window manager is told minimum = maximum.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(client.display(), xid, &hints, &supplied));
  // The flags say which fields of the hints are filled in, so the sizes below mean something only
  // when these bits are set.
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_TRUE(hints.flags & USPosition);
  EXPECT_EQ(hints.min_width, 800);
  EXPECT_EQ(hints.max_width, 800);
  EXPECT_EQ(hints.min_height, 600);
  EXPECT_EQ(hints.max_height, 600);

  ASSERT_TRUE(SetWindowTextA(hwnd, "C:\\tmp"));
  EXPECT_TRUE(client.WaitForName(xid, "C:\\tmp"));
}

// X gets valid UTF-8 without a control character or one that reorders the
// caption: each byte that is not UTF-8 as "<XX>", each such character as
// "<U+XXXX>".
TEST_F(WindowTest, CaptionThatIsNotUtf8OrHoldsControlsReachesXVisible) {
  // The literal is split because "b" is a hex digit and would otherwise join the escape. The byte
  // FF never occurs in UTF-8.
  HWND hwnd = Create(
      "a\xFF"
      "b",
      0, 0, 100, 100);
  ASSERT_NE(hwnd, nullptr);
  XClient client;
  const ::Window xid = TavrelX11WindowOf(hwnd);
  EXPECT_EQ(client.NetWmName(xid), "a<FF>b");

  struct Case {
    const char* name;
    std::string caption;
    std::string x;
  };
  // Two forms of escape are told apart here. Bytes that do not decode are shown one by one: E2 82
  // lacks its third byte and gives <E2><82>, while an "A" that interrupts a sequence is kept as
  // itself. Bytes that decode to an unwanted character are shown as that character: C2 9B is valid
  // UTF-8 for U+009B and gives <U+009B>, not <C2><9B>.
  const Case cases[] = {
      {"cut short at the end", "report\xE2\x82", "report<E2><82>"},
      {"four bytes cut short by another character",
       "\xF0\x9F\x98"
       "A",
       "<F0><9F><98>A"},
      {"overlong", "\xC0\x80", "<C0><80>"},
      {"surrogate", "\xED\xA0\x80", "<ED><A0><80>"},
      {"Latin-1", "caf\xE9", "caf<E9>"},
      {"U+FFFD itself", "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
      {"a terminal's title sequence", "D:\\esc\x1B]0;PWNED\x07\nx", "D:\\esc<U+001B>]0;PWNED<U+0007><U+000A>x"},
      {"C1 control and DEL", "a\xC2\x9B\x7F", "a<U+009B><U+007F>"},
      {"right-to-left override", "rlo\xE2\x80\xAEgpj.sh", "rlo<U+202E>gpj.sh"},
      {"valid", "\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetWindowTextA(hwnd, c.caption.c_str())) << c.name;
    // The cases share one window, so each expected caption must differ from the one before it;
    // otherwise the wait could end on the previous caption.
    EXPECT_TRUE(client.WaitForName(xid, c.x)) << c.name << ": " << client.NetWmName(xid);
    EXPECT_EQ(client.WmName(xid), c.x) << c.name;
  }
}

TEST_F(WindowTest, AdjustWindowRectAddsTheNominalFrame) {
  struct Case {
    DWORD style;
    BOOL menu;
    RECT expected;
  };
  // With kStyle the border is 3 on each side and the caption adds 23 at the top, hence -26; a menu
  // adds 20 more, hence -46. WS_THICKFRAME widens the border to 8, so the top becomes -(8 + 23) =
  // -31. A plain WS_BORDER popup grows by 1 on each side.
  const Case cases[] = {
      {kStyle, FALSE, {-3, -26, 803, 603}},
      {kStyle, TRUE, {-3, -46, 803, 603}},
      {kStyle | WS_THICKFRAME, FALSE, {-8, -31, 808, 608}},
      {WS_POPUP, FALSE, {0, 0, 800, 600}},
      {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 801, 601}},
  };
  for (const Case& c : cases) {
    RECT rect{0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRect(&rect, c.style, c.menu));
    EXPECT_EQ(rect.left, c.expected.left) << std::hex << c.style;
    EXPECT_EQ(rect.top, c.expected.top) << std::hex << c.style;
    EXPECT_EQ(rect.right, c.expected.right) << std::hex << c.style;
    EXPECT_EQ(rect.bottom, c.expected.bottom) << std::hex << c.style;
  }
  SetLastError(0);
  EXPECT_FALSE(AdjustWindowRect(nullptr, kStyle, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WindowTest, ClassRegistryAnswersWithWindowsErrorCodes) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "windowtestclass";  // names ignore case
  // SetUp has registered the same name in other capitals, and the rest of wc is valid, so the name
  // is the only reason to refuse it.
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  EXPECT_FALSE(UnregisterClassA("NoSuchClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

  // The window stays alive until TearDown, which can unregister the class only after destroying
  // it.
  HWND hwnd = Create("busy class", 0, 0, 50, 50);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(UnregisterClassA("WindowTestClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));

  // Each attempt has a single fault. The new name avoids the clash tested above, and the procedure
  // is put back before the size is spoiled.
  WNDCLASSEXA bad = wc;
  bad.lpszClassName = "Other";
  bad.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassExA(&bad), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  bad.lpfnWndProc = RecordingProc;
  bad.cbSize = 0;
  EXPECT_EQ(RegisterClassExA(&bad), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // What the registry keeps: a null instance stands for this module.
  WNDCLASSEXA kept{};
  // The lookup ignores case, but the name comes back as SetUp spelled it, so the refused
  // lower-case registration has not replaced the entry.
  ASSERT_TRUE(TavrelGetClassInfo("WINDOWTESTCLASS", &kept));
  EXPECT_EQ(kept.hInstance, GetModuleHandleA(nullptr));
  EXPECT_STREQ(kept.lpszClassName, "WindowTestClass");
}

TEST_F(WindowTest, FailedCreationLeavesTheErrorCode) {
  struct Case {
    const char* className;
    DWORD style;
    HWND parent;
    DWORD error;
  };
  const Case cases[] = {
      {"NotRegistered", kStyle, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {nullptr, kStyle, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"WindowTestClass", kStyle | WS_CHILD, nullptr, ERROR_INVALID_PARAMETER},
      {"WindowTestClass", kStyle, reinterpret_cast<HWND>(0x1234), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    // Clearing the code first ensures that the one read below was set by this row's call.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, c.className, "x", c.style, 0, 0, 100, 100, c.parent, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), c.error) << (c.className ? c.className : "(null)");
  }
}

TEST_F(WindowTest, DestroyedHandleIsDetectedAndItsXWindowGone) {
  HWND hwnd = Create("to destroy", 10, 10, 100, 100);
  ASSERT_NE(hwnd, nullptr);
  // Must be read while the window lives; after destruction the lookup gives 0.
  const Window xid = TavrelX11WindowOf(hwnd);
  ASSERT_TRUE(DestroyWindow(hwnd));
  // The comparison is with the whole list: WM_DESTROY arrives during DestroyWindow itself, and
  // neither creation nor destruction sends this procedure anything else.
  EXPECT_EQ(g_seen, std::vector<UINT>{WM_DESTROY});
  m_windows.clear();

  XClient client;
  EXPECT_TRUE(client.WaitForGone(xid));
  EXPECT_EQ(TavrelX11WindowOf(hwnd), 0u);
  // The argument is evaluated before the body runs, so GetLastError reads the code after the
  // tested call. 1400 is the value of ERROR_INVALID_WINDOW_HANDLE.
  const auto failsWith1400 = [](BOOL result) { return !result && GetLastError() == ERROR_INVALID_WINDOW_HANDLE; };
  EXPECT_TRUE(failsWith1400(DestroyWindow(hwnd)));
  EXPECT_TRUE(failsWith1400(ShowWindow(hwnd, SW_SHOW)));
  EXPECT_TRUE(failsWith1400(UpdateWindow(hwnd)));
  EXPECT_TRUE(failsWith1400(SetWindowTextA(hwnd, "x")));
  // SendMessageA may return 0 as an ordinary result, so only the error code tells failure apart
  // here.
  SetLastError(0);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // A new window never gets the old handle back.
  HWND next = Create("next", 10, 10, 100, 100);
  EXPECT_NE(next, hwnd);
}

TEST_F(WindowTest, WindowDestroyedByAnotherClientGoesOnItsThread) {
  HWND hwnd = Create("destroyed elsewhere", 10, 10, 100, 100);
  ASSERT_NE(hwnd, nullptr);
  XClient client;
  XDestroyWindow(client.display(), TavrelX11WindowOf(hwnd));
  // XSync returns once the server has processed the destruction, so the caption change below
  // concerns an X window that no longer exists.
  XSync(client.display(), False);
  // A caption change that races with the destruction is harmless.
  SetWindowTextA(hwnd, "late");

  MSG msg;
  // The destruction is noticed while this thread pumps messages, so every round empties the queue
  // before looking the window up again.
  ASSERT_TRUE(WaitUntil([&] {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return TavrelX11WindowOf(hwnd) == 0;
  }));
  EXPECT_EQ(g_seen.back(), static_cast<UINT>(WM_DESTROY));
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  m_windows.clear();
}

// Any client can send a copy of a structure event (send_event set); a forged
// DestroyNotify must not destroy the window. A close request sent after it
// shows when the forged one has been read.
TEST_F(WindowTest, SyntheticDestroyNotifyIsIgnored) {
  HWND hwnd = Create("forged destroy", 10, 10, 100, 100);
  ASSERT_NE(hwnd, nullptr);
  const Window xid = TavrelX11WindowOf(hwnd);
  XClient client;
  XEvent forged{};
  forged.xdestroywindow.type = DestroyNotify;
  forged.xdestroywindow.event = xid;
  forged.xdestroywindow.window = xid;
  ASSERT_TRUE(XSendEvent(client.display(), xid, False, StructureNotifyMask, &forged));
  // Sent on the same connection as the forged event, so the server handles the two in this order.
  ASSERT_TRUE(client.SendDeleteWindow(xid));

  MSG msg{};
  bool closeSeen = false;
  ASSERT_TRUE(WaitUntil([&] {
    // The loop stops at WM_CLOSE without dispatching it, since the default handling would destroy
    // the window and produce the very WM_DESTROY that must not appear.
    while (!closeSeen && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_CLOSE)
        closeSeen = true;
      else
        DispatchMessageA(&msg);
    }
    // The second condition ends the wait early if the forged event did destroy the window; the
    // checks below then report it.
    return closeSeen || TavrelX11WindowOf(hwnd) == 0;
  }));
  EXPECT_TRUE(closeSeen);
  EXPECT_EQ(TavrelX11WindowOf(hwnd), xid);
  EXPECT_TRUE(client.Exists(xid));
  EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), static_cast<UINT>(WM_DESTROY)), 0);
}

TEST_F(WindowTest, ShowWindowMapsAndHides) {
  HWND hwnd = Create("shown", 10, 10, 100, 100, kStyle & ~WS_VISIBLE);
  ASSERT_NE(hwnd, nullptr);
  const Window xid = TavrelX11WindowOf(hwnd);
  XClient client;
  EXPECT_FALSE(client.IsMapped(xid));
  // ShowWindow returns whether the window was visible before, not whether the call succeeded, so
  // FALSE is the right answer here.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWDEFAULT));  // was hidden
  EXPECT_TRUE(WaitUntil([&] { return client.IsMapped(xid); }));
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));  // was visible
  EXPECT_TRUE(WaitUntil([&] { return !client.IsMapped(xid); }));
  EXPECT_TRUE(UpdateWindow(hwnd));
}

TEST_F(WindowTest, ScreenDeviceContextReportsTheXScreenSize) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The figures are the size of the test display's screen.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // already released
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);

  HWND hwnd = Create("dc", 0, 0, 10, 10);
  HDC windowDc = GetDC(hwnd);
  ASSERT_NE(windowDc, nullptr);
  // A window's device context also reports the whole screen, not the 10 x 10 client area.
  EXPECT_EQ(GetDeviceCaps(windowDc, HORZRES), 1920);
  EXPECT_EQ(ReleaseDC(hwnd, windowDc), 1);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x5678)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(StockObjects, StockHandlesAreStableAndDistinct) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
  EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
  HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_NE(icon, nullptr);
  EXPECT_NE(arrow, nullptr);
  // The casts compare the two handles as plain addresses, whatever their declared types.
  EXPECT_NE(static_cast<void*>(icon), static_cast<void*>(arrow));
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "APPICON"), nullptr);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
  EXPECT_EQ(GetStockObject(1000), nullptr);
}

}  // namespace
