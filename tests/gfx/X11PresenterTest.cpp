// The X11 presenter against the test's own X server: frames through shared
// memory and through plain images, the window's pointer events, a second
// client on the same window, and a window that goes.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <unistd.h>

#include "gfx/x11/X11Presenter.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/x11.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/Wait.h"
#include "tests/support/XClient.h"
#include "tests/support/XFlood.h"

namespace tavrel::test {
namespace {

using namespace kbt;

// Shared memory segments this process created that still exist.
int OurSegments() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the header
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key, id, perms, size, creator;
    if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) ++count;
  }
  return count;
}

class X11PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tavrel::test::TestDisplay().ok()) << "no Xvfb";
    x = std::make_unique<XClient>();  // once DISPLAY names the test's server
    ASSERT_TRUE(x->ok());
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "X11PresenterTest";
    RegisterClassExA(&wc);
    RECT outer{0, 0, 64, 48};  // the client area
    AdjustWindowRect(&outer, WS_VISIBLE | WS_CAPTION, FALSE);
    hwnd = CreateWindowExA(0, "X11PresenterTest", "presenter", WS_VISIBLE | WS_CAPTION, 0, 0, outer.right - outer.left,
                           outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    xid = TavrelX11WindowOf(hwnd);
    ASSERT_TRUE(WaitUntil([&] { return x->IsMapped(xid); }));
  }
  void TearDown() override {
    if (hwnd != nullptr) DestroyWindow(hwnd);
    UnregisterClassA("X11PresenterTest", nullptr);
  }

  // Draws a frame of `background` with an orange square and waits until the window shows it.
  bool ShowsFrame(X11Presenter& presenter, std::uint32_t background) {
    presenter.BeginFrame();
    Canvas& canvas = presenter.GetCanvas();
    canvas.Clear(background);
    canvas.FillRect(10, 5, 19, 14, 0xFFFF8000);
    if (!presenter.Present()) return false;
    tavrel::test::Image image;
    return WaitUntil([&] {
      return x->Capture(xid, &image) && image.At(0, 0) == (background & 0xFFFFFF) && image.At(10, 5) == 0xFF8000 &&
             image.At(19, 14) == 0xFF8000 && image.At(20, 14) == (background & 0xFFFFFF);
    });
  }

  HWND hwnd = nullptr;
  Window xid = 0;
  std::unique_ptr<XClient> x;
};

TEST_F(X11PresenterTest, ShowsFramesWithAndWithoutSharedMemory) {
  const int segmentsBefore = OurSegments();
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "plain images");
    auto presenter = X11Presenter::Create(hwnd, 64, 48, shared);
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->UsesSharedMemory(), shared);
    EXPECT_EQ(presenter->GetCanvas().Width(), 64);
    EXPECT_EQ(presenter->GetCanvas().Height(), 48);
    // Several frames in a row: each waits for the server to have taken the last.
    EXPECT_TRUE(ShowsFrame(*presenter, 0xFF203040));
    EXPECT_TRUE(ShowsFrame(*presenter, 0xFF405060));
  }
  EXPECT_EQ(OurSegments(), segmentsBefore);  // nothing left behind
}

// Parts shown leave the rest of the window as it was; an exposure of the
// window says that it lost what the frames showed.
TEST_F(X11PresenterTest, ShowsPartsAndTellsOfExposures) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "plain images");
    auto presenter = X11Presenter::Create(hwnd, 64, 48, shared);
    ASSERT_NE(presenter, nullptr);
    ASSERT_TRUE(ShowsFrame(*presenter, 0xFF203040));
    presenter->BeginFrame();
    presenter->GetCanvas().Clear(0xFF00FF00);
    ASSERT_TRUE(presenter->PresentParts({Rect{30, 20, 39, 29}, Rect{0, 40, 63, 47}}));
    tavrel::test::Image image;
    EXPECT_TRUE(WaitUntil([&] {
      return x->Capture(xid, &image) && image.At(30, 20) == 0x00FF00 && image.At(39, 29) == 0x00FF00 &&
             image.At(0, 47) == 0x00FF00 && image.At(40, 29) == 0x203040 && image.At(29, 20) == 0x203040 &&
             image.At(10, 5) == 0xFF8000;
    }));

    const auto lost = [&] {
      std::vector<PointerEvent> events;
      presenter->TakePointerEvents(events);
      return presenter->TakeLostFrame();
    };
    // The window was mapped before the presenter came: nothing exposed it since.
    EXPECT_FALSE(lost());
    XClearArea(x->display(), xid, 0, 0, 0, 0, True);  // one exposure of the whole window
    XFlush(x->display());
    EXPECT_TRUE(WaitUntil(lost));
    EXPECT_FALSE(lost());
  }
}

