/*
 * Checks the life of a worker thread through its base class and through the manager that holds its
 * handle: start, wait, exit code, a second start while running, restart and kill. The gated worker
 * loops until the test opens its gate, so "still running" is a state the test can hold as long as
 * it needs, not a matter of timing. The manager keeps the handle after the thread has ended, which
 * is why exit codes can still be read then; the next start replaces it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "host/DnxQenThreadBase.h"
#include "host/QuorThreadManager.h"
#include "tests/support/Wait.h"

namespace {

using tavrel::test::WaitUntil;

// A worker whose body waits until the test releases it, then answers `answer`.
class CGatedThread : public CDnxQenThreadBase {
 public:
  bool ThreadFunc(int arg) override {
    // Stored before calls is raised, so a test that has seen the count can read the matching
    // lastArg.
    lastArg.store(arg);
    calls.fetch_add(1);
    while (!released.load()) Sleep(1);  // a cancellation point, for KillThread
    return answer;
  }

  DWORD ExitCode() const {
    DWORD code = 0;
    // A marker for a failed query that differs from the exit codes the tests expect: 0, 1 and
    // 0xFFFFFFFF.
    if (!GetExitCodeThread(GetThreadManager().GetHandle(), &code)) return 0xDEADBEEF;
    return code;
  }

  std::atomic<bool> released{false};
  std::atomic<int> calls{0};
  std::atomic<int> lastArg{-1};
  bool answer = true;
};

TEST(ThreadBase, NeverStartedAnswersFalse) {
  CGatedThread thread;
  EXPECT_FALSE(thread.IsThreadAlive());
  // False here does not mean that a thread is still running; with no thread there is nothing to
  // wait for.
  EXPECT_FALSE(thread.WaitThreadEnd(0));
  EXPECT_FALSE(thread.KillThread());
  EXPECT_EQ(thread.GetThreadManager().GetHandle(), nullptr);
}

TEST(ThreadBase, ExitCodeIsThreadFuncsAnswer) {
  for (const bool answer : {true, false}) {
    CGatedThread thread;
    thread.answer = answer;
    thread.released = true;
    EXPECT_TRUE(thread.StartThread(3));
    ASSERT_TRUE(thread.WaitThreadEnd(10000));
    EXPECT_EQ(thread.lastArg.load(), 3);
    EXPECT_EQ(thread.ExitCode(), answer ? 1u : 0u) << "answer " << answer;
    EXPECT_FALSE(thread.IsThreadAlive());
  }
}

TEST(ThreadBase, StartWhileRunningStartsNothingThenRestartsOnceEnded) {
  CGatedThread thread;
  ASSERT_TRUE(thread.StartThread(1));
  // StartThread may return before the body has begun, so the count is awaited before lastArg is
  // checked.
  ASSERT_TRUE(WaitUntil([&] { return thread.calls.load() == 1; }));
  EXPECT_TRUE(thread.IsThreadAlive());
  EXPECT_FALSE(thread.WaitThreadEnd(0));

  const HANDLE first = thread.GetThreadManager().GetHandle();
  EXPECT_TRUE(thread.StartThread(2));  // refused by the manager, reported as true
  EXPECT_EQ(thread.GetThreadManager().GetHandle(), first);
  EXPECT_EQ(thread.lastArg.load(), 1);

  thread.released = true;
  ASSERT_TRUE(thread.WaitThreadEnd(10000));
  // The gate stays open, so this second run ends by itself and brings calls to 2.
  ASSERT_TRUE(thread.StartThread(2));
  ASSERT_TRUE(thread.WaitThreadEnd(10000));
  EXPECT_EQ(thread.calls.load(), 2);
  EXPECT_EQ(thread.lastArg.load(), 2);
  // The old handle was closed when the new thread started (Windows may give
  // the new thread the old handle's value again).
  if (thread.GetThreadManager().GetHandle() != first) {
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
  }
}

TEST(ThreadBase, KillEndsTheThreadWithAllOnes) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer loses track of a thread's locks when pthread_cancel unwinds it";
#endif
  CGatedThread thread;
  ASSERT_TRUE(thread.StartThread(0));
  ASSERT_TRUE(WaitUntil([&] { return thread.calls.load() == 1; }));
  EXPECT_TRUE(thread.KillThread());
  // The answer of KillThread alone does not show that the thread has ended, so the exit code is
  // read after a wait.
  ASSERT_TRUE(thread.WaitThreadEnd(10000));
  EXPECT_EQ(thread.ExitCode(), 0xFFFFFFFFu);
  EXPECT_FALSE(thread.IsThreadAlive());
}

DWORD WINAPI ReturnParameter(LPVOID parameter) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST(QuorThreadManager, WithoutHandleWaitAndTerminateFail) {
  CQuorThreadManager manager;
  EXPECT_FALSE(manager.IsRunning());
  EXPECT_FALSE(manager.Wait(0));
  EXPECT_EQ(manager.Terminate(5), FALSE);
}

TEST(QuorThreadManager, StartsThreadAndKeepsItsIdentifier) {
  CQuorThreadManager manager;
  ASSERT_TRUE(manager.Start(&ReturnParameter, reinterpret_cast<LPVOID>(std::uintptr_t{42}), nullptr, 0, 0));
  EXPECT_NE(manager.GetThreadId(), 0u);
  ASSERT_TRUE(manager.Wait(10000));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(manager.GetHandle(), &code));
  EXPECT_EQ(code, 42u);
  // A refused creation (no system grants a stack of half the address space) leaves no handle behind.
  EXPECT_FALSE(manager.Start(&ReturnParameter, nullptr, nullptr, SIZE_MAX / 2, 0));
  // A failed Start does not keep the previous thread's handle; the manager is then as empty as a
  // new one.
  EXPECT_EQ(manager.GetHandle(), nullptr);
  EXPECT_FALSE(manager.Wait(0));
}

}  // namespace
