/*
 * Exercises a control array with a fake entry type that registers an icon in its OnRegist, counts
 * its hook calls and can be told to throw. The tests fill a list through Add or AddRow, then
 * compare the list's own count with its child registry and probe it with hit tests. Destruction is
 * observed through the file-wide g_destroyed pointer, which one test aims at a local vector and
 * resets to null before that vector dies. The later tests make copying or registering fail and
 * change the list while a frame walk is running.
 */
#include "Probes.h"

#include "controls/ControlArray.h"
#include "controls/VisualControlBase.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using tov::CVisualControlBase;
using tov::point;

std::vector<std::string>* g_destroyed = nullptr;

// Stands in for a list entry: a visual control with a child of its own, set up in
// OnRegist like the file item, with a kind word of its own.
class CFakeEntry : public CVisualControlBase {
 public:
  // The 16 is what a plain visual control reports; the extra bit makes this 0x110, so a list that
  // kept the visual default instead of taking its entries' kind would be noticed.
  static constexpr std::uint32_t kKind = 16 | 0x100;

  CFakeEntry() {
    m_typeName = "fake-entry";
    m_kind = kKind;
  }
  explicit CFakeEntry(std::string label) : CFakeEntry() { m_label = std::move(label); }
  // The counters and the frame hook are not copied, so a stored copy starts with m_regists at 0.
  // m_throwOnRegist has to travel, because OnRegist runs on the copy and not on the source.
  CFakeEntry(const CFakeEntry& other)
      : CVisualControlBase(other),
        m_icon(other.m_icon),
        m_label(other.m_label),
        m_throwOnRegist(other.m_throwOnRegist) {
    if (other.m_throwOnCopy) throw std::bad_alloc();
  }
  ~CFakeEntry() override {
    // The temporary that AddRow builds has no registrar, so its label stays out of the vector and
    // each row is logged once.
    if (g_destroyed && GetRegistrar()) g_destroyed->push_back(m_label);  // stored entries only
  }

  void OnRegist() override {
    ++m_regists;
    RegistControl(&m_icon);
    m_icon.SetRect(-16, -2, -1, 13);
    SetRect(0, 0, 400, 15);
    m_name = m_label;
    // Thrown last, when the icon is already registered, so the failure meets a half set up entry.
    if (m_throwOnRegist) throw std::bad_alloc();
  }
  bool OnFrame() override {
    ++m_frames;
    if (onFrame) onFrame();
    return true;
  }

  CVisualControlBase m_icon;
  std::string m_label;
  int m_regists = 0;
  int m_frames = 0;
  bool m_throwOnRegist = false;
  bool m_throwOnCopy = false;
  std::function<void()> onFrame;
};

class CFakeList : public tov::CControlArray<CFakeEntry> {
 public:
  CFakeList() { m_typeName = "fake-list"; }
};

// Places entries as the screen does: 17 apart, starting at y 17.
CFakeEntry& AddRow(CFakeList& list, const std::string& label) {
  CFakeEntry& stored = list.Add(CFakeEntry(label));
  // The position must be set after Add: OnRegist runs inside Add and resets the rectangle to (0,
  // 0, 400, 15).
  stored.SetPos(22, static_cast<int>(17 * list.GetCount()));
  return stored;
}

TEST(ControlArray, TakesTheKindOfItsEntries) {
  CFakeList list;
  EXPECT_EQ(list.GetKind(), CFakeEntry::kKind);
  EXPECT_TRUE(list.IsVisualControl());
  // Only GetKind gives the entry kind; the stored attribute keeps the plain visual 16.
  EXPECT_EQ(list.GetAttribute(tov::ATTR_KIND), 16u);
  EXPECT_EQ(list.m_typeName, "fake-list");
}

TEST(ControlArray, AddStoresARegisteredCopyAndLeavesTheItemAlone) {
  CFakeList list;
  CFakeEntry item("a");
  CFakeEntry& first = list.Add(item);
  CFakeEntry& second = list.Add(item);

  EXPECT_NE(&first, &item);
  EXPECT_NE(&first, &second);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetChildCount(), 2u);
  for (CFakeEntry* stored : {&first, &second}) {
    EXPECT_TRUE(list.HasChild(stored));
    EXPECT_EQ(stored->GetParentControl(), &list);
    EXPECT_EQ(stored->m_regists, 1);
    EXPECT_TRUE(stored->HasChild(&stored->m_icon));  // its own OnRegist set it up
    EXPECT_EQ(stored->m_typeName, "fake-entry");
  }
  // OnRegist ran on the two copies, so the source has neither a parent nor its icon as a child.
  EXPECT_EQ(item.m_regists, 0);
  EXPECT_EQ(item.GetParentControl(), nullptr);
  EXPECT_EQ(item.GetChildCount(), 0u);
}

