/*
 * Feeds hand-made pointer events to a mouse input and compares the calls its handlers log with the
 * expected ones, as text and in order. Some tests run whole frames of a probe screen, where Frame
 * gives back the calls of that frame alone; the others register local loggers on a bare input and
 * pass batches to HandleEvents with a window size of 100 by 50. The input keeps state between
 * batches: a noted press, and a hold set by MarkViewChange or MarkListMoved. So the order of
 * batches and marks is part of what is tested. The last test covers which inputs a screen feeds as
 * they enter and leave its tree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/OffscreenPresenter.h"
#include "platform/win32.h"
#include "screen/PellamMouseInput.h"
#include "tests/screen/ScreenProbes.h"

namespace tavrel::test {
namespace {

using namespace kbt;

using Kind = PointerEvent::Kind;

TEST(PellamMouseInput, TurnsAFramesEventsIntoHandlerCalls) {
  CPointerScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  // Before the first event the position is -1, -1, which no pixel of the window has, so it can't
  // be mistaken for a real pointer place.
  EXPECT_EQ(screen.mouse.GetPosition(), (tov::point{-1, -1}));

  struct Case {
    const char* what;
    std::vector<PointerEvent> events;
    std::vector<std::string> calls;
  };
  // Events read kind, button, x, y. A click takes its point from the release: press at 10, 20 and
  // release at 11, 21 give 11 21. With a width of 100 the last column is 99, so a release at x 100
  // is outside and ends the press without a click. In the back button's case the first pair
  // clicks, the second is released outside, and the last release has no press left, which leaves
  // one call.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"moves coalesce into one hover at the latest point",
       {{Kind::Motion, 0, 1, 1}, {Kind::Motion, 0, 5, 6}, {Kind::Motion, 0, 7, 8}},
       {"hover 7 8"}},
      {"a click between two frames is not lost",
       {{Kind::Press, 1, 10, 20}, {Kind::Release, 1, 11, 21}},
       {"click 11 21 at 11 21"}},
      {"clicks keep their order, the hover comes last",
       {{Kind::Motion, 0, 3, 3},
        {Kind::Press, 1, 3, 3},
        {Kind::Release, 1, 3, 3},
        {Kind::Press, 1, 9, 9},
        {Kind::Release, 1, 9, 9},
        {Kind::Motion, 0, 4, 4}},
       {"click 3 3 at 3 3", "click 9 9 at 9 9", "hover 4 4"}},
      {"released outside the window: no click", {{Kind::Press, 1, 10, 10}, {Kind::Release, 1, 100, 10}}, {}},
      {"a release without its press is no click", {{Kind::Release, 1, 10, 10}}, {}},
      {"other buttons do not click",
       {{Kind::Press, 2, 10, 10},
        {Kind::Release, 2, 10, 10},
        {Kind::Press, 3, 10, 10},
        {Kind::Release, 3, 10, 10},
        {Kind::Press, 9, 10, 10},
        {Kind::Release, 9, 10, 10}},
       {}},
      {"the back button clicks as the left one does",
       {{Kind::Press, 8, 10, 12},
        {Kind::Release, 8, 11, 13},
        {Kind::Press, 8, 10, 12},
        {Kind::Release, 8, 100, 13},
        {Kind::Release, 8, 10, 12}},
       {"back 11 13"}},
      {"a left press and a back release make no click",
       {{Kind::Press, 1, 10, 10}, {Kind::Release, 8, 10, 10}, {Kind::Release, 1, -1, 10}},
       {}},
      {"each wheel step, up positive",
       {{Kind::Press, 4, 1, 1}, {Kind::Release, 4, 1, 1}, {Kind::Press, 4, 1, 1}, {Kind::Press, 5, 1, 1}},
       {"wheel 1", "wheel 1", "wheel -1"}},
  };
  // The cases share one screen, so a press left open by one would reach the next. That is why the
  // mixed-button case ends with a left release at x -1: it closes the left press without a click.
  for (const Case& c : cases) EXPECT_EQ(screen.Frame(c.events), c.calls) << c.what;

  // A press in one frame and its release in the next make a click too.
  EXPECT_TRUE(screen.Frame({{Kind::Press, 1, 30, 40}}).empty());
  EXPECT_EQ(screen.Frame({{Kind::Release, 1, 31, 41}}), std::vector<std::string>{"click 31 41 at 31 41"});
}

// What a view change holds back, on the window system's clock: the new view
// shows at 1000 ms (its Shown event), the double-click time is 500 ms.
TEST(PellamMouseInput, ButtonsMadeBeforeANewViewShowsOrTooSoonAfterDoNotAct) {
  // The times in the table are built on 500 ms after a view shown at 1000, so another value would
  // make the cases test something else.
  ASSERT_EQ(GetDoubleClickTime(), 500u);
  struct Logger : tov::CControlBase {
    std::vector<std::string> log;
    bool Click(int x, int y) { return Note("click", x, y); }
    bool Back(int x, int y) { return Note("back", x, y); }
    // The second argument is dropped and logged as 0, so a step up reads "wheel 1 0".
    bool Wheel(int delta, int) { return Note("wheel", delta, 0); }
    bool Hover(int x, int y) { return Note("hover", x, y); }
    bool Note(const char* what, int a, int b) {
      log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
      return true;
    }
  };
  // The point is the same for all these events and lies inside the window, so a case turns on
  // kind, button and time alone.
  const auto at = [](Kind kind, std::uint8_t button, std::uint32_t time) {
    return PointerEvent{kind, button, 10, 20, time};
  };
  const auto shown = [](std::uint32_t time) { return PointerEvent{Kind::Shown, 0, 0, 0, time, 0}; };
  // Times near the wrap must be compared by their unsigned difference. A press at 100 is 296 + 100
  // = 396 ms after the view showed and is still too soon; one at 300 is 596 ms after and clicks. A
  // plain comparison would take both for older than the view.
  constexpr std::uint32_t kWrap = 4294967000u;  // 296 ms before the clock wraps
  struct Case {
    const char* what;
    std::vector<PointerEvent> before;  // handled before the view changes
    std::vector<PointerEvent> after;   // handled after
    std::vector<std::string> calls;
  };
  // The time of the press decides, not that of the release: pressed at 1499 and released at 1600
  // is 499 ms after the view showed, so it is dropped, while a press at 1500 counts. Wheel steps
  // wait for the view to show but not for the double-click time, so one at 1001 acts. Motion is
  // not held at all: the move at 990 still gives a hover.
  const std::vector<Case> cases = {
      {"made while the new view was built: clicks and wheel steps are dropped, the hover follows",
       {},
       {at(Kind::Press, 1, 900), at(Kind::Release, 1, 950), at(Kind::Press, 5, 960), at(Kind::Press, 8, 970),
        at(Kind::Release, 8, 980), at(Kind::Motion, 0, 990), shown(1000)},
       {"hover 10 20"}},
      {"read after the Shown event but made before it",
       {},
       {shown(1000), at(Kind::Press, 1, 990), at(Kind::Release, 1, 1001)},
       {}},
      {"the second click of a double click",
       {},
       {shown(1000), at(Kind::Press, 1, 1200), at(Kind::Release, 1, 1250)},
       {}},
      {"pressed just within the double-click time, released after it",
       {},
       {shown(1000), at(Kind::Press, 1, 1499), at(Kind::Release, 1, 1600)},
       {}},
      {"pressed at the double-click time",
       {},
       {shown(1000), at(Kind::Press, 1, 1500), at(Kind::Release, 1, 1550)},
       {"click 10 20"}},
      {"a back click too soon, then one after the double-click time",
       {},
       {shown(1000), at(Kind::Press, 8, 1100), at(Kind::Release, 8, 1150), at(Kind::Press, 8, 1600),
        at(Kind::Release, 8, 1650)},
       {"back 10 20"}},
      {"wheel steps count once the view shows", {}, {shown(1000), at(Kind::Press, 4, 1001)}, {"wheel 1 0"}},
      {"a release whose press was made on the old view",
       {at(Kind::Press, 1, 900)},
       {shown(1000), at(Kind::Release, 1, 1600)},
       {}},
      {"across the clock's wrap",
       {},
       {shown(kWrap), at(Kind::Press, 1, kWrap - 10), at(Kind::Release, 1, kWrap - 5), at(Kind::Press, 1, 100),
        at(Kind::Release, 1, 150), at(Kind::Press, 1, 300), at(Kind::Release, 1, 350)},
       {"click 10 20"}},
  };
  // A new logger and input for each case, so that no hold or open press is carried over.
  for (const Case& c : cases) {
    Logger logger;
    CPellamMouseInput input;
    input.RegistHandler(&logger, pellam_pointer::kClicks, pellam_pointer::kLeftClick, &Logger::Click);
    input.RegistHandler(&logger, pellam_pointer::kClicks, pellam_pointer::kBackClick, &Logger::Back);
    input.RegistHandler(&logger, pellam_pointer::kWithoutClick, pellam_pointer::kWheel, &Logger::Wheel);
    input.RegistHandler(&logger, pellam_pointer::kWithoutClick, pellam_pointer::kHover, &Logger::Hover);
    input.HandleEvents(c.before, 100, 50);
    // The mark must fall between the two batches. It makes the input forget a press from the first
    // one: pressed at 900 and released at 1600 gives no click, although the release is well past
    // the double-click time.
    input.MarkViewChange();
    input.HandleEvents(c.after, 100, 50);
    EXPECT_EQ(logger.log, c.calls) << c.what;
  }
}

// On a screen: the frame whose handler changed the view drops its later
// events, the frame after shows the view, and clicks count again once the
// double-click time has passed on the presenter's clock.
TEST(PellamMouseInput, AViewChangeHoldsClicksUntilTheDoubleClickTimeAfterItsFrame) {
  CPointerScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  // The mark is made from inside a handler, while the rest of the frame's events still wait. The
  // first wheel step is logged, then the click and the second step behind it are dropped.
  screen.onWheel = [&] { screen.mouse.MarkViewChange(); };
  const std::vector<PointerEvent> click = {{Kind::Press, 1, 10, 20}, {Kind::Release, 1, 10, 20}};
  EXPECT_EQ(screen.Frame(
                {{Kind::Press, 5, 1, 1}, {Kind::Press, 1, 10, 20}, {Kind::Release, 1, 10, 20}, {Kind::Press, 5, 1, 1}}),
            std::vector<std::string>{"wheel -1"});
  screen.onWheel = nullptr;
  EXPECT_TRUE(screen.Frame(click).empty()) << "at once";
  // 499 + 1 makes exactly 500 ms, the first moment that counts. The clicks dropped at 0 and 499 ms
  // do not start the wait again.
  screen.Presenter().AdvanceClock(499);
  EXPECT_TRUE(screen.Frame(click).empty()) << "within the double-click time";
  screen.Presenter().AdvanceClock(1);
  EXPECT_EQ(screen.Frame(click), std::vector<std::string>{"click 10 20 at 10 20"});
  EXPECT_EQ(screen.Frame(click), std::vector<std::string>{"click 10 20 at 10 20"}) << "and from then on";
}

// A wheel step that moves the list: the release of a press made before it
// clicks nothing, nor do clicks made before the frame that shows the move;
// the wheel steps themselves all count, and clicks count again at once
// after that frame (no double-click guard).
TEST(PellamMouseInput, AListMoveHoldsClicksMadeBeforeItsFrameButNotTheWheel) {
  CPointerScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  screen.onWheel = [&] { screen.mouse.MarkListMoved(); };
  // The first wheel step cancels the open press, so the release after it does nothing. The last
  // press and release both come after the move but before a frame has shown it, so they make no
  // click either. Both wheel steps are logged.
  EXPECT_EQ(screen.Frame({{Kind::Press, 1, 10, 20},
                          {Kind::Press, 5, 1, 1},
                          {Kind::Release, 1, 10, 20},
                          {Kind::Press, 5, 1, 1},
                          {Kind::Press, 1, 10, 20},
                          {Kind::Release, 1, 10, 20}}),
            (std::vector<std::string>{"wheel -1", "wheel -1"}));
  screen.onWheel = nullptr;
  const std::vector<PointerEvent> click = {{Kind::Press, 1, 10, 20}, {Kind::Release, 1, 12, 22}};
  // The clock is not advanced here, unlike after a view change: one frame is enough to end this
  // hold.
  EXPECT_EQ(screen.Frame(click), std::vector<std::string>{"click 12 22 at 12 22"});
  // The press point stays readable after the click, so a handler can tell where the button went
  // down, 10, 20, from where it came up, 12, 22.
  EXPECT_EQ(screen.mouse.GetPressPosition(), (tov::point{10, 20}));
}

// Presses and releases of the left button for what a press starts (a drag):
// a press inside the window after the click's own note of it, so that a
// list moved by its handler ends that click; every release, inside or not,
// stale or not, so that a drag always ends. Handlers see each event's time.
TEST(PellamMouseInput, LeftPressesAndReleasesReachTheirOwnHandlers) {
  struct Logger : tov::CControlBase {
    // Must be set before events are handled, since Note reads the event time through it.
    CPellamMouseInput* input = nullptr;
    bool moveOnPress = false;
    std::vector<std::string> log;
    bool Click(int x, int y) { return Note("click", x, y); }
    bool Press(int x, int y) {
      if (moveOnPress) input->MarkListMoved();
      return Note("press", x, y);
    }
    bool Release(int x, int y) { return Note("release", x, y); }
    bool Note(const char* what, int a, int b) {
      // The time is read during the call. A click is made while its release is handled, so both
      // carry the release's time, @7 in the first case.
      log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " @" +
                    std::to_string(input->GetEventTime()));
      return true;
    }
  };
  struct Case {
    const char* what;
    bool moveOnPress;
    bool viewChange;  // marked before the events
    std::vector<PointerEvent> events;
    std::vector<std::string> calls;
  };
  // The release handler runs before the click handler, so what a press started has ended by the
  // time the click acts. It gets the point as it came, even outside the window: 120 21 at a width
  // of 100.
  const std::vector<Case> cases = {
      {"a click: press, release, then the click",
       false,
       false,
       {{Kind::Press, 1, 10, 20, 5}, {Kind::Release, 1, 11, 21, 7}},
       {"press 10 20 @5", "release 11 21 @7", "click 11 21 @7"}},
      {"a press whose handler moves the list makes no click",
       true,
       false,
       {{Kind::Press, 1, 10, 20, 5}, {Kind::Release, 1, 11, 21, 7}},
       {"press 10 20 @5", "release 11 21 @7"}},
      {"outside the window: only the release",
       false,
       false,
       {{Kind::Press, 1, 100, 20, 5}, {Kind::Release, 1, 120, 21, 7}},
       {"release 120 21 @7"}},
      {"before a new view shows: no press, but the release",
       false,
       true,
       {{Kind::Press, 1, 10, 20, 5}, {Kind::Release, 1, 11, 21, 7}},
       {"release 11 21 @7"}},
      {"other buttons: none", false, false, {{Kind::Press, 3, 10, 20, 5}, {Kind::Release, 3, 10, 20, 7}}, {}},
  };
  for (const Case& c : cases) {
    Logger logger;
    CPellamMouseInput input;
    logger.input = &input;
    logger.moveOnPress = c.moveOnPress;
    input.RegistHandler(&logger, pellam_pointer::kClicks, pellam_pointer::kLeftClick, &Logger::Click);
    input.RegistHandler(&logger, pellam_pointer::kWithoutClick, pellam_pointer::kLeftPress, &Logger::Press);
    input.RegistHandler(&logger, pellam_pointer::kWithoutClick, pellam_pointer::kLeftRelease, &Logger::Release);
    // No Shown event follows in the batch, so the hold lasts through all of its events.
    if (c.viewChange) input.MarkViewChange();
    input.HandleEvents(c.events, 100, 50);
    EXPECT_EQ(logger.log, c.calls) << c.what;
  }
}

TEST(PellamMouseInput, OnlyInputsInTheScreensTreeGetEvents) {
  CPointerScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  const std::vector<PointerEvent> move = {{Kind::Motion, 0, 2, 2}};
  // One move gives one hover, so the size of the result tells whether the input was fed.
  ASSERT_EQ(screen.Frame(move).size(), 1u);

  // The input itself isn't told, so the screen has to go by its tree when it hands out a frame's
  // events.
  screen.RemoveControl(&screen.mouse);  // out of the tree without being told
  EXPECT_TRUE(screen.Frame(move).empty());
  screen.RegistControl(&screen.mouse);
  EXPECT_EQ(screen.Frame(move).size(), 1u);
  screen.UnregistControl(&screen.mouse);
  EXPECT_TRUE(screen.Frame(move).empty());
  EXPECT_EQ(screen.mouse.GetScreen(), nullptr);

  {
    // One registered deeper down, then destroyed, leaves the screen's list.
    tov::CVisualControlBase group;
    screen.RegistControl(&group);
    // Declared after the group, so it is destroyed first, while its parent and the screen still
    // exist.
    CPellamMouseInput deep;
    int hovers = 0;
    // A local struct can't use the local variables of the function around it, so the count is
    // reached through a pointer.
    struct Counter : tov::CControlBase {
      int* count = nullptr;
      bool Count(int, int) {
        ++*count;
        return true;
      }
    } counter;
    counter.count = &hovers;
    group.RegistControl(&deep);
    deep.RegistHandler(&counter, pellam_pointer::kWithoutClick, pellam_pointer::kHover, &Counter::Count);
    // The input finds the screen through the group, which was registered first.
    EXPECT_EQ(deep.GetScreen(), &screen);
    screen.Frame(move);
    EXPECT_EQ(hovers, 1);
  }
  screen.Frame(move);  // would reach the destroyed input if it were still listed
}

}  // namespace
}  // namespace tavrel::test
