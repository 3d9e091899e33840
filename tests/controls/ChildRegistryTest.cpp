#include "controls/AttributeMap.h"
#include "controls/ChildRegistry.h"
#include "controls/ControlBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using tov::CChildRegistry;
using tov::CControlBase;

// Real controls, so that their addresses are real and ordered; the registry never
// touches them.
struct Pool {
  explicit Pool(std::size_t n) : controls(n) {}
  CControlBase* operator[](std::size_t i) { return &controls[i]; }
  std::vector<CControlBase> controls;
};

std::vector<CControlBase*> Walk(CChildRegistry& registry) {
  std::vector<CControlBase*> out;
  registry.ForEach([&](CControlBase* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

void ExpectSame(CChildRegistry& registry, const std::set<CControlBase*>& model) {
  EXPECT_EQ(Walk(registry), std::vector<CControlBase*>(model.begin(), model.end()));
  EXPECT_EQ(registry.Size(), model.size());
}

// Registration and removal orders that hit the fast paths (ascending, from the
// front, from the back) and the slow ones (descending, random), checked against
// an ordered set after every step.
TEST(ChildRegistry, MatchesAnOrderedSetForEveryOrderOfChanges) {
  constexpr std::size_t kCount = 300;
  Pool pool(kCount);
  std::vector<std::size_t> ascending(kCount);
  for (std::size_t i = 0; i < kCount; ++i) ascending[i] = i;
  std::vector<std::size_t> descending(ascending.rbegin(), ascending.rend());
  std::vector<std::size_t> shuffled = ascending;
  std::mt19937 rng(12345);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);

  const std::vector<std::size_t>* orders[] = {&ascending, &descending, &shuffled};
  for (const auto* insertOrder : orders) {
    for (const auto* eraseOrder : orders) {
      CChildRegistry registry;
      std::set<CControlBase*> model;
      for (std::size_t i : *insertOrder) {
        registry.Insert(pool[i]);
        model.insert(pool[i]);
        if (i % 37 == 0) ExpectSame(registry, model);
      }
      ExpectSame(registry, model);
      for (std::size_t i : *eraseOrder) {
        EXPECT_TRUE(registry.Erase(pool[i]));
        EXPECT_FALSE(registry.Erase(pool[i]));
        model.erase(pool[i]);
        EXPECT_FALSE(registry.Contains(pool[i]));
        if (i % 29 == 0) {
          ExpectSame(registry, model);
          registry.Insert(pool[i]);  // back in: revives or re-sorts
          EXPECT_TRUE(registry.Contains(pool[i]));
          EXPECT_TRUE(registry.Erase(pool[i]));
        }
      }
      ExpectSame(registry, model);
      EXPECT_TRUE(registry.Empty());
    }
  }
}

// Random changes made from inside a walk: each visit must be the smallest
// registered address above the one visited before.
// Small pools keep the registry in its two inline slots, large ones move it to
// the heap and back.
TEST(ChildRegistry, WalkVisitsTheNextHigherChildWhateverTheVisitorChanges) {
  for (const std::size_t kCount : {std::size_t{3}, std::size_t{64}}) {
    Pool pool(kCount);
    std::mt19937 rng(777);
    for (int round = 0; round < 200; ++round) {
      CChildRegistry registry;
      std::set<CControlBase*> model;
      for (std::size_t i = 0; i < kCount; ++i) {
        if (rng() % 2) {
          registry.Insert(pool[i]);
          model.insert(pool[i]);
        }
      }
      CControlBase* last = nullptr;
      registry.ForEach([&](CControlBase* child) {
        const auto expected = last ? model.upper_bound(last) : model.begin();
        EXPECT_NE(expected, model.end());
        if (expected == model.end()) return false;
        EXPECT_EQ(child, *expected);
        last = child;
        for (int change = rng() % 4; change > 0; --change) {
          CControlBase* c = pool[rng() % kCount];
          if (model.count(c)) {
            registry.Erase(c);
            model.erase(c);
          } else {
            registry.Insert(c);
            model.insert(c);
          }
        }
        return true;
      });
      EXPECT_EQ(last ? model.upper_bound(last) : model.begin(), model.end()) << "walk ended early";
      ExpectSame(registry, model);
    }
  }
}

// A walk that fetches ahead reads the registries of the children it is about
// to visit, never that of a child removed from the middle (whose slot stays
// as a tombstone until later: the child itself may be gone).
TEST(ChildRegistry, AWalkReadsNoRegistryOfARemovedChild) {
  static std::set<const CControlBase*> read;
  struct Layout {
    static void Prefetch(const CControlBase*) {}
    static const CChildRegistry& Registry(const CControlBase* control) {
      read.insert(control);
      static const CChildRegistry none;
      return none;
    }
  };
  Pool pool(64);
  CChildRegistry registry;
  for (std::size_t i = 0; i < 64; ++i) registry.Insert(pool[i]);
  for (const std::size_t i : {20, 21, 40}) ASSERT_TRUE(registry.Erase(pool[i]));
  read.clear();
  std::size_t visits = 0;
  EXPECT_TRUE(registry.ForEach<Layout>([&](CControlBase*) { return ++visits > 0; }));
  EXPECT_EQ(visits, 61u);
  EXPECT_FALSE(read.empty());
  for (const std::size_t i : {20, 21, 40}) EXPECT_EQ(read.count(pool[i]), 0u) << "child " << i;
}

TEST(ChildRegistry, ForEachReportsAnEarlyStop) {
  Pool pool(3);
  CChildRegistry registry;
  for (std::size_t i = 0; i < 3; ++i) registry.Insert(pool[i]);
  int visits = 0;
  EXPECT_FALSE(registry.ForEach([&](CControlBase*) { return ++visits < 2; }));
  EXPECT_EQ(visits, 2);
  EXPECT_TRUE(registry.ForEach([](CControlBase*) { return true; }));
}

// The block grows past six entries; copies share it until one of them changes.
TEST(AttributeMap, MatchesAnOrderedMap) {
  std::mt19937 rng(99);
  for (int round = 0; round < 50; ++round) {
    tov::CAttributeMap map;
    std::map<tov::AttrKey, tov::AttrValue> model;
    const int keys = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < 60; ++i) {
      const tov::AttrKey key = static_cast<tov::AttrKey>(rng() % keys) * 0x13579BDFu;
      const tov::AttrValue value = rng();
      map.Set(key, value);
      model[key] = value;
      ASSERT_EQ(map.Size(), model.size());
      auto it = model.begin();
      for (const auto& entry : map) {
        EXPECT_EQ(entry.key, it->first);
        EXPECT_EQ(entry.value, it->second);
        ++it;
      }
      EXPECT_EQ(map.Get(key), value);
      EXPECT_EQ(map.Contains(key + 1), model.count(key + 1) == 1);
      EXPECT_EQ(map.Get(key + 1), model.count(key + 1) ? model[key + 1] : 0u);
    }
    const tov::CAttributeMap copy = map;
    EXPECT_EQ(copy.Size(), map.Size());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), map.begin(),
                           [](const auto& a, const auto& b) { return a.key == b.key && a.value == b.value; }));
  }
}