TEST(ControlArray, ClearReportsNoEntriesAtOnceAndDestroysThemFirstToLast) {
  std::vector<std::string> destroyed;
  g_destroyed = &destroyed;
  {
    CFakeList list;
    for (const char* label : {"a", "b", "c"}) AddRow(list, label);
    list.Clear();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetChildCount(), 0u);
    // The point lies in the area row "a" covered (x 22..422, y 17..32), so a stale registry entry
    // would be hit here.
    EXPECT_EQ(list.GetHitControl({30, 20}, -1, 0, 0, 0), nullptr);

    destroyed.clear();
    for (const char* label : {"d", "e"}) AddRow(list, label);
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"d", "e"}));  // the destructor, each once
  // The pointer is global and would otherwise dangle into later tests once the vector is gone.
  g_destroyed = nullptr;
}

TEST(ControlArray, HitTestFindsTheListItselfOnlyAtItsCornerAndRowsWithGaps) {
  CVisualControlBase screen;
  CFakeList list;
  screen.RegistControl(&list);
  list.SetPos(0, 100);
  CFakeEntry* rows[] = {&AddRow(list, "a"), &AddRow(list, "b")};  // y 17..32 and 34..49 in the list

  struct Case {
    point pt;
    const CVisualControlBase* hit;
  };
  // With the list at y 100, row "a" covers x 22..422 and y 117..132, row "b" y 134..149. The icon
  // of "a" covers x 6..21 and y 115..130, outside its own row.
  const Case cases[] = {
      {{0, 100}, &list},     {{30, 117}, rows[0]},
      {{422, 132}, rows[0]}, {{30, 133}, nullptr},           // the row between two entries
      {{30, 134}, rows[1]},  {{10, 118}, &rows[0]->m_icon},  // left of the entry, on its icon
      {{30, 150}, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.GetHitControl(c.pt, -1, 0, 0, 0), c.hit) << "(" << c.pt.x << ", " << c.pt.y << ")";
  }
  EXPECT_EQ(list.GetHitControl({0, 100}, -1, 0, 0, 0)->m_typeName, "fake-list");

  list.Move(0, -51);
  // The move lifts the top edge of row "a" from 117 to 66, and the hit must follow.
  EXPECT_EQ(list.GetHitControl({30, 117 - 51}, -1, 0, 0, 0), rows[0]);
}

TEST(ControlArray, AddThatFailsLeavesTheListUnchanged) {
  CFakeList list;
  AddRow(list, "kept");
  for (bool copyFails : {true, false}) {
    SCOPED_TRACE(copyFails ? "copy fails" : "registration fails");
    CFakeEntry bad("bad");
    (copyFails ? bad.m_throwOnCopy : bad.m_throwOnRegist) = true;
    EXPECT_THROW(list.Add(bad), std::bad_alloc);
    EXPECT_EQ(list.GetCount(), 1u);
    // Storage and child registry are counted separately, since undoing just one of them would
    // leave the two out of step.
    EXPECT_EQ(list.GetChildCount(), 1u);
    EXPECT_EQ(list.GetItems().front().m_label, "kept");
  }
}

// As when a pointer handler empties the list while the frame walk is in a sibling
// of the list, and when an entry's hook adds entries.
TEST(ControlArray, FrameWalkSurvivesAListEmptiedOrGrownDuringTheFrame) {
  tavrel::test::CProbe screen;
  tavrel::test::CProbe trigger;
  CFakeList list;
  // Children are visited in address order, so the stack layout decides whether the trigger or the
  // list comes first; the count must be 0 either way.
  screen.RegistControl(&trigger);
  screen.RegistControl(&list);
  for (int i = 0; i < 100; ++i) AddRow(list, std::to_string(i));

  trigger.onFrame = [&] { list.Clear(); };
  screen.DoFrame();
  EXPECT_EQ(list.GetCount(), 0u);

  trigger.onFrame = nullptr;
  CFakeEntry& first = AddRow(list, "first");
  first.onFrame = [&] {
    first.onFrame = nullptr;
    for (int i = 0; i < 50; ++i) AddRow(list, "more");
  };
  screen.DoFrame();
  EXPECT_EQ(list.GetCount(), 51u);
  EXPECT_EQ(first.m_frames, 1);
}

}  // namespace
