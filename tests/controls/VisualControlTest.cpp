/*
 * Tests visual controls: rectangles, absolute positions, hit testing, drawing, colours, flags and
 * dragging. A rectangle is stored relative to the parent; absolute positions add up the chain of
 * visual parents, while hit tests and draw walks go down through visual children, so many tests
 * build a small tree and query it. Variants with the same shape run as tables of cases. The drag
 * tests send press, move and release in that order, because the press records the anchor and the
 * start rectangle that later moves are measured from.
 */
#include "Probes.h"

#include "controls/AbsPosScope.h"
#include "controls/Attributes.h"
#include "controls/ControlBase.h"
#include "controls/RectControl.h"
#include "controls/VisualControlBase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using tavrel::test::CVisualProbe;
using tavrel::test::Log;
using tov::CControlBase;
using tov::CVisualControlBase;
using tov::point;
using tov::rect;

TEST(RectControl, PositionOperations) {
  CVisualControlBase c;
  c.SetRect(0, 0, 400, 15);
  // Moves the rectangle without resizing it: the right edge becomes 22 + 400 = 422 and the bottom
  // 17 + 15 = 32.
  c.SetPos(22, 17);
  EXPECT_EQ(c.GetRect(), (rect{22, 17, 422, 32}));
  EXPECT_EQ(c.GetX(), 22);
  EXPECT_EQ(c.GetY(), 17);
  EXPECT_EQ(c.GetWidth(), 400);
  EXPECT_EQ(c.GetHeight(), 15);

  CVisualControlBase fresh;
  fresh.Move(0, -51);
  EXPECT_EQ(fresh.GetRect(), (rect{0, -51, 0, -51}));
  EXPECT_EQ(fresh.GetPos(), (tov::fpoint{0.0f, -51.0f}));

  fresh.SetRect(rect{5, 6, 1, 2});  // stored as given
  EXPECT_EQ(*fresh.GetRectPtr(), (rect{5, 6, 1, 2}));
  // The corners are not sorted, so a reversed rectangle has a negative width: 1 - 5 = -4. Callers
  // cannot count on a positive size.
  EXPECT_EQ(fresh.GetWidth(), -4);

  fresh.SetUserValue3(9);
  EXPECT_EQ(fresh.GetUserValue(), 9u);
  EXPECT_EQ(fresh.GetUserValue2(), 9u);

  // Extreme coordinates wrap instead of overflowing.
  constexpr int kMax = std::numeric_limits<int>::max();
  fresh.SetRect(kMax - 1, 0, kMax, 0);
  // Left goes from max - 1 by 2 to min, right from max by 2 to min + 1, so the width of 1 survives
  // the wrap.
  fresh.Move(2, 0);
  EXPECT_EQ(fresh.GetRect(), (rect{std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::min() + 1, 0}));
}

TEST(RectControl, AbsolutePositionAddsParentsUpToTheFirstNonVisualOne) {
  CVisualControlBase root, entry, icon;
  entry.SetPos(22, 34);
  icon.SetPos(-16, -2);
  root.RegistControl(&entry);
  entry.RegistControl(&icon);
  // The sum is 22 - 16 = 6 and 34 - 2 = 32, with the root adding 0.
  EXPECT_EQ(icon.GetAbsPos(), (point{6, 32}));
  icon.SetRect(-16, -2, 0, 14);
  EXPECT_EQ(icon.GetAbsRect(), (rect{6, 32, 22, 48}));

  CControlBase plain;
  CVisualControlBase underPlain;
  underPlain.SetPos(-16, -2);
  plain.RegistControl(&underPlain);
  // A parent that is not visual has no rectangle to add, so the relative position is already the
  // absolute one.
  EXPECT_EQ(underPlain.GetAbsPos(), (point{-16, -2}));

  // The chain stops at the non-visual middle: the visual top is not added.
  CVisualControlBase top, middleChild;
  CControlBase middle;
  top.SetPos(100, 100);
  middleChild.SetPos(22, 34);
  top.RegistControl(&middle);
  middle.RegistControl(&middleChild);
  middleChild.RegistControl(&icon);
  // Adding the top's position as well would give (106, 132).
  EXPECT_EQ(icon.GetAbsPos(), (point{6, 32}));
}

