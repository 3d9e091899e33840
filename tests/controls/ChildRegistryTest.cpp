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

TEST(ChildRegistry, ForEachReportsAnEarlyStop) {
    Pool pool(3);
    CChildRegistry registry;
    for (std::size_t i = 0; i < 3; ++i) registry.Insert(pool[i]);
    int visits = 0;
    EXPECT_FALSE(registry.ForEach([&](CControlBase*) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
    EXPECT_TRUE(registry.ForEach([](CControlBase*) { return true; }));
}

// Keys spill from the inline array to the heap past six entries.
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

}  // namespace
