/*
 * Checks that a list of pointer inputs may be changed by the inputs it is calling. The first two
 * tests drive PointerInputs directly with inputs that write their names to a shared log, so the
 * log's order shows who was called. The last one repeats the idea through a screen's frame, with
 * mouse inputs whose hover handlers write the log. Expectations compare the whole log, so a
 * skipped input and one called twice both fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screen/PellamMouseInput.h"
#include "screen/PointerInputs.h"
#include "tests/screen/ScreenProbes.h"

namespace tavrel::test {
namespace {

using kbt::PointerEvent;
using kbt::PointerInput;
using kbt::PointerInputs;

// An input that logs its name when called and then runs `onEvents`.
struct NamedInput : PointerInput {
  NamedInput(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
  // The name is logged before onEvents runs, so an input that removes itself still shows up in
  // that frame's log.
  void HandleEvents(std::span<const PointerEvent>, int, int) override {
    log.push_back(name);
    if (onEvents) onEvents();
  }
  void OnInputsGone() override { log.push_back(name + " gone"); }
  std::string name;
  std::vector<std::string>& log;
  std::function<void()> onEvents;
};

const std::vector<PointerEvent> kMove = {{PointerEvent::Kind::Motion, 0, 2, 2}};

// Each case dispatches twice: in the first frame b makes its change in the middle of the walk, and
// the second shows the list that the change left behind.
TEST(PointerInputs, HandlersThatChangeTheListDuringDispatchSkipNoOtherInput) {
  struct Case {
    const char* what;
    // What b does, given a, b, c, d (d is not in the list at first).
    std::function<void(PointerInputs&, NamedInput&, NamedInput&, NamedInput&, NamedInput&)> change;
    std::vector<std::string> first;
    std::vector<std::string> next;
  };
  // By the time b runs, a has been called, so removing a leaves the first log at a, b, c and
  // shortens only the next one. Removing c, which is still to come, must keep it out of the first
  // log too.
  const std::vector<Case> cases = {
      {"b removes the earlier a",
       [](PointerInputs& l, NamedInput& a, NamedInput&, NamedInput&, NamedInput&) { l.Remove(&a); },
       {"a", "b", "c"},
       {"b", "c"}},
      {"b removes itself",
       [](PointerInputs& l, NamedInput&, NamedInput& b, NamedInput&, NamedInput&) { l.Remove(&b); },
       {"a", "b", "c"},
       {"a", "c"}},
      {"b removes the later c",
       [](PointerInputs& l, NamedInput&, NamedInput&, NamedInput& c, NamedInput&) { l.Remove(&c); },
       {"a", "b"},
       {"a", "b"}},
      {"b removes a and adds d",
       [](PointerInputs& l, NamedInput& a, NamedInput&, NamedInput&, NamedInput& d) {
         // One removal and one addition leave the length at three, so the change cannot be noticed
         // by comparing lengths. The added d is expected within the same dispatch.
         l.Remove(&a);
         l.Add(&d);
       },
       {"a", "b", "c", "d"},
       {"b", "c", "d"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    NamedInput a("a", log), b("b", log), cc("c", log), d("d", log);
    PointerInputs list;
    for (NamedInput* in : {&a, &b, &cc}) list.Add(in);
    bool changed = false;
    // b is called again in the second dispatch unless it removed itself; the flag keeps the change
    // to the first.
    b.onEvents = [&] {
      if (changed) return;
      changed = true;
      c.change(list, a, b, cc, d);
    };
    const std::atomic<bool> stop{false};
    list.Dispatch(kMove, 100, 50, stop);
    EXPECT_EQ(log, c.first) << c.what;
    log.clear();
    list.Dispatch(kMove, 100, 50, stop);
    EXPECT_EQ(log, c.next) << c.what << ", next frame";
    for (NamedInput* in : {&a, &b, &cc, &d}) list.Remove(in);  // no "gone" calls below
  }
}

TEST(PointerInputs, AStopEndsTheDispatchAndTheListsEndIsToldToWhoIsStillIn) {
  std::vector<std::string> log;
  NamedInput a("a", log), b("b", log);
  std::atomic<bool> stop{false};
  {
    // The inner block ends the list's life while the inputs and the log still exist, so the calls
    // made at its end can be checked.
    PointerInputs list;
    list.Add(&a);
    list.Add(&a);  // once only
    list.Add(&b);
    // The flag is raised while a is being handled, so b, next in line, must not be called.
    a.onEvents = [&] { stop = true; };
    list.Dispatch(kMove, 100, 50, stop);
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    list.Remove(&b);
    log.clear();
  }
  // b left before the end and is not told; a was added twice but is told once.
  EXPECT_EQ(log, std::vector<std::string>{"a gone"});
}

// On a screen: a hover handler of the second of three mouse inputs
// unregisters the first and destroys the third's neighbour; the rest still
// get the frame, and the destroyed one is not reached.
TEST(PointerInputs, MouseInputsRemovedByAHandlerOnAScreenSkipNoOther) {
  struct Counter : tov::CControlBase {
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> then;
    bool Hover(int, int) {
      log->push_back(name);
      if (then) then();
      return true;
    }
  };
  CProbeScreen screen;
  ASSERT_TRUE(screen.InitOffscreen(100, 50));
  std::vector<std::string> log;
  CPellamMouseInput first, second, fourth;
  // Held by pointer so that the handler below can destroy it in the middle of a frame, while it is
  // still registered.
  auto third = std::make_unique<CPellamMouseInput>();
  Counter counters[4];
  CPellamMouseInput* inputs[4] = {&first, &second, third.get(), &fourth};
  for (int i = 0; i < 4; ++i) {
    counters[i].log = &log;
    counters[i].name = std::to_string(i + 1);
    screen.RegistControl(inputs[i]);
    inputs[i]->RegistHandler(&counters[i], 9, 0, &Counter::Hover);
  }
  counters[1].then = [&] {
    screen.UnregistControl(&first);
    third.reset();
    counters[1].then = nullptr;
  };
  const auto frame = [&] {
    for (const PointerEvent& e : kMove) screen.m_graphicsManager.QueuePointerEvent(e);
    log.clear();
    screen.RunFrame();
    return log;
  };
  // Input 1 ran before the handler of 2 removed it, and 3 was destroyed before its turn.
  EXPECT_EQ(frame(), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(frame(), (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(first.GetScreen(), nullptr);
}

}  // namespace
}  // namespace tavrel::test