// Whether `a` and `b` are the same event, whatever their times.
bool SameButTime(PointerEvent a, const PointerEvent& b) {
  a.time = b.time;
  return a == b;
}

TEST_F(X11PresenterTest, ReadsTheWindowsPointerEvents) {
  auto presenter = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(presenter, nullptr);
  EXPECT_TRUE(presenter->ReadsButtons());
  x->MovePointerIn(xid, 30, 20);
  x->Click(1);
  x->Wheel(-1);
  std::vector<PointerEvent> events;
  const auto find = [&](const PointerEvent& wanted) -> const PointerEvent* {
    for (const PointerEvent& e : events)
      if (SameButTime(e, wanted)) return &e;
    return nullptr;
  };
  using Kind = PointerEvent::Kind;
  EXPECT_TRUE(WaitUntil([&] {
    presenter->TakePointerEvents(events);
    return find({Kind::Release, 1, 30, 20}) && find({Kind::Press, 5, 30, 20});
  }));
  EXPECT_TRUE(find({Kind::Motion, 0, 30, 20}));
  EXPECT_TRUE(find({Kind::Press, 1, 30, 20}));

  // A frame marked shown: its Shown event comes after every event made
  // before, with the server's time, which none of them passes; events made
  // after come after it, none earlier. The side button is read as 8.
  // "After" is in the server's order: the mark travels on the presenter's
  // connection and the pointer on the test's, so the pointer moves only once
  // the Shown event is in.
  presenter->MarkShown(7);
  ASSERT_TRUE(WaitUntil([&] {
    presenter->TakePointerEvents(events);
    return std::any_of(events.begin(), events.end(), [](const PointerEvent& e) { return e.kind == Kind::Shown; });
  })) << "no Shown event";
  x->MovePointerIn(xid, 31, 21);
  x->Click(8);
  ASSERT_TRUE(WaitUntil([&] {
    presenter->TakePointerEvents(events);
    return find({Kind::Release, 8, 31, 21}) != nullptr;
  }));
  std::size_t shownAt = events.size();
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == Kind::Shown) {
      EXPECT_EQ(shownAt, events.size()) << "one Shown event";
      shownAt = i;
    }
  ASSERT_LT(shownAt, events.size()) << "no Shown event";
  const PointerEvent& shown = events[shownAt];
  EXPECT_EQ(shown.mark, 7u);
  EXPECT_GT(shownAt, static_cast<std::size_t>(find({Kind::Press, 5, 30, 20}) - events.data()));
  EXPECT_LT(shownAt, static_cast<std::size_t>(find({Kind::Press, 8, 31, 21}) - events.data()));
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i < shownAt) {
      EXPECT_FALSE(EarlierThan(shown.time, events[i].time)) << "event " << i;
    }
    if (i > shownAt) {
      EXPECT_FALSE(EarlierThan(events[i].time, shown.time)) << "event " << i;
    }
    if (i > 0) {
      EXPECT_FALSE(EarlierThan(events[i].time, events[i - 1].time)) << "event " << i << " out of order";
    }
  }

  // Only one client gets the presses; a second presenter still shows frames.
  auto second = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->ReadsButtons());
  EXPECT_TRUE(ShowsFrame(*second, 0xFF102030));
}

