/*
 * Tests the control tree: attributes, registration, removal, parent links and the frame walk.
 * Registering a child enters it in the parent's registry, copies inherited attributes down and
 * sets the links back up, so the tests build small trees, change them and check both ends. Frame
 * walks are made visible by CProbe, which appends lines such as "frame a" to a log shared by the
 * probes of a test, and whole logs are compared. Children are visited by address, which is why
 * several tests keep them in a std::array, where index order is address order.
 */
#include "Probes.h"

#include "controls/Attributes.h"
#include "controls/ControlBase.h"
#include "controls/VisualControlBase.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

using tavrel::test::CProbe;
using tavrel::test::Log;
using tov::AttrKey;
using tov::AttrValue;
using tov::CControlBase;
using Attrs = std::vector<std::pair<AttrKey, AttrValue>>;

// Keeps the order in which the container yields its entries, so a comparison checks the order as
// well as the contents; the expected lists run by ascending key.
Attrs AttributesOf(const CControlBase& control) {
  Attrs out;
  for (const auto& entry : control.GetAttributes()) out.emplace_back(entry.key, entry.value);
  return out;
}

// Gives the number a registered child holds under ATTR_PARENT, which is its parent's address.
AttrValue Address(const CControlBase& control) { return reinterpret_cast<AttrValue>(&control); }

std::vector<const CControlBase*> ChildrenOf(CControlBase& parent) {
  std::vector<const CControlBase*> out;
  parent.ForEachChild([&](CControlBase* child) {
    out.push_back(child);
    return true;
  });
  return out;
}

TEST(ControlBase, NewControlHoldsTheThreeBaseAttributesAndIsDetached) {
  CControlBase plain;
  tov::CVisualControlBase visual;
  EXPECT_EQ(AttributesOf(plain), (Attrs{{0x00000000, 0}, {0x80000000, 0}, {0x80008008, 0}}));
  EXPECT_EQ(AttributesOf(visual), (Attrs{{0x00000000, 0}, {0x80000000, 0}, {0x80008008, 16}}));
  for (const CControlBase* control :
       {static_cast<const CControlBase*>(&plain), static_cast<const CControlBase*>(&visual)}) {
    EXPECT_EQ(control->GetParentControl(), nullptr);
    EXPECT_EQ(control->GetParentLink(), nullptr);
    EXPECT_EQ(control->GetChildCount(), 0u);
    // A missing key reads as 0, the same as a key stored with the value 0. Contains is needed to
    // tell the two apart.
    EXPECT_EQ(control->GetAttribute(0x12345678), 0u);
  }
  EXPECT_FALSE(plain.IsVisualControl());
  EXPECT_TRUE(visual.IsVisualControl());
  EXPECT_EQ(CControlBase(5).GetKind(), 5u);
}

TEST(ControlBase, RegistrationCopiesOnlyInheritedKeysAndSetsTheParent) {
  CControlBase parent;
  parent.SetAttribute(tov::ATTR_SCREEN, 0x1111);
  // The two keys around the top bit mark the border: 0x7FFFFFFF is copied to the child, while
  // 0x80000001 is not. ATTR_KIND lies above the border too, so the child keeps its kind of 0 under
  // a parent of kind 16.
  parent.SetAttribute(0x7FFFFFFF, 7);
  parent.SetAttribute(tov::ATTR_KIND, 16);
  parent.SetAttribute(0x80000001, 9);
  CControlBase child;
  child.SetAttribute(0x30000000, 3);  // own entry the parent lacks: stays

  parent.RegistControl(&child);

  // The whole list is compared, so a key copied by mistake would fail as surely as a missing one.
  EXPECT_EQ(AttributesOf(child), (Attrs{{0x00000000, 0},
                                        {0x30000000, 3},
                                        {tov::ATTR_SCREEN, 0x1111},
                                        {0x7FFFFFFF, 7},
                                        {0x80000000, 0},
                                        {tov::ATTR_KIND, 0},
                                        {tov::ATTR_PARENT, Address(parent)}}));
  EXPECT_EQ(child.GetParentControl(), &parent);
  EXPECT_EQ(child.GetParentLink(), &parent);
  EXPECT_TRUE(parent.HasChild(&child));
}