// Within a scope the origin a parent gives its children is remembered; every
// change made through the framework must be seen all the same.
TEST(RectControl, RememberedOriginsFollowEveryChange) {
  struct Case {
    const char* name;
    std::function<void(CVisualControlBase& root, CVisualControlBase& parent, CVisualControlBase& other)> change;
    point expected;
  };
  // Without a change the child is at (15, 25). Moving the root to 100 gives 100 + 10 + 5 = 115
  // across, and the other parent at 1000 gives 1015. A parent that is dragged to (0, 0) or stops
  // being visual leaves just the child's own (5, 5).
  const Case cases[] = {
      {"parent moved", [](auto&, auto& parent, auto&) { parent.Move(1, 1); }, {16, 26}},
      {"parent placed", [](auto&, auto& parent, auto&) { parent.SetPos(0, 0); }, {5, 5}},
      {"parent's rectangle set", [](auto&, auto& parent, auto&) { parent.SetRect(2, 2, 3, 3); }, {7, 7}},
      {"root moved",
       [](auto& root, auto&, auto&) {
         root.SetRect(rect{100, 100, 0, 0});
       },
       {115, 125}},
      {"parent no longer visual", [](auto&, auto& parent, auto&) { parent.SetAttribute(tov::ATTR_KIND, 0); }, {5, 5}},
      {"parent dragged",
       [](auto&, auto& parent, auto&) {
         parent.SetDraggable(true);
         parent.OnButtonDown(0, 0);
         // The pointer goes from (0, 0) to (-10, -20), which takes the parent from (10, 20) to (0,
         // 0).
         parent.OnMouseMove(-10, -20, 0, 0);
       },
       {5, 5}},
      {"parent registered elsewhere",
       [](auto&, auto& parent, auto& other) { other.RegistControl(&parent); },
       {1015, 1025}},
  };
  for (const Case& c : cases) {
    CVisualControlBase root, parent, other, child;
    other.SetPos(1000, 1000);
    parent.SetPos(10, 20);
    child.SetPos(5, 5);
    root.RegistControl(&parent);
    parent.RegistControl(&child);

    const tov::CAbsPosScope scope;
    // This first query has to come before the change: it is what fills the remembered origins that
    // could then go stale.
    EXPECT_EQ(child.GetAbsPos(), (point{15, 25})) << c.name;
    c.change(root, parent, other);
    EXPECT_EQ(child.GetAbsPos(), c.expected) << c.name;
    EXPECT_EQ(child.GetAbsRect(), (rect{c.expected.x, c.expected.y, c.expected.x, c.expected.y})) << c.name;
  }
}

TEST(RectControl, ParentThatOnlyClaimsToBeVisualIsNotFollowed) {
  CControlBase fake;
  // The kind word alone must not be believed. This object is a plain CControlBase, and treating it
  // as visual would read a rectangle it does not have.
  fake.SetAttribute(tov::ATTR_KIND, 16);  // a claim, not a rectangle control
  CVisualControlBase child;
  child.SetPos(3, 4);
  fake.RegistControl(&child);
  EXPECT_EQ(child.GetAbsPos(), (point{3, 4}));
}

