#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/XdgOpenStandIn.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;
using tavrel::test::XdgOpenStandIn;

// ShellExecuteA returns a number dressed as a handle: above 32 means success, lower values are
// error codes. The cast makes both comparable.
std::intptr_t Open(const char* verb, const char* file, const char* directory = nullptr) {
  return reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, verb, file, nullptr, directory, SW_SHOWNORMAL));
}

// The hexadecimal mask after `field` in a /proc status text; all ones when absent.
std::uint64_t SignalMask(const std::string& status, const std::string& field) {
  const size_t at = status.find(field);
  // All ones makes a missing field fail the checks for zero instead of passing them.
  if (at == std::string::npos) return ~std::uint64_t{0};
  // stoull skips the tab after the field name and stops at the line's end: "SigBlk:" followed by
  // 0000000000000200 gives 0x200, which is signal 10.
  return std::stoull(status.substr(at + field.size()), nullptr, 16);
}

// The number of threads of this process.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// Waits (generously) for the next late answer of this thread.
bool WaitForLateAnswer(std::string& file, INT& code) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[256];
  while (TavrelTakeLateShellAnswer(buffer, sizeof buffer, &code) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  file = buffer;
  return true;
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : m_drives("T=" + m_dir.path()) {
    m_dir.WriteFile("doc.txt", "text");
    m_dir.MakeDir("folder");
  }

  // Opens the file through the stand-in and returns the arguments it got.
  std::vector<std::string> OpenAndRecord(const char* verb, const char* file, std::string* status = nullptr) {
    const std::string record = m_standIn.NextRecord();
    EXPECT_GT(Open(verb, file), 32) << file;
    std::vector<std::string> args;
    EXPECT_TRUE(XdgOpenStandIn::WaitForRecord(record, args)) << file;
    if (status) *status = XdgOpenStandIn::ReadStatus(record);
    EXPECT_TRUE(XdgOpenStandIn::WaitUntilNoChildLeft()) << "a child was left behind";
    return args;
  }

  // Declared before m_drives, whose initializer needs the path; members are built in this order
  // and destroyed in reverse.
  TempDir m_dir;
  ScopedDrives m_drives;
  XdgOpenStandIn m_standIn;
};

// Slash direction, the case of drive and verb, a null verb and a ".." step must all lead to the
// same path.
TEST_F(ShellTest, OpenHandsTheLinuxPathAsTheOnlyArgument) {
  const std::vector<std::string> expected = {m_dir / "doc.txt"};
  EXPECT_EQ(OpenAndRecord("open", "T:\\doc.txt"), expected);
  EXPECT_EQ(OpenAndRecord(nullptr, "t:/doc.txt"), expected);
  EXPECT_EQ(OpenAndRecord("OPEN", "T:\\folder\\..\\doc.txt"), expected);
  EXPECT_EQ(OpenAndRecord("open", "T:\\folder"), std::vector<std::string>{m_dir / "folder"});
}

