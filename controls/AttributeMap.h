#pragma once

#include "controls/Attributes.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace tov {

// The attribute map of one control: unique keys, kept in ascending unsigned order.
// A control holds a handful of entries (three when new, six once registered under
// the screen), so up to kInline of them live inside the map, keys and values in
// arrays of their own (a lookup scans the keys, one cache line, and reads one
// value); only a control with more entries allocates, and then keeps them all on
// the heap.
class CAttributeMap {
public:
    struct Entry {
        AttrKey key;
        AttrValue value;
    };

    // The entries in ascending key order, by value; invalidated by the next Set.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        Iterator() = default;
        Entry operator*() const { return Entry{m_keys[m_index], m_values[m_index]}; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }

    private:
        friend class CAttributeMap;
        Iterator(const AttrKey* keys, const AttrValue* values, std::size_t index)
            : m_keys(keys), m_values(values), m_index(index) {}
        const AttrKey* m_keys = nullptr;
        const AttrValue* m_values = nullptr;
        std::size_t m_index = 0;
    };

    static constexpr std::size_t kInline = 6;

    CAttributeMap() = default;
    CAttributeMap(const CAttributeMap& other);
    CAttributeMap& operator=(const CAttributeMap& other);
    ~CAttributeMap();

    // The value under key, or 0 when the key is absent.
    AttrValue Get(AttrKey key) const {
        const std::size_t i = LowerBound(key);
        return i < m_size && Keys()[i] == key ? Values()[i] : 0;
    }
    bool Contains(AttrKey key) const {
        const std::size_t i = LowerBound(key);
        return i < m_size && Keys()[i] == key;
    }
    // Stores value under key, adding the key or overwriting its value.
    // Throws std::bad_alloc only when a seventh or later key needs heap storage;
    // the map is unchanged then.
    void Set(AttrKey key, AttrValue value);

    std::size_t Size() const { return m_size; }
    // The i-th entry in ascending key order; i < Size().
    Entry At(std::size_t i) const { return Entry{Keys()[i], Values()[i]}; }
    Iterator begin() const { return Iterator(Keys(), Values(), 0); }
    Iterator end() const { return Iterator(Keys(), Values(), m_size); }

private:
    struct Spill {
        std::vector<AttrKey> keys;
        std::vector<AttrValue> values;
    };

    // Once spilled a map stays spilled, since no key is ever removed.
    bool Spilled() const { return m_size > kInline; }
    const AttrKey* Keys() const { return Spilled() ? m_storage.spill->keys.data() : m_storage.local.keys; }
    const AttrValue* Values() const { return Spilled() ? m_storage.spill->values.data() : m_storage.local.values; }
    // Index of the first entry whose key is not below key. A few keys are
    // scanned, which beats a binary search over one cache line.
    std::size_t LowerBound(AttrKey key) const;

    std::uint32_t m_size = 0;
    union Storage {
        struct Local {
            AttrKey keys[kInline];
            AttrValue values[kInline];
        } local;
        Spill* spill;  // owned, while Spilled()
    } m_storage{};
};

}  // namespace tov
