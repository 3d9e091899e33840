#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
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

}  // namespace