// The window handle arrives after some children are registered: SetAttribute
// reaches those (both keys), a later child inherits only the shared one.
TEST(ControlBase, WindowHandleReachesEarlierChildrenButOnlyTheSharedKeyIsInherited) {
  CControlBase screen;
  CControlBase early, grandchild, late;
  screen.RegistControl(&early);
  early.RegistControl(&grandchild);

  // Set while early and grandchild are already in the tree, so both receive the value through the
  // spread down the subtree and not through registration.
  screen.SetAttribute(tov::ATTR_HWND, 0xABC);
  screen.SetAttribute(tov::ATTR_HWND_SHARED, 0xABC);
  screen.RegistControl(&late);

  for (const CControlBase* c : {&screen, &early, &grandchild}) {
    EXPECT_EQ(c->GetAttribute(tov::ATTR_HWND), 0xABCu);
    EXPECT_EQ(c->GetAttribute(tov::ATTR_HWND_SHARED), 0xABCu);
  }
  EXPECT_EQ(late.GetAttribute(tov::ATTR_HWND_SHARED), 0xABCu);
  // Reading the attribute would give 0 whether or not the key had been copied, hence the question
  // to the container.
  EXPECT_FALSE(late.GetAttributes().Contains(tov::ATTR_HWND));
}

TEST(ControlBase, RegisteringTwiceKeepsOneEntryAndCallsOnRegistTwice) {
  CControlBase parent;
  CProbe child;
  parent.RegistControl(&child);
  parent.RegistControl(&child);
  // The registry holds a control once however often it is registered, but the hook runs each time,
  // so work done in OnRegist must stand being repeated.
  EXPECT_EQ(parent.GetChildCount(), 1u);
  EXPECT_EQ(child.regists, 2);
}

TEST(ControlBase, EveryRegistrationEntryRegisters) {
  using Entry = void (CControlBase::*)(CControlBase*);
  // The entry points share one signature, so a single loop over member pointers covers them. Each
  // pass uses fresh controls, which lets the hook count be compared with exactly 1.
  for (Entry entry : {&CControlBase::RegistControl1, &CControlBase::RegistControl, &CControlBase::RegistControl3,
                      &CControlBase::RegistControl4, &CControlBase::RegistControl5, &CControlBase::RegistControl6,
                      &CControlBase::RegistControl7, &CControlBase::RegistControl8}) {
    CControlBase parent;
    CProbe child;
    (parent.*entry)(&child);
    EXPECT_TRUE(parent.HasChild(&child));
    EXPECT_EQ(child.regists, 1);
  }
}

TEST(ControlBase, UnregistDetachesButKeepsCopiedAttributes) {
  using Entry = bool (CControlBase::*)(CControlBase*);
  for (Entry entry :
       {&CControlBase::UnregistControl, &CControlBase::UnregistControl2, &CControlBase::UnregistControl3,
        &CControlBase::UnregistControl4, &CControlBase::UnregistControl5, &CControlBase::UnregistControl6}) {
    CControlBase parent, stranger;
    parent.SetAttribute(tov::ATTR_SCREEN, 42);
    CControlBase child;
    parent.RegistControl(&child);

    // A control that was not registered here is refused without disturbing the real child, which
    // the next call still finds.
    EXPECT_FALSE((parent.*entry)(&stranger));
    EXPECT_TRUE((parent.*entry)(&child));
    EXPECT_FALSE(parent.HasChild(&child));
    EXPECT_EQ(child.GetParentControl(), nullptr);
    EXPECT_EQ(child.GetParentLink(), nullptr);
    // Values copied at registration belong to the child from then on. Detaching clears the links
    // but does not take back what was inherited.
    EXPECT_EQ(child.GetAttribute(tov::ATTR_SCREEN), 42u);
    EXPECT_FALSE((parent.*entry)(&child));
  }
}