// Maps that inherit from the same parent share their entries; a change to any
// of them, or to the parent, stays with the map it was made to.
TEST(AttributeMap, SharedEntriesChangeOnlyWhereTheyAreSet) {
  tov::CAttributeMap parent;
  parent.Set(tov::ATTR_INHERITED_BASE, 0);
  parent.Set(tov::ATTR_SCREEN, 0x5C);
  parent.Set(tov::ATTR_KIND, 16);
  parent.Set(tov::ATTR_HWND, 0xAB);
  std::vector<tov::CAttributeMap> children(4);
  for (tov::CAttributeMap& child : children) {
    child.Set(tov::ATTR_KIND, 16);
    child.Inherit(parent, reinterpret_cast<tov::AttrValue>(&child));
  }
  children[1].Set(tov::ATTR_SCREEN, 0x77);
  children[2].Set(tov::ATTR_PARENT, 0);
  children[3].Set(0x90000000, 9);
  parent.Set(tov::ATTR_SCREEN, 0x99);
  const tov::CAttributeMap copy = children[0];
  children[0].Inherit(children[0], 0x1234);  // a control registered under itself reads its own map

  EXPECT_EQ(parent.Get(tov::ATTR_SCREEN), 0x99u);
  EXPECT_FALSE(parent.Contains(tov::ATTR_PARENT));
  for (std::size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[i].Get(tov::ATTR_SCREEN), i == 1 ? 0x77u : 0x5Cu);
    EXPECT_FALSE(children[i].Contains(tov::ATTR_HWND));  // local to the parent
    EXPECT_EQ(children[i].Contains(0x90000000), i == 3);
    const tov::AttrValue parentValue = i == 0 ? 0x1234 : i == 2 ? 0 : reinterpret_cast<tov::AttrValue>(&children[i]);
    EXPECT_EQ(children[i].Get(tov::ATTR_PARENT), parentValue);
    EXPECT_EQ(children[i].Size(), i == 3 ? 5u : 4u);
  }
  EXPECT_EQ(copy.Get(tov::ATTR_PARENT), reinterpret_cast<tov::AttrValue>(&children[0]));
  std::vector<std::pair<tov::AttrKey, tov::AttrValue>> entries;
  for (const auto& entry : copy) entries.emplace_back(entry.key, entry.value);
  const std::vector<std::pair<tov::AttrKey, tov::AttrValue>> expected{
      {tov::ATTR_INHERITED_BASE, 0},
      {tov::ATTR_SCREEN, 0x5C},
      {tov::ATTR_KIND, 16},
      {tov::ATTR_PARENT, reinterpret_cast<tov::AttrValue>(&children[0])}};
  EXPECT_EQ(entries, expected);
}

}  // namespace