TEST(VisualControl, HitTestModes) {
  struct Case {
    int mode;
    point pt;
    float f1, f2;
    bool hit;
  };
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Rectangle (10, 20, 31, 41) relative to a visual parent at (100, 200); its
  // centre (relative) is (20, 30).
  const Case cases[] = {
      {1, {110, 220}, 0, 0, true},   // top-left corner
      {1, {131, 241}, 0, 0, true},   // bottom-right corner: edges belong to it
      {1, {132, 241}, 0, 0, false},  // one beyond the right edge
      {1, {131, 242}, 0, 0, false},  // one below the bottom edge
      {1, {109, 230}, 0, 0, false},
      {1, {20, 30}, 0, 0, false},  // relative coordinates do not count here
      {-1, {131, 241}, 0, 0, true},
      {-1, {132, 241}, 0, 0, false},
      {90, {20, 30}, 0, 0, true},
      {90, {20, 30}, 5, 5, true},  // f1 and f2 are not used
      {90, {21, 30}, 0, 0, false},
      {90, {120, 230}, 0, 0, false},
      {10, {20, 30}, 0, 0, true},
      {10, {22, 29}, 2.9f, -1.9f, true},  // truncated toward zero: +2, -1
      {10, {23, 29}, 2.9f, -1.9f, false},
      {10, {20, 30}, kNaN, 0, false},
      {10, {20, 30}, std::numeric_limits<float>::infinity(), 0, false},
      {10, {20, 30}, 1e30f, 0, false},
  };
  CVisualControlBase parent, c;
  parent.SetPos(100, 200);
  // The absolute rectangle is (110, 220, 131, 241), edges included. The centre is (41 / 2, 61 /
  // 2), cut down to (20, 30).
  c.SetRect(10, 20, 31, 41);
  parent.RegistControl(&c);
  for (const Case& k : cases) {
    // Modes 1 and -1 test the absolute rectangle. Mode 90 wants exactly the relative centre, and
    // mode 10 the centre plus the truncated offsets: 2.9 and -1.9 turn (20, 30) into (22, 29).
    // Offsets that do not fit an int, such as NaN or 1e30, give no hit.
    EXPECT_EQ(c.IsHit(k.pt, k.mode, k.f1, k.f2, 0), k.hit)
        << "mode " << k.mode << " at (" << k.pt.x << ", " << k.pt.y << ")";
  }
  // The point is one that mode 1 accepts, so a miss here is due to the mode alone.
  for (int mode : {0, 2, 11, 40, 41, 42, 43, 89, 91, -2, std::numeric_limits<int>::min()})
    EXPECT_FALSE(c.IsHit({110, 220}, mode, 0, 0, 0)) << "mode " << mode;
}

TEST(VisualControl, CentreOfANegativeRectangleRoundsTowardZero) {
  CVisualControlBase c;
  c.SetRect(-31, -41, 0, 0);  // centre (-15.5, -20.5) -> (-15, -20)
  EXPECT_TRUE(c.IsHit({-15, -20}, 90, 0, 0, 0));
  // This is where rounding down instead of toward zero would put the centre.
  EXPECT_FALSE(c.IsHit({-16, -21}, 90, 0, 0, 0));
  const int big = std::numeric_limits<int>::max();
  c.SetRect(big, big, big, big);  // sums beyond int range
  // The sum of two maximal coordinates does not fit an int, yet the centre must still come out as
  // the coordinate itself.
  EXPECT_TRUE(c.IsHit({big, big}, 90, 0, 0, 0));
}

