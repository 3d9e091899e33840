/*
 * Checks how pointer events queued on the graphics manager become handler calls when a frame runs,
 * and which inputs receive them. CPointerScreen has one mouse input and logs each call as text;
 * Frame queues events, runs one frame and returns its log for comparison. The input remembers a
 * press between frames, so the cases of the first test share one screen and depend on their order.
 * The second test moves inputs in and out of the screen's tree and checks that delivery follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/OffscreenPresenter.h"
#include "gfx/PellamMouseInput.h"
#include "tests/gfx/ScreenProbes.h"

namespace kbt::test {
namespace {

using Kind = PointerEvent::Kind;

// A screen of 100 by 50 whose mouse input logs what its three handlers get.
class CPointerScreen : public CProbeScreen {
 public:
  CPointerScreen() {
    onInit = [this] {
      RegistControl(&mouse);
      mouse.RegistHandler(this, 2, 17, &CPointerScreen::OnClick);
      mouse.RegistHandler(this, 9, 0, &CPointerScreen::OnHover);
      mouse.RegistHandler(this, 9, 19, &CPointerScreen::OnWheel);
      return true;
    };
  }
  bool OnClick(int x, int y) {
    // Logged beside the arguments because both must give the release point while the handler runs,
    // even when later events of the same frame move the pointer on.
    const tov::point at = mouse.GetPosition();
    log.push_back("click " + std::to_string(x) + " " + std::to_string(y) + " at " + std::to_string(at.x) + " " +
                  std::to_string(at.y));
    return true;
  }
  bool OnHover(int, int) {
    const tov::point at = mouse.GetPosition();
    log.push_back("hover " + std::to_string(at.x) + " " + std::to_string(at.y));
    return true;
  }
  bool OnWheel(int delta, int) {
    log.push_back("wheel " + std::to_string(delta));
    return true;
  }

  // The log is cleared before the frame runs, so the result holds this frame's calls only.
  std::vector<std::string> Frame(const std::vector<PointerEvent>& events) {
    for (const PointerEvent& e : events) m_graphicsManager.QueuePointerEvent(e);
    log.clear();
    RunFrame();
    return log;
  }

  CPellamMouseInput mouse;
  std::vector<std::string> log;
};

TEST(PellamMouseInput, TurnsAFramesEventsIntoHandlerCalls) {
  CPointerScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  // Before any event the position lies outside the screen, so it cannot be taken for a real 0, 0.
  EXPECT_EQ(screen.mouse.GetPosition(), (tov::point{-1, -1}));

  struct Case {
    const char* what;
    std::vector<PointerEvent> events;
    std::vector<std::string> calls;
  };
  // The order matters. The release at x 100 is one past the last column, 99, and must also end the
  // press: the next case sends a lone release and expects no click. In the wheel case each press
  // of 4 or 5 is a step and the release adds none, so three presses give three calls.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"moves coalesce into one hover at the latest point",
       {{Kind::Motion, 0, 1, 1}, {Kind::Motion, 0, 5, 6}, {Kind::Motion, 0, 7, 8}},
       {"hover 7 8"}},
      {"a click between two frames is not lost",
       {{Kind::Press, 1, 10, 20}, {Kind::Release, 1, 11, 21}},
       {"click 11 21 at 11 21"}},
      {"clicks keep their order, the hover comes last",
       {{Kind::Motion, 0, 3, 3}, {Kind::Press, 1, 3, 3}, {Kind::Release, 1, 3, 3}, {Kind::Press, 1, 9, 9},
        {Kind::Release, 1, 9, 9}, {Kind::Motion, 0, 4, 4}},
       {"click 3 3 at 3 3", "click 9 9 at 9 9", "hover 4 4"}},
      {"released outside the window: no click", {{Kind::Press, 1, 10, 10}, {Kind::Release, 1, 100, 10}}, {}},
      {"a release without its press is no click", {{Kind::Release, 1, 10, 10}}, {}},
      {"other buttons do not click", {{Kind::Press, 3, 10, 10}, {Kind::Release, 3, 10, 10}}, {}},
      {"each wheel step, up positive",
       {{Kind::Press, 4, 1, 1}, {Kind::Release, 4, 1, 1}, {Kind::Press, 4, 1, 1}, {Kind::Press, 5, 1, 1}},
       {"wheel 1", "wheel 1", "wheel -1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(screen.Frame(c.events), c.calls) << c.what;

  // A press in one frame and its release in the next make a click too.
  EXPECT_TRUE(screen.Frame({{Kind::Press, 1, 30, 40}}).empty());
  EXPECT_EQ(screen.Frame({{Kind::Release, 1, 31, 41}}), std::vector<std::string>{"click 31 41 at 31 41"});
}

TEST(PellamMouseInput, OnlyInputsInTheScreensTreeGetEvents) {
  CPointerScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  const std::vector<PointerEvent> move = {{Kind::Motion, 0, 2, 2}};
  ASSERT_EQ(screen.Frame(move).size(), 1u);

  screen.RemoveControl(&screen.mouse);  // out of the tree without being told
  EXPECT_TRUE(screen.Frame(move).empty());
  // Registering again must bring back exactly one hover; an entry left over from before the
  // removal would make it two.
  screen.RegistControl(&screen.mouse);
  EXPECT_EQ(screen.Frame(move).size(), 1u);
  screen.UnregistControl(&screen.mouse);
  EXPECT_TRUE(screen.Frame(move).empty());
  EXPECT_EQ(screen.mouse.GetScreen(), nullptr);

  {
    // One registered deeper down, then destroyed, leaves the screen's list.
    tov::CVisualControlBase group;
    // The group joins the screen first, so deep finds its screen through the group. Nothing is
    // unregistered by hand: at the end of the block counter, deep and group are destroyed in that
    // order, still linked, and the frame after it checks that the screen no longer reaches them.
    screen.RegistControl(&group);
    CPellamMouseInput deep;
    int hovers = 0;
    struct Counter : tov::CControlBase {
      int* count = nullptr;
      bool Count(int, int) {
        ++*count;
        return true;
      }
    } counter;
    counter.count = &hovers;
    group.RegistControl(&deep);
    deep.RegistHandler(&counter, 9, 0, &Counter::Count);
    EXPECT_EQ(deep.GetScreen(), &screen);
    screen.Frame(move);
    EXPECT_EQ(hovers, 1);
  }
  screen.Frame(move);  // would reach the destroyed input if it were still listed
}

}  // namespace
}  // namespace kbt::test