TEST(ControlBase, RemoveLeavesTheParentLinkAndRemoveFromParentDoesNothingTwice) {
  CControlBase parent;
  CControlBase a, b;
  parent.RegistControl(&a);
  parent.RegistControl(&b);

  // RemoveControl differs from UnregistControl: the child leaves the registry, but its parent link
  // and parent attribute go on naming the old parent. A parent link is therefore no proof that the
  // control is still registered; HasChild is.
  EXPECT_TRUE(parent.RemoveControl(&a));
  EXPECT_FALSE(parent.RemoveControl(&a));
  EXPECT_EQ(a.GetParentControl(), &parent);
  EXPECT_EQ(a.GetParentLink(), &parent);

  b.RemoveFromParent3();
  EXPECT_EQ(parent.GetChildCount(), 0u);
  EXPECT_EQ(b.GetParentControl(), &parent);
  b.RemoveFromParent();               // already out: nothing to do
  CControlBase().RemoveFromParent();  // no parent at all

  parent.RegistControl(&a);  // removed controls may come back
  EXPECT_TRUE(parent.HasChild(&a));
}

TEST(ControlBase, DestroyedChildLeavesItsParentsRegistryAndWalks) {
  Log log;
  CProbe parent("p", &log);
  CProbe kept("kept", &log);
  parent.RegistControl(&kept);
  {
    // Destroyed at the end of the block while still registered, so its destructor has to take it
    // out of the parent.
    CProbe gone("gone", &log);
    parent.RegistControl(&gone);
    EXPECT_EQ(parent.GetChildCount(), 2u);
  }
  EXPECT_EQ(parent.GetChildCount(), 1u);
  // Drops the "regist" lines, so the comparison sees just the walk.
  log.clear();
  parent.DoFrame();
  EXPECT_EQ(log, (Log{"frame p", "frame kept"}));
}

TEST(ControlBase, DestroyedParentCutsTheLinksOfChildrenStillRegistered) {
  // Declared outside the block so that it outlives its parent, the reverse of the usual order.
  CControlBase child;
  {
    CControlBase parent;
    parent.RegistControl(&child);
  }
  EXPECT_EQ(child.GetParentLink(), nullptr);
  EXPECT_EQ(child.GetParentControl(), nullptr);
  // The registrar is cleared along with the links. Anything left here would point at a destroyed
  // parent.
  EXPECT_EQ(child.GetRegistrar(), nullptr);
  child.RemoveFromParent();  // must not reach the destroyed parent
}

TEST(ControlBase, RegisteringUnderAnotherParentLeavesTheFirstRegistry) {
  CControlBase first, second;
  {
    // Destroyed while registered under the second parent, after having left the first; neither
    // registry may keep its address.
    CControlBase child;
    first.RegistControl(&child);
    second.RegistControl(&child);
    EXPECT_FALSE(first.HasChild(&child));
    EXPECT_TRUE(second.HasChild(&child));
    EXPECT_EQ(child.GetParentControl(), &second);
  }
  EXPECT_EQ(first.GetChildCount(), 0u);
  EXPECT_EQ(second.GetChildCount(), 0u);
  // A leftover entry would make this walk call into the destroyed child.
  first.DoFrame();
}

TEST(ControlBase, RegistrationThatWouldCloseALoopIsIgnored) {
  CProbe root, mid, leaf;
  root.RegistControl(&mid);
  mid.RegistControl(&leaf);

  // The root is already an ancestor of the leaf, so accepting it would make the tree a ring. The
  // next line is the shortest ring, a control under itself.
  leaf.RegistControl(&root);
  leaf.RegistControl(&leaf);
  mid.RegistControl(nullptr);

  EXPECT_EQ(leaf.GetChildCount(), 0u);
  EXPECT_EQ(mid.GetChildCount(), 1u);
  // A refused registration does not run the hook either.
  EXPECT_EQ(root.regists, 0);
  // The walk descends by recursion and could not end in a ring.
  EXPECT_TRUE(root.DoFrame());
}

