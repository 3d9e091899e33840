// Threads over pthreads: exit codes, waiting with time-outs, termination, handles.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/win32.h"
#include "tests/support/Wait.h"

namespace {

using tavrel::test::WaitUntil;

std::atomic<bool> g_go{false};

DWORD WINAPI ReturnParameter(LPVOID parameter) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

// Runs until g_go, sleeping (a cancellation point) in between.
DWORD WINAPI RunUntilGo(LPVOID) {
  while (!g_go) Sleep(1);
  return 7;
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { g_go = false; }
  void TearDown() override { g_go = true; }
};

TEST_F(ThreadTest, EndedThreadKeepsItsExitCode) {
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(42), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(CloseHandle(thread));
}

// An object of the thread's own whose destructor runs after the thread's
// routine has returned, and takes its time.
struct SlowToDestroy {
  std::atomic<bool>* destroyed = nullptr;
  ~SlowToDestroy() {
    if (destroyed == nullptr) return;
    Sleep(200);
    destroyed->store(true);
  }
};

DWORD WINAPI UseThreadLocal(LPVOID flag) {
  thread_local SlowToDestroy object;
  object.destroyed = static_cast<std::atomic<bool>*>(flag);
  return 5;
}

// The handle is signalled only once nothing of the thread runs any more, its
// thread_local objects' destructors included: a waiter may then destroy
// what they use.
TEST_F(ThreadTest, EndsAfterItsThreadLocalObjectsAreDestroyed) {
  std::atomic<bool> destroyed{false};
  HANDLE thread = CreateThread(nullptr, 0, UseThreadLocal, &destroyed, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(destroyed.load());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST_F(ThreadTest, RunningThreadIsStillActiveAndWaitsTimeOut) {
  HANDLE thread = CreateThread(nullptr, 64 * 1024, RunUntilGo, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  g_go = true;
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST_F(ThreadTest, TerminatedThreadEndsWithTheCodeGiven) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer loses track of a thread's locks when pthread_cancel unwinds it";
#endif
  HANDLE thread = CreateThread(nullptr, 0, RunUntilGo, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(TerminateThread(thread, 0xFFFFFFFFu));
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0xFFFFFFFFu);
  // An ended thread keeps its code.
  EXPECT_TRUE(TerminateThread(thread, 5));
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_TRUE(CloseHandle(thread));
}

// The process ends with the code given, and nothing of its own runs on: no
// atexit handler (nor, so, any static destructor).
TEST_F(ThreadTest, TerminateProcessEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("atexit handler ran", stderr); });
        TerminateProcess(GetCurrentProcess(), 3);
      },
      ::testing::ExitedWithCode(3), "^$");
}

TEST_F(ThreadTest, ClosedOrUnknownHandlesFail) {
  HANDLE thread = CreateThread(nullptr, 0, RunUntilGo, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));  // still running: it goes on, detached
  DWORD code = 0;
  const auto invalid = [](BOOL result) { return !result && GetLastError() == ERROR_INVALID_HANDLE; };
  EXPECT_TRUE(invalid(CloseHandle(thread)));
  EXPECT_TRUE(invalid(GetExitCodeThread(thread, &code)));
  EXPECT_TRUE(invalid(TerminateThread(thread, 1)));
  EXPECT_TRUE(invalid(TerminateProcess(thread, 1)));  // a thread is not the process
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(invalid(CloseHandle(nullptr)));
  g_go = true;

  // Without ResumeThread a suspended thread could never run, so it is refused.
  EXPECT_EQ(CreateThread(nullptr, 0, RunUntilGo, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
