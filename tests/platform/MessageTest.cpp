// Message queues: posted, sent (also across threads) and quit messages, and
// close requests from the X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "platform/WindowInternal.h"
#include "platform/win32.h"
#include "platform/x11.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XFlood.h"

namespace {

using tavrel::test::ClientMessageFor;
using tavrel::test::ResidentBytes;
using tavrel::test::TestDisplay;
using tavrel::test::WaitUntil;
using tavrel::test::XClient;
using tavrel::test::XFlood;

constexpr UINT kAnswer = WM_USER + 1;  // answers wParam + lParam

std::atomic<std::thread::id> g_procThread;
std::atomic<int> g_answered{0};

LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_procThread = std::this_thread::get_id();
  if (msg == kAnswer) {
    ++g_answered;
    return static_cast<LRESULT>(wParam) + lParam;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MessageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TestDisplay().ok());
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "MessageTestClass";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClassA("MessageTestClass", nullptr); }

  static HWND Create() {
    return CreateWindowExA(0, "MessageTestClass", "messages", WS_VISIBLE | WS_CAPTION, 0, 0, 200, 200, nullptr, nullptr,
                           nullptr, nullptr);
  }

  // Empties this thread's queue, dispatching.
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
};

TEST_F(MessageTest, SameThreadSendCallsTheProcedureDirectly) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SendMessageA(hwnd, kAnswer, 40, 2), 42);
  EXPECT_EQ(g_procThread.load(), std::this_thread::get_id());
  DestroyWindow(hwnd);
}

TEST_F(MessageTest, SendFromAnotherThreadIsServedByTheOwnersPeek) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  auto result = std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 5, 6); });
  ASSERT_TRUE(WaitUntil([&] { return TavrelQueuedSends(hwnd) == 1; }));
  // Not served before the owner looks at its queue.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_TRUE(WaitUntil([&] {
    Drain();
    return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(result.get(), 11);
  EXPECT_EQ(g_procThread.load(), std::this_thread::get_id());

  // The caption change from another thread goes the same way.
  auto caption = std::async(std::launch::async, [hwnd] { return SetWindowTextA(hwnd, "from worker"); });
  ASSERT_TRUE(WaitUntil([&] {
    Drain();
    return caption.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }));
  EXPECT_TRUE(caption.get());
  XClient client;
  EXPECT_TRUE(client.WaitForName(TavrelX11WindowOf(hwnd), "from worker"));
  DestroyWindow(hwnd);
}

TEST_F(MessageTest, WaitingSenderGetsZeroWhenTheWindowGoes) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  auto first = std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 1, 1); });
  auto second = std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 2, 2); });
  ASSERT_TRUE(WaitUntil([&] { return TavrelQueuedSends(hwnd) == 2; }));
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(second.get(), 0);
}

TEST_F(MessageTest, SenderGetsZeroWhenTheOwnerLeavesItsLoopOrEnds) {
  // The owner has taken WM_QUIT: a send now is not left waiting.
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 1, 1); }).get(), 0);
  // Peeking again is a new loop: sends are served again.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  auto served = std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 1, 1); });
  ASSERT_TRUE(WaitUntil([&] {
    Drain();
    return served.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(served.get(), 2);
  DestroyWindow(hwnd);

  // The owner thread ends with a send waiting: the sender gets 0 and the window goes with the thread.
  std::promise<HWND> created;
  std::atomic<bool> end{false};
  std::thread owner([&] {
    created.set_value(Create());
    WaitUntil([&] { return end.load(); });
  });
  HWND orphan = created.get_future().get();
  ASSERT_NE(orphan, nullptr);
  const Window xid = TavrelX11WindowOf(orphan);
  auto waiting = std::async(std::launch::async, [orphan] { return SendMessageA(orphan, kAnswer, 1, 1); });
  ASSERT_TRUE(WaitUntil([&] { return TavrelQueuedSends(orphan) == 1; }));
  end = true;
  owner.join();
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_FALSE(ShowWindow(orphan, SW_SHOW));
  XClient client;
  EXPECT_TRUE(client.WaitForGone(xid));
}

TEST_F(MessageTest, SentMessagesComeBeforePostedOnesAndFiltersApply) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  Drain();
  XClient client;
  ASSERT_TRUE(client.SendDeleteWindow(TavrelX11WindowOf(hwnd)));  // becomes a posted WM_CLOSE
  MSG msg;
  ASSERT_TRUE(WaitUntil([&] { return PeekMessageA(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE; }));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_USER, WM_USER + 100, PM_REMOVE));

  const int answeredBefore = g_answered;
  auto sent = std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 1, 2); });
  ASSERT_TRUE(WaitUntil([&] { return TavrelQueuedSends(hwnd) == 1; }));
  // The posted close request comes out, but only after the send was served.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(g_answered, answeredBefore + 1);
  EXPECT_EQ(sent.get(), 3);
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));

  // The close request's default processing destroys the window.
  msg.message = WM_CLOSE;
  msg.hwnd = hwnd;
  DispatchMessageA(&msg);
  EXPECT_EQ(TavrelX11WindowOf(hwnd), 0u);
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Two other clients flood the window with client messages that mean nothing
// to it, as fast as the server takes them, and go on until another thread's
// twenty SetWindowTextA calls have all been served by the window's thread,
// looping as a program's message loop does. A window starved by the flood
// fails by the deadline, however fast the machine; one that is not passes,
// however slow. Memory does not follow the flood, and a close request sent
// after it still arrives.
TEST_F(MessageTest, FloodOfClientMessagesStarvesNoSenderAndGrowsNoMemory) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  const Window xid = TavrelX11WindowOf(hwnd);
  XClient client;
  const XEvent event = ClientMessageFor(client.display(), xid, "TAVREL_TEST_FLOOD");
  constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
  constexpr std::size_t kTitlesFrom = 200'000;  // sent, by both together
  constexpr int kTitles = 20;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Drain();
  const std::size_t residentBefore = ResidentBytes();
  std::size_t residentPeak = residentBefore;
  std::atomic<int> titlesSet{0};
  std::atomic<bool> titlesDone{false};
  {
    XFlood first(xid, event, NoEventMask, kUnlimited);
    XFlood second(xid, event, NoEventMask, kUnlimited);
    const auto flooded = [&] { return first.sent() + second.sent(); };
    std::thread titles;
    MSG msg;
    while (!titlesDone && std::chrono::steady_clock::now() < deadline) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(1);
      residentPeak = std::max(residentPeak, ResidentBytes());
      if (!titles.joinable() && flooded() >= kTitlesFrom) {
        titles = std::thread([&] {
          for (int i = 0; i < kTitles; ++i)
            titlesSet += SetWindowTextA(hwnd, ("title " + std::to_string(i)).c_str()) ? 1 : 0;
          titlesDone = true;
        });
      }
    }
    // The flooders were still sending when the last title was set.
    first.Stop();
    second.Stop();
    // A thread stuck in a send is let go by the window's end below.
    while (titles.joinable() && !titlesDone) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(1);
    }
    if (titles.joinable()) titles.join();
  }
  EXPECT_EQ(titlesSet, kTitles) << "the titles were not all set within 30 s of flooding";
  EXPECT_TRUE(client.WaitForName(xid, "title " + std::to_string(kTitles - 1)));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Not in the sanitizer builds: their allocators keep freed blocks.
  EXPECT_LT(residentPeak - residentBefore, std::size_t{16} << 20) << "resident memory grew with the flood";