TEST_F(ShellTest, ChildStartsCleanWhateverTheCallerHolds) {
  // A descriptor without close-on-exec, a blocked and an ignored signal: none
  // of them may reach the opened program.
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // dup2 leaves close-on-exec off on the new descriptor, so 57 would survive an exec unless the
  // launch closes it. The status check below looks for the same number.
  ASSERT_EQ(dup2(fd, 57), 57);
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // A blocked mask and an ignored signal both pass through exec, unlike handlers, which exec
  // resets.
  sigaction(SIGUSR2, &ignore, &old);

  std::string status;
  OpenAndRecord("open", "T:\\doc.txt", &status);

  // The caller's state is put back before the checks, so a failed one cannot leave it changed for
  // later tests.
  sigaction(SIGUSR2, &old, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(57);
  close(fd);
  EXPECT_EQ(SignalMask(status, "SigBlk:"), 0u) << status;
  // glibc's spawn leaves its own two internal signals (32, 33) ignored; the
  // standard ones must all be at their defaults.
  EXPECT_EQ(SignalMask(status, "SigIgn:") & 0x7FFFFFFFu, 0u) << status;
  EXPECT_EQ(status.find("fd 57 open"), std::string::npos) << status;
}

// A missing last component answers FNF, while an unusable parent, drive, share or working folder
// answers PNF. The last row names an existing file, so only its directory can cause the failure.
TEST_F(ShellTest, FailuresAnswerTheShellCodes) {
  EXPECT_EQ(Open("edit", "T:\\doc.txt"), SE_ERR_NOASSOC);
  EXPECT_EQ(Open("open", "T:\\missing.txt"), SE_ERR_FNF);
  EXPECT_EQ(Open("open", "T:\\doc.txt\\below"), SE_ERR_PNF);
  EXPECT_EQ(Open("open", "Q:\\doc.txt"), SE_ERR_PNF);
  EXPECT_EQ(Open("open", "\\\\server\\share\\doc.txt"), SE_ERR_PNF);
  EXPECT_EQ(Open("open", ""), SE_ERR_FNF);
  EXPECT_EQ(Open("open", nullptr), SE_ERR_FNF);
  EXPECT_EQ(Open("open", "T:\\doc.txt", "T:\\missing"), SE_ERR_PNF);
}

TEST_F(ShellTest, WithoutXdgOpenThereIsNoAssociation) {
  TempDir empty;
  const std::string oldPath = getenv("PATH");
  setenv("PATH", empty.path().c_str(), 1);
  // The result is kept until PATH is restored, because the search for the program depends on PATH.
  const std::intptr_t result = Open("open", "T:\\doc.txt");
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(result, SE_ERR_NOASSOC);
}

TEST_F(ShellTest, DirectoryIsTheChildsWorkingFolder) {
  // A relative record name lands in the child's working folder.
  setenv("TAVREL_XDG_RECORD", "relative-record", 1);
  ASSERT_GT(Open("open", "T:\\doc.txt", "T:\\folder"), 32);
  std::vector<std::string> args;
  EXPECT_TRUE(XdgOpenStandIn::WaitForRecord(m_dir / "folder/relative-record", args));
  // The file still arrives as a full path, so it does not depend on the child's working folder.
  EXPECT_EQ(args, std::vector<std::string>{m_dir / "doc.txt"});
  EXPECT_TRUE(XdgOpenStandIn::WaitUntilNoChildLeft());
}

// xdg-open's status after the call has answered: 2 (file not found) and 3
// or 4 (no program for it, or that program failed) come back to the
// calling thread; a success or any other status brings nothing. Each run
// follows a success, whose answer would come first.
std::atomic<int> g_lateAnswerWakes{0};

TEST_F(ShellTest, TheOpenersFailureComesBackLater) {
  TavrelSetLateShellAnswerWake([](void*) { g_lateAnswerWakes.fetch_add(1); }, nullptr);
  const struct {
    const char* status;
    INT code;
  } cases[] = {{"2", SE_ERR_FNF}, {"3", SE_ERR_NOASSOC}, {"4", SE_ERR_NOASSOC}};
  m_dir.WriteFile("late.txt");
  for (const auto& c : cases) {
    unsetenv("TAVREL_XDG_EXIT");
    OpenAndRecord("open", "T:\\doc.txt");
    setenv("TAVREL_XDG_EXIT", "1", 1);  // a status without a meaning here
    OpenAndRecord("open", "T:\\doc.txt");
    setenv("TAVREL_XDG_EXIT", c.status, 1);
    OpenAndRecord("open", "T:\\late.txt");
    std::string file;
    INT code = 0;
    ASSERT_TRUE(WaitForLateAnswer(file, code)) << c.status;
    EXPECT_EQ(file, "T:\\late.txt") << c.status;
    EXPECT_EQ(code, c.code) << c.status;
  }
  // Too little room: the answer is not taken, and its length says how much is needed.
  OpenAndRecord("open", "T:\\late.txt");
  char small[4];
  INT code = 0;
  DWORD length = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((length = TavrelTakeLateShellAnswer(small, sizeof small, &code)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(code, 0);
  std::string file;
  ASSERT_TRUE(WaitForLateAnswer(file, code));
  EXPECT_EQ(file, "T:\\late.txt");
  EXPECT_EQ(TavrelTakeLateShellAnswer(small, sizeof small, &code), 0u);
  // Each answer taken had woken whoever waits for them, and only those.
  TavrelSetLateShellAnswerWake(nullptr, nullptr);
  EXPECT_EQ(g_lateAnswerWakes.load(), 4);
}

// One thread reaps every opener: 200 that do not end add no thread.
TEST_F(ShellTest, OneThreadWaitsForEveryChild) {
  OpenAndRecord("open", "T:\\doc.txt");  // the reaper is there now
  const int before = ThreadCount();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(m_dir.WriteFile("hold"));
  setenv("TAVREL_XDG_HOLD", (m_dir / "hold").c_str(), 1);
  std::vector<std::string> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back(m_standIn.NextRecord());
    ASSERT_GT(Open("open", "T:\\doc.txt"), 32) << i;
  }
  for (const std::string& record : records) {
    std::vector<std::string> args;
    ASSERT_TRUE(XdgOpenStandIn::WaitForRecord(record, args));
  }
  // Every child is running now, each waiting for the hold to go.
  EXPECT_LE(ThreadCount(), before);
  ASSERT_EQ(unlink((m_dir / "hold").c_str()), 0);
  EXPECT_TRUE(XdgOpenStandIn::WaitUntilNoChildLeft()) << "a child was left behind";
  unsetenv("TAVREL_XDG_HOLD");
}

}  // namespace