TEST_F(X11PresenterTest, PresentAnswersFalseOnceTheWindowIsGone) {
  auto presenter = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(presenter, nullptr);
  ASSERT_TRUE(ShowsFrame(*presenter, 0xFF000000));
  DestroyWindow(hwnd);
  hwnd = nullptr;
  EXPECT_TRUE(WaitUntil([&] {
    presenter->BeginFrame();
    return !presenter->Present();
  }));
  EXPECT_FALSE(presenter->Present());  // and stays so
}

// A window manager may give the window any size: the frame keeps the size
// asked for, and the window shows the surround colour beyond it.
TEST_F(X11PresenterTest, TheFrameKeepsItsSizeInAWindowMadeHuge) {
  ASSERT_TRUE(x->Resize(xid, 32767, 32767));
  XClient::Geometry geometry;
  ASSERT_TRUE(WaitUntil([&] { return x->GetGeometry(xid, &geometry) && geometry.width == 32767; }));
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "plain images");
    auto presenter = X11Presenter::Create(hwnd, 64, 48, shared);
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetCanvas().Width(), 64);
    EXPECT_EQ(presenter->GetCanvas().Height(), 48);
    presenter->SetSurround(0xFF0000FF);
    presenter->BeginFrame();
    presenter->GetCanvas().Clear(0xFF00FF00);
    ASSERT_TRUE(presenter->Present());
  }
  // Small enough to be read back, still larger than the frame.
  ASSERT_TRUE(x->Resize(xid, 100, 80));
  auto presenter = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(presenter, nullptr);
  presenter->SetSurround(0xFF0000FF);
  presenter->BeginFrame();
  presenter->GetCanvas().Clear(0xFF00FF00);
  ASSERT_TRUE(presenter->Present());
  tavrel::test::Image image;
  EXPECT_TRUE(WaitUntil([&] {
    return x->Capture(xid, &image) && image.At(63, 47) == 0x00FF00 && image.At(64, 0) == 0x0000FF &&
           image.At(0, 48) == 0x0000FF && image.At(99, 79) == 0x0000FF;
  }));
}

// Other clients can neither act as the user nor keep the frame-shown answer
// from coming: pointer events they send (send_event set) are not taken, and
// a property they give another type and format, or change before the mark,
// neither breaks the mark nor answers it early.
TEST_F(X11PresenterTest, OtherClientsCannotForgeClicksNorBreakTheShownMark) {
  auto presenter = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(presenter, nullptr);
  using Kind = PointerEvent::Kind;
  Display* other = x->display();
  const Atom shown = x->AtomOf("_KBT_FRAME_SHOWN");
  const unsigned char byte = 'x';
  XChangeProperty(other, xid, shown, XA_STRING, 8, PropModeReplace, &byte, 1);
  for (const int type : {ButtonPress, ButtonRelease, MotionNotify}) {
    XEvent forged{};
    forged.xbutton.type = type;
    forged.xbutton.window = xid;
    forged.xbutton.button = 1;
    forged.xbutton.x = 5;
    forged.xbutton.y = 6;
    ASSERT_TRUE(XSendEvent(other, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, &forged));
  }
  XSync(other, False);

  presenter->MarkShown(3);
  std::vector<PointerEvent> events;
  ASSERT_TRUE(WaitUntil([&] {
    presenter->TakePointerEvents(events);
    return std::any_of(events.begin(), events.end(), [](const PointerEvent& e) { return e.kind == Kind::Shown; });
  })) << "no Shown event after another client changed the property's type";
  // Another change once the mark is answered answers nothing.
  XChangeProperty(other, xid, shown, XA_STRING, 8, PropModeReplace, &byte, 1);
  XSync(other, False);
  x->MovePointerIn(xid, 7, 9);
  ASSERT_TRUE(WaitUntil([&] {
    presenter->TakePointerEvents(events);
    return !events.empty() && SameButTime(events.back(), PointerEvent{Kind::Motion, 0, 7, 9});
  }));
  for (const PointerEvent& e : events) {
    EXPECT_FALSE(e.kind == Kind::Press || e.kind == Kind::Release) << "a forged click was taken";
    EXPECT_FALSE(e.kind == Kind::Motion && e.x == 5) << "a forged motion was taken";
    if (e.kind == Kind::Shown) {
      EXPECT_EQ(e.mark, 3u);
    }
  }
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const PointerEvent& e) { return e.kind == Kind::Shown; }),
            1);
}