TEST(VisualControl, HitControlPrefersTheParentThenTheFirstVisualChild) {
  CVisualControlBase list;  // rectangle (0, 0, 0, 0) at (0, 0)
  std::array<CVisualControlBase, 2> rows;
  for (auto& row : rows) {
    row.SetRect(0, 0, 400, 15);
    list.RegistControl(&row);
  }
  rows[1].SetPos(0, 10);  // overlaps rows[0] on 10..15
  CVisualControlBase icon;
  icon.SetRect(-16, -2, -1, 13);
  rows[1].RegistControl(&icon);
  CControlBase hidden;  // not visual: neither it nor its subtree is searched
  CVisualControlBase belowHidden;
  belowHidden.SetRect(-100, -100, -50, -50);
  list.RegistControl(&hidden);
  hidden.RegistControl(&belowHidden);

  // The point also lies on the corner of rows[0], but the list is asked before its children.
  EXPECT_EQ(list.GetHitControl({0, 0}, -1, 0, 0, 0), &list);
  // Both rows contain this point; the one at the lower address is asked first and wins.
  EXPECT_EQ(list.GetHitControl({5, 12}, -1, 0, 0, 0), &rows[0]);
  EXPECT_EQ(list.GetHitControl({5, 20}, -1, 0, 0, 0), &rows[1]);
  // The icon is at (-16, 8) to (-1, 23), wholly outside its row. A miss on the row therefore must
  // not end the search below it.
  EXPECT_EQ(list.GetHitControl({-10, 15}, -1, 0, 0, 0), &icon);
  // The point is inside belowHidden, but the way there leads through a control that is not visual.
  EXPECT_EQ(list.GetHitControl2({-75, -75}, 1, 0, 0, 0), nullptr);
  // The second row ends at y 25, so 26 misses and 25, on the edge, still hits.
  EXPECT_EQ(list.GetHitControl3({5, 26}, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(list.GetHitControl4({5, 25}, 1, 0, 0, 0), &rows[1]);
  EXPECT_EQ(list.GetHitControl({5, 20}, 7, 0, 0, 0), nullptr);  // a mode that never hits
}

TEST(VisualControl, ChildThatOnlyClaimsTheVisualKindIsNotDrawnOrHit) {
  CVisualProbe root("root");
  CControlBase claims(16);  // kind bit set, but no visual control behind it
  root.RegistControl(&claims);
  EXPECT_TRUE(claims.IsVisualControl());
  EXPECT_EQ(root.GetHitControl({5, 5}, 1, 0, 0, 0), nullptr);
  // Nothing is compared here: the walk just has to get past a child that has no OnDraw.
  root.DoDraw();
}

TEST(VisualControl, DrawWalkPaintsChildrenFirstInAddressOrderAndSkipsNonVisualSubtrees) {
  Log log;
  CVisualProbe root("root", &log);
  // The array puts A below B in memory. They are registered in reverse, so the log shows that the
  // address decides and not the order of registration.
  std::array<CVisualProbe, 2> kids{CVisualProbe("A", &log), CVisualProbe("B", &log)};
  CVisualProbe a1("a1", &log), b1("b1", &log), hiddenChild("hidden", &log);
  CControlBase plain;
  root.RegistControl(&kids[1]);
  root.RegistControl(&plain);
  root.RegistControl(&kids[0]);
  kids[0].RegistControl(&a1);
  kids[1].RegistControl(&b1);
  plain.RegistControl(&hiddenChild);

  root.Draw();
  // Each control is drawn after its own children, so a parent paints over them and the root comes
  // last. The child of the plain control is missing because its parent is skipped with the whole
  // subtree.
  EXPECT_EQ(log, (Log{"draw a1", "draw A", "draw b1", "draw B", "draw root"}));
}

TEST(VisualControl, ColourOperations) {
  struct Case {
    const char* name;
    std::uint32_t start;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*op)(CVisualControlBase&);
    std::uint32_t colour;
  };
  const Case cases[] = {
      {"argb word", 0, [](CVisualControlBase& c) { c.SetColor(0x80000000u); }, 0x80000000},
      {"four bytes", 0, [](CVisualControlBase& c) { c.SetColor(0x12, 0x34, 0x56, 0x78); }, 0x12345678},
      {"three bytes", 0, [](CVisualControlBase& c) { c.SetColor(0x34, 0x56, 0x78); }, 0xFF345678},
      {"three bytes, second entry", 0x01020304, [](CVisualControlBase& c) { c.SetColor2(0x34, 0x56, 0x78); },
       0xFF345678},
      {"low bytes of wider values", 0,
       [](CVisualControlBase& c) {
         // Only the low byte of each value counts: 0x1FF gives FF, 0x100 gives 00, -1 gives FF and
         // 0x2AB gives AB.
         int a = 0x1FF, r = 0x100, g = -1, b = 0x2AB;  // not constants: no -Woverflow
         c.SetColor(a, r, g, b);
       },
       0xFF00FFAB},
      {"alpha keeps the channels", 0xFF966464, [](CVisualControlBase& c) { c.SetAlpha(64); }, 0x40966464},
      {"alpha zero", 0xFFC8C8C8, [](CVisualControlBase& c) { c.SetAlpha(0); }, 0x00C8C8C8},
  };
  for (const Case& k : cases) {
    CVisualControlBase c;
    // A new control starts opaque white.
    EXPECT_EQ(c.GetColor(), 0xFFFFFFFFu);
    c.SetColor(k.start);
    k.op(c);
    EXPECT_EQ(c.GetColor(), k.colour) << k.name;
    EXPECT_EQ(c.GetAlpha(), static_cast<int>(k.colour >> 24)) << k.name;
  }
  CVisualControlBase c;
  c.SetColor(0x80000000u);
  // A set top bit must read as 128 and not turn negative.
  EXPECT_EQ(c.GetAlpha(), 128);
}

TEST(VisualControl, FlagOperations) {
  CVisualControlBase c;
  EXPECT_FALSE(c.GetStateFlag());
  c.SetStateFlag();
  EXPECT_TRUE(c.GetStateFlag());
  c.ClearStateFlag();
  EXPECT_FALSE(c.GetStateFlag());
  c.SetOptionFlag(true);
  EXPECT_TRUE(c.GetOptionFlag());
  c.ClearOptionFlag();
  EXPECT_FALSE(c.GetOptionFlag());
  // The numbered setters act on the same flag that IsDraggable reads.
  c.SetDraggable2(true);
  EXPECT_TRUE(c.IsDraggable());
  c.ClearDraggable2();
  EXPECT_FALSE(c.IsDraggable());
}

TEST(VisualControl, DragFollowsThePointerFromTheStartRectangle) {
  CVisualProbe c;
  c.SetRect(10, 20, 50, 40);
  c.SetDraggable(true);
  c.OnButtonDown(100, 100);
  EXPECT_TRUE(c.IsDragging());
  c.OnMouseMove(130, 90, 0, 0);
  c.OnMouseMove(130, 90, 7, 7);  // the same position again changes nothing
  // The offset from the press is (30, -10), which turns (10, 20, 50, 40) into (40, 10, 80, 30).
  EXPECT_EQ(c.GetRect(), (rect{40, 10, 80, 30}));
  c.OnGlobalMouseMove(90, 110, 0, 0);  // moves anywhere count as well
  // Offsets count from the press and not from the last move: (90, 110) is (-10, 10) away from the
  // anchor, applied to the start rectangle.
  EXPECT_EQ(c.GetRect(), (rect{0, 30, 40, 50}));
  c.OnGlobalButtonUp(500, 500);  // released away from the control
  EXPECT_FALSE(c.IsDragging());
  c.OnMouseMove(0, 0, 0, 0);
  // After the release a move no longer shifts the rectangle.
  EXPECT_EQ(c.GetRect(), (rect{0, 30, 40, 50}));
}

TEST(VisualControl, PressWithoutDraggingOnlyRecordsTheAnchor) {
  CVisualProbe c;
  c.SetRect(10, 20, 50, 40);
  c.OnButtonDown(7, 8);
  // The anchor is recorded for a control that cannot be dragged as well; only the drag itself
  // depends on the flag.
  EXPECT_EQ(c.DragAnchor(), (point{7, 8}));
  EXPECT_FALSE(c.IsDragging());
  c.OnMouseMove(100, 100, 0, 0);
  c.OnGlobalMouseMove(100, 100, 0, 0);
  EXPECT_EQ(c.GetRect(), (rect{10, 20, 50, 40}));
}

TEST(VisualControl, ClearingDraggableFreezesADragUntilItIsEnabledAgain) {
  CVisualProbe c;
  c.SetRect(0, 0, 10, 10);
  c.SetDraggable(true);
  c.OnButtonDown(0, 0);
  c.OnMouseMove(5, 5, 0, 0);
  c.ClearDraggable();
  // Ignored while the flag is off, so the rectangle stays where the move to (5, 5) left it.
  c.OnMouseMove(50, 50, 0, 0);
  c.OnButtonUp(50, 50);  // not draggable: the drag is not ended
  EXPECT_EQ(c.GetRect(), (rect{5, 5, 15, 15}));
  EXPECT_TRUE(c.IsDragging());
  c.SetDraggable(true);
  c.OnMouseMove(20, 20, 0, 0);  // resumes from the old anchor
  // The anchor (0, 0) and the start rectangle (0, 0, 10, 10) outlived the pause, so the control
  // jumps straight to the full offset of 20.
  EXPECT_EQ(c.GetRect(), (rect{20, 20, 30, 30}));
  // With the flag on again, the release does end the drag.
  c.OnButtonUp(20, 20);
  EXPECT_FALSE(c.IsDragging());
}

}  // namespace
