// The small parts of the native window layer that need no window: the drop
// query, the char buffer, the handle map and the message table.
#include <gtest/gtest.h>

#include "host/GetScreenSize.h"
#include "host/QueryDropFiles.h"
#include "host/QuorCharbuf.h"
#include "host/QuorHwndMap.h"
#include "host/QuorWindow.h"
#include "platform/WindowInternal.h"
#include "tests/support/TestDisplay.h"

namespace {

TEST(QueryDropFiles, AppendsToTheListAndAnswersItsSize) {
  HDROP drop = TavrelCreateDrop({"C:\\a", "C:\\dir\\b", "D:\\c"});
  std::list<std::string> list = {"x", "y"};
  // Two entries were there and three are added: the answer 5 is the size of the whole list, not
  // the number of files in the drop.
  EXPECT_EQ(QueryDropFiles(drop, list), 5);
  EXPECT_EQ(list, (std::list<std::string>{"x", "y", "C:\\a", "C:\\dir\\b", "D:\\c"}));
  // Reading a drop does not release it; that stays with the caller.
  DragFinish(drop);

  HDROP none = TavrelCreateDrop({});
  EXPECT_EQ(QueryDropFiles(none, list), 5);
  DragFinish(none);
  EXPECT_EQ(QueryDropFiles(none, list), 5);  // released: reports no files
}

// Its handlers are called without a native window; Answer and Twice give different results for the
// same wParam, which shows which one the table holds.
class CountingWindow : public CQuorWindow {
 public:
  int dropCalls = 0;
  std::list<std::string> lastDrop;
  bool OnDropFiles(const std::list<std::string>& files) override {
    ++dropCalls;
    lastDrop = files;
    return true;
  }
  LRESULT Answer(HWND, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam); }
  LRESULT Twice(HWND, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(2 * wParam); }
};

TEST(QuorWindowParts, DropMessageCallsOnDropFilesOnlyWithFilesAndReleasesTheDrop) {
  CountingWindow window;
  HDROP drop = TavrelCreateDrop({"C:\\one", "C:\\two"});
  EXPECT_EQ(window.OnWmDropFiles(nullptr, reinterpret_cast<WPARAM>(drop), 0), 0);
  EXPECT_EQ(window.dropCalls, 1);
  EXPECT_EQ(window.lastDrop, (std::list<std::string>{"C:\\one", "C:\\two"}));
  // 0xFFFFFFFF asks DragQueryFileA for the number of files instead of a name; the released drop
  // reports 0.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);  // released

  HDROP empty = TavrelCreateDrop({});
  window.OnWmDropFiles(nullptr, reinterpret_cast<WPARAM>(empty), 0);
  // Still 1: an empty drop is handled without calling OnDropFiles.
  EXPECT_EQ(window.dropCalls, 1);
}

TEST(QuorWindowParts, MessageTableDispatchesReplacesAndFallsBackToDefault) {
  CountingWindow window;
  const HWND fake = reinterpret_cast<HWND>(0x7000);
  // The cast turns a pointer to a CountingWindow member into one to a CQuorWindow member, valid
  // here because the object it is called on really is a CountingWindow.
  window.SetMessageHandler(WM_USER, static_cast<CQuorWindow::MessageHandler>(&CountingWindow::Answer));
  EXPECT_EQ(window.WindowProc(fake, WM_USER, 21, 0), 21);
  // A second entry for the same message takes the place of the first, so 21 now gives 2 * 21 = 42.
  window.SetMessageHandler(WM_USER, static_cast<CQuorWindow::MessageHandler>(&CountingWindow::Twice));
  EXPECT_EQ(window.WindowProc(fake, WM_USER, 21, 0), 42);
  EXPECT_EQ(window.WindowProc(fake, WM_USER + 5, 21, 0), 0);  // DefWindowProcA
  // WM_DROPFILES is routed only after EnableDropFiles.
  HDROP drop = TavrelCreateDrop({"C:\\x"});
  window.WindowProc(fake, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(window.dropCalls, 0);
  window.EnableDropFiles();
  drop = TavrelCreateDrop({"C:\\x"});
  window.WindowProc(fake, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(window.dropCalls, 1);
  // A handle that is not in the map gets the default processing.
  EXPECT_EQ(CQuorWindow::StaticWindowProc(reinterpret_cast<HWND>(0x7004), WM_USER, 21, 0), 0);
}

TEST(QuorHwndMap, FindsEntersAndReplaces) {
  CQuorHwndMap<CQuorWindow*> map;
  CountingWindow a, b;
  const HWND key = reinterpret_cast<HWND>(0x10);
  // Find just looks, while operator[] makes an entry for an unknown key; that is why Size is 1
  // after the next line.
  EXPECT_EQ(map.Find(key), nullptr);
  EXPECT_EQ(map[key], nullptr);  // the slot is made empty
  EXPECT_EQ(map.Size(), 1u);
  map[key] = &a;
  EXPECT_EQ(map.Find(key), &a);
  map[key] = &b;
  EXPECT_EQ(map.Find(key), &b);
}

TEST(QuorCharbuf, IsZeroFilledAndReleased) {
  CQuorCharbuf buffer(5);
  ASSERT_NE(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Length(), 5u);
  for (std::size_t i = 0; i < buffer.Length(); ++i) EXPECT_EQ(buffer.Data()[i], 0);
  // Release clears the length along with the pointer, so a loop bounded by Length() does nothing
  // afterwards.
  buffer.Release();
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Length(), 0u);
}

TEST(GetScreenSize, ReportsTheXScreen) {
  ASSERT_TRUE(tavrel::test::TestDisplay().ok());
  int width = 0, height = 0;
  // The centring arithmetic of the window tests rests on this same 1920 by 1080 screen.
  ASSERT_TRUE(GetScreenSize(&width, &height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
}

}  // namespace
