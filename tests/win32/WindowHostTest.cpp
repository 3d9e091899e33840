// The window host on Windows' own windows: the window a screen asks for, its
// caption from another thread, the close question and dropped files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "controls/Attributes.h"
#include "host/DnxTovWindow.h"
#include "host/WindowSpec.h"
#include "platform/win32.h"
#include "tests/support/Wait.h"

#include <shlobj.h>  // DROPFILES

namespace {

using tavrel::test::WaitUntil;

class CProbeWindow : public CDnxTovWindow {
 public:
  void OnCreateWindow(WindowSpec& spec) override {
    if (width > 0) {
      spec.width = width;
      spec.height = height;
      spec.title = title;
      EnableDropFiles();
    }
  }
  void OnCreatedWindow() override { window = reinterpret_cast<HWND>(GetAttribute(tov::ATTR_HWND)); }
  bool OnClose() override {
    ++closeAsked;
    return allowClose.load();
  }
  void OnClosedWindow() override { ++closed; }
  bool OnDropFiles(const std::list<std::string>& files) override {
    dropped.assign(files.begin(), files.end());
    ++drops;
    return true;
  }

  int width = 0;
  int height = 0;
  std::string title;
  std::atomic<HWND> window{nullptr};
  std::atomic<int> closeAsked{0};
  std::atomic<int> closed{0};
  std::atomic<bool> allowClose{false};
  std::atomic<int> drops{0};
  std::vector<std::string> dropped;  // written on the window's thread before `drops` counts
};

std::string Text(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Runs the probe's Start on this thread while `helper` plays the user on another.
template <typename Helper>
void RunWith(CProbeWindow& probe, Helper helper) {
  std::thread user([&] {
    if (WaitUntil([&] { return probe.window.load() != nullptr; })) helper();
    // Whatever happened, let the window go so that Start returns.
    probe.allowClose = true;
    if (HWND window = probe.window.load()) PostMessageA(window, WM_CLOSE, 0, 0);
  });
  probe.Start();
  user.join();
}

TEST(WindowHost, DefaultWindowIsCentredAndClosesWhenTheScreenAgrees) {
  CProbeWindow probe;
  RunWith(probe, [&] {
    const HWND window = probe.window.load();
    EXPECT_EQ(Text(window), "Application");
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    const std::string prefix = "DnxTov_DefaultWindowClass_";
    EXPECT_EQ(std::string(name).rfind(prefix, 0), 0u) << name;
    EXPECT_GT(std::strlen(name), prefix.size());
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(outer.left, width / 2 - 320);
    EXPECT_EQ(outer.top, height / 2 - 240 - 16);

    // From another thread: the caption, and a close the screen refuses.
    EXPECT_NE(probe.SetTitle("Another caption"), 0);
    EXPECT_EQ(Text(window), "Another caption");
    EXPECT_EQ(probe.Close(), 0);
    EXPECT_EQ(probe.closeAsked.load(), 1);
    EXPECT_TRUE(IsWindow(window)) << "the refused close leaves the window";
    EXPECT_EQ(probe.closed.load(), 0);
    probe.allowClose = true;
    probe.Close();
  });
  EXPECT_EQ(probe.closed.load(), 1);
  EXPECT_FALSE(IsWindow(probe.window.load()));
  EXPECT_EQ(probe.SetTitle("gone"), 0);
}

TEST(WindowHost, DroppedFilesComeThroughTheSystemsDropHandle) {
  CProbeWindow probe;
  probe.width = 300;
  probe.height = 200;
  probe.title = "drops";
  RunWith(probe, [&] {
    RECT client{};
    GetClientRect(probe.window.load(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    // A drop as the shell makes it: DROPFILES, then the paths, each ended by a
    // NUL, and one more NUL.
    const char paths[] = "C:\\a b.txt\0D:\\x\0";
    const SIZE_T size = sizeof(DROPFILES) + sizeof paths;
    HGLOBAL memory = GlobalAlloc(GHND, size);
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), paths, sizeof paths);
    GlobalUnlock(memory);
    ASSERT_TRUE(PostMessageA(probe.window.load(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0));
    ASSERT_TRUE(WaitUntil([&] { return probe.drops.load() == 1; }));
    EXPECT_EQ(probe.dropped, (std::vector<std::string>{"C:\\a b.txt", "D:\\x"}));
  });
}

}  // namespace