TEST(ControlBase, CopyStartsDetachedWithTheSourcesAttributes) {
  CControlBase parent, grandchild;
  parent.SetAttribute(tov::ATTR_SCREEN, 5);
  CControlBase source(16);
  source.m_typeName = "tag";
  source.m_name = "name";
  parent.RegistControl(&source);
  source.RegistControl(&grandchild);

  // Copied while the source has both a parent and a child, so an inherited link or a shared
  // registry would show in the checks below.
  const CControlBase copy(source);

  EXPECT_EQ(copy.GetKind(), 16u);
  EXPECT_EQ(copy.m_typeName, "tag");
  EXPECT_EQ(copy.m_name, "name");
  // The source got this value from its parent at registration; it comes along although the parent
  // link does not.
  EXPECT_EQ(copy.GetAttribute(tov::ATTR_SCREEN), 5u);
  EXPECT_EQ(copy.GetParentControl(), nullptr);
  EXPECT_EQ(copy.GetParentLink(), nullptr);
  EXPECT_EQ(copy.GetChildCount(), 0u);
  EXPECT_EQ(parent.GetChildCount(), 1u);
}

// Children a < b < c by address (array elements); b has a child g.
TEST(ControlBase, FrameWalkStopsAtTheFirstChildThatAnswersFalse) {
  struct Case {
    const char* falseAt;
    bool rootResult;
    Log expected;
  };
  // DoFrame returns the control's own OnFrame answer, not that of its children. With "g" false, b
  // still answers true and c is visited; with "b" false, g is skipped as well as c. The root's
  // result is false only when "p" itself refuses.
  const Case cases[] = {
      {"", true, {"frame p", "frame a", "frame b", "frame g", "frame c"}},
      {"p", false, {"frame p"}},
      {"a", true, {"frame p", "frame a"}},
      {"b", true, {"frame p", "frame a", "frame b"}},
      {"g", true, {"frame p", "frame a", "frame b", "frame g", "frame c"}},
      {"c", true, {"frame p", "frame a", "frame b", "frame g", "frame c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("false at ") + c.falseAt);
    Log log;
    CProbe parent("p", &log);
    std::array<CProbe, 3> kids;
    CProbe g("g", &log);
    const char* ids[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < kids.size(); ++i) {
      kids[i].id = ids[i];
      kids[i].log = &log;
    }
    parent.RegistControl(&kids[2]);  // registration order does not matter
    parent.RegistControl(&kids[0]);
    parent.RegistControl(&kids[1]);
    kids[1].RegistControl(&g);
    // The empty string in the first case matches no id, so there every probe answers true.
    for (CProbe* p : {&parent, &kids[0], &kids[1], &kids[2], &g}) p->frameAnswer = p->id != c.falseAt;
    // Registering the four probes logged "regist" lines that do not belong to the walk.
    log.clear();

    EXPECT_EQ(parent.DoFrame(), c.rootResult);
    EXPECT_EQ(log, c.expected);
    // Holds even in the "g" case, where b's only child answers false: a refusal ends the walk over
    // siblings but is not reported upwards.
    EXPECT_TRUE(kids[1].DoFrameChildren());
  }
}

// A hook may change the registry that is being walked: the walk goes on with the
// next child above the one it visited last.
TEST(ControlBase, FrameWalkSurvivesHooksThatChangeTheRegistry) {
  struct Case {
    const char* name;
    std::function<void(CControlBase& parent, std::array<CProbe, 5>& kids)> hookOfB;
    Log expected;
  };
  // The hook runs inside b's frame, after a was visited. In the last case a is taken out and put
  // back below b, so it is not visited a second time; c is gone, and the walk goes straight on to
  // d.
  const Case cases[] = {
      {"removes itself",
       [](CControlBase& p, auto& k) { p.RemoveControl(&k[1]); },
       {"frame a", "frame b", "frame c", "frame d"}},
      {"unregisters the next",
       [](CControlBase& p, auto& k) { p.UnregistControl(&k[2]); },
       {"frame a", "frame b", "frame d"}},
      {"removes all",
       [](CControlBase& p, auto& k) {
         for (auto& kid : k) p.RemoveControl(&kid);
       },
       {"frame a", "frame b"}},
      {"registers one above",
       [](CControlBase& p, auto& k) { p.RegistControl(&k[4]); },
       {"frame a", "frame b", "regist e", "frame c", "frame d", "frame e"}},
      {"registers one below and removes the rest",
       [](CControlBase& p, auto& k) {
         p.RemoveControl(&k[0]);
         p.RemoveControl(&k[2]);
         p.RegistControl(&k[0]);
       },
       {"frame a", "frame b", "regist a", "frame d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    CControlBase parent;
    std::array<CProbe, 5> kids;
    const char* ids[] = {"a", "b", "c", "d", "e"};
    for (std::size_t i = 0; i < kids.size(); ++i) {
      kids[i].id = ids[i];
      kids[i].log = &log;
    }
    // The fifth probe, e, stays outside for now, so that a hook can add it while the walk is
    // running.
    for (std::size_t i = 0; i < 4; ++i) parent.RegistControl(&kids[i]);
    kids[1].onFrame = [&] {
      // Makes the change happen once. CProbe calls a copy of the hook, so clearing onFrame here
      // does not destroy the function that is running.
      kids[1].onFrame = nullptr;
      c.hookOfB(parent, kids);
    };
    log.clear();

    parent.DoFrameChildren();
    EXPECT_EQ(log, c.expected);
  }
}

// As when a click handler empties a list while the frame walk runs: the walk must
// not visit, or even touch, the destroyed siblings.
TEST(ControlBase, FrameWalkSurvivesAHookThatDestroysSiblings) {
  Log log;
  CControlBase parent;
  std::vector<std::unique_ptr<CProbe>> kids;
  for (int i = 0; i < 50; ++i) {
    kids.push_back(std::make_unique<CProbe>(std::to_string(i), &log));
    parent.RegistControl(kids.back().get());
  }
  // Separate heap allocations have no fixed address order, so the visiting order is asked from the
  // parent instead of taken from the vector.
  std::vector<CControlBase*> order;
  parent.ForEachChild([&](CControlBase* child) {
    order.push_back(child);
    return true;
  });
  // The cast holds because every child registered above is a CProbe. Index 10 leaves ten siblings
  // already visited and 39 still to come.
  CProbe* runner = static_cast<CProbe*>(order[10]);
  runner->onFrame = [&] {
    runner->onFrame = nullptr;
    for (auto& kid : kids) {
      // Each reset destroys a registered child in the middle of the walk, including the one that
      // would have been next.
      if (kid.get() != runner) kid.reset();
    }
  };
  log.clear();
  parent.DoFrameChildren();
  // Ten frames before the runner plus its own make 11; a visit to a destroyed sibling would add to
  // that or crash.
  EXPECT_EQ(log.size(), 11u);
  EXPECT_EQ(parent.GetChildCount(), 1u);
  log.clear();
  parent.DoFrameChildren();
  EXPECT_EQ(log, (Log{"frame " + runner->id}));
}

TEST(ControlBase, SetAttributeReachesTheWholeSubtreeInAddressOrder) {
  CControlBase root;
  std::array<CControlBase, 3> kids;
  for (auto& k : kids) root.RegistControl(&k);
  CControlBase grandchild;
  kids[1].RegistControl(&grandchild);

  root.SetAttribute(0x90000000, 77);  // a local key still spreads to children present now

  for (const CControlBase* c : {&root, &kids[0], &kids[1], &kids[2], &grandchild})
    EXPECT_EQ(c->GetAttribute(0x90000000), 77u);
  // Confirms that the registry yields the array elements by address.
  EXPECT_EQ(ChildrenOf(root), (std::vector<const CControlBase*>{&kids[0], &kids[1], &kids[2]}));
}

}  // namespace