#endif

  ASSERT_TRUE(client.SendDeleteWindow(xid));
  EXPECT_TRUE(WaitUntil([&] {
    Drain();
    return TavrelX11WindowOf(hwnd) == 0;
  }));
}

// The window thread's idle wait: it ends with WAIT_OBJECT_0 when another
// thread sends a message or another client asks to close, and with
// WAIT_TIMEOUT when nothing came.
TEST_F(MessageTest, MsgWaitEndsForASendOrACloseRequestAndTimesOutOtherwise) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  Drain();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));

  auto sent = std::async(std::launch::async, [hwnd] { return SendMessageA(hwnd, kAnswer, 1, 2); });
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(WaitUntil([&] {
    Drain();
    return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(sent.get(), 3);

  XClient client;
  ASSERT_TRUE(client.SendDeleteWindow(TavrelX11WindowOf(hwnd)));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  DestroyWindow(hwnd);
  // Handles are not waited on here.
  const HANDLE process = GetCurrentProcess();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &process, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_FAILED));
}

// A thread's queue holds at most 10,000 posted messages, as on Windows; more
// are refused until it has room again. The window's thread sleeps while the
// close requests of another client come in (read by this thread's loop, in
// rounds that end with a request to a window of this thread, so that all of
// a round has been read).
TEST_F(MessageTest, PostedMessagesStopAtTenThousand) {
  constexpr int kRounds = 12;
  constexpr int kPerRound = 1000;
  HWND marker = Create();
  ASSERT_NE(marker, nullptr);
  std::promise<HWND> made;
  std::promise<void> drain;
  std::promise<int> closes;
  std::thread sleeper([&] {
    HWND hwnd = Create();
    made.set_value(hwnd);
    drain.get_future().wait();
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) count += msg.message == WM_CLOSE ? 1 : 0;
    closes.set_value(count);
    // With room again, the next request is taken.
    XClient another;
    another.SendDeleteWindow(TavrelX11WindowOf(hwnd));
    EXPECT_TRUE(WaitUntil([&] { return PeekMessageA(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE; }));
    DestroyWindow(hwnd);
  });
  const HWND target = made.get_future().get();
  ASSERT_NE(target, nullptr);
  XClient client;
  XEvent close = ClientMessageFor(client.display(), TavrelX11WindowOf(target), "WM_PROTOCOLS");
  close.xclient.data.l[0] = static_cast<long>(client.AtomOf("WM_DELETE_WINDOW"));
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) XSendEvent(client.display(), close.xclient.window, False, NoEventMask, &close);
    client.SendDeleteWindow(TavrelX11WindowOf(marker));
    MSG msg;
    const bool roundRead =
        WaitUntil([&] { return PeekMessageA(&msg, marker, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE; });
    EXPECT_TRUE(roundRead) << "round " << round;
    if (!roundRead) break;
  }
  drain.set_value();
  EXPECT_EQ(closes.get_future().get(), 10000);
  sleeper.join();
  DestroyWindow(marker);
}

TEST_F(MessageTest, UnknownHandlesAndThreadMessages) {
  MSG msg{};
  EXPECT_EQ(DefWindowProcA(reinterpret_cast<HWND>(0x4444), WM_CLOSE, 0, 0), 0);
  msg.hwnd = reinterpret_cast<HWND>(0x4444);
  msg.message = kAnswer;
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(TranslateMessage(&msg));
  EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(1234);
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(5);
  }).join();
  EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