// A DestroyNotify that another client sent (send_event set) is not the
// server's: the presenter goes on. A pointer motion after it shows when the
// forged event has been read.
TEST_F(X11PresenterTest, SyntheticDestroyNotifyIsIgnored) {
  auto presenter = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(presenter, nullptr);
  XEvent forged{};
  forged.xdestroywindow.type = DestroyNotify;
  forged.xdestroywindow.event = xid;
  forged.xdestroywindow.window = xid;
  ASSERT_TRUE(XSendEvent(x->display(), xid, False, StructureNotifyMask, &forged));
  XSync(x->display(), False);
  x->MovePointerIn(xid, 7, 9);
  std::vector<PointerEvent> events;
  ASSERT_TRUE(WaitUntil([&] {
    presenter->TakePointerEvents(events);
    return !events.empty() && SameButTime(events.back(), PointerEvent{PointerEvent::Kind::Motion, 0, 7, 9});
  }));
  EXPECT_TRUE(ShowsFrame(*presenter, 0xFF304050));
}

// Client messages sent with a mask that the presenter selected reach its
// connection too. Under a flood of them from two clients the frame loop goes
// on presenting and taking pointer events, and memory does not follow the
// flood.
TEST_F(X11PresenterTest, FloodOfClientMessagesGrowsNoMemory) {
  auto presenter = X11Presenter::Create(hwnd, 64, 48);
  ASSERT_NE(presenter, nullptr);
  const XEvent event = tavrel::test::ClientMessageFor(x->display(), xid, "TAVREL_TEST_FLOOD");
  constexpr std::size_t kPerClient = 2'000'000;
  std::vector<PointerEvent> events;
  const std::size_t residentBefore = tavrel::test::ResidentBytes();
  std::size_t residentPeak = residentBefore;
  {
    tavrel::test::XFlood first(xid, event, PointerMotionMask, kPerClient);
    tavrel::test::XFlood second(xid, event, PointerMotionMask, kPerClient);
    while (!(first.reachedLimit() && second.reachedLimit())) {
      presenter->BeginFrame();
      presenter->TakePointerEvents(events);
      presenter->GetCanvas().Clear(0xFF000000);
      presenter->Present();
      residentPeak = std::max(residentPeak, tavrel::test::ResidentBytes());
    }
  }
  EXPECT_TRUE(events.empty()) << "a client message became a pointer event";
  x->MovePointerIn(xid, 11, 13);
  // Behind whatever of the flood the server still holds for the presenter.
  EXPECT_TRUE(WaitUntil(
      [&] {
        presenter->TakePointerEvents(events);
        return !events.empty() && SameButTime(events.back(), PointerEvent{PointerEvent::Kind::Motion, 0, 11, 13});
      },
      std::chrono::seconds(60)));
  EXPECT_TRUE(ShowsFrame(*presenter, 0xFF405060));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Not in the sanitizer builds, whose allocators keep freed blocks.
  EXPECT_LT(residentPeak - residentBefore, std::size_t{16} << 20) << "resident memory grew with the flood";
#endif
}

TEST(X11PresenterWithoutWindow, IsNotMade) {
  EXPECT_EQ(X11Presenter::Create(nullptr, 64, 48), nullptr);
  EXPECT_EQ(CreateWindowPresenter(reinterpret_cast<HWND>(std::uintptr_t{12345}), 64, 48), nullptr);
}

}  // namespace
}  // namespace tavrel::test
