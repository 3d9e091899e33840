#pragma once

#include "controls/Attributes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tov {

// The attribute map of one control: unique keys, kept in ascending unsigned order.
// A control holds a handful of entries (three when new, six once registered under
// the screen), so they live in a sorted array inside the map; only a control with
// more than kInline entries allocates.
class CAttributeMap {
public:
    struct Entry {
        AttrKey key;
        AttrValue value;
    };

    static constexpr std::size_t kInline = 6;

    // The value under key, or 0 when the key is absent.
    AttrValue Get(AttrKey key) const {
        const Entry* entry = Find(key);
        return entry ? entry->value : 0;
    }
    bool Contains(AttrKey key) const { return Find(key) != nullptr; }
    // Stores value under key, adding the key or overwriting its value.
    // Throws std::bad_alloc only when a seventh or later key needs heap storage.
    void Set(AttrKey key, AttrValue value);

    std::size_t Size() const { return m_size; }
    // The entries in ascending key order; valid until the next Set.
    const Entry* begin() const { return Data(); }
    const Entry* end() const { return Data() + m_size; }

private:
    bool Spilled() const { return !m_spill.empty(); }
    Entry* Data() { return Spilled() ? m_spill.data() : m_inline.data(); }
    const Entry* Data() const { return Spilled() ? m_spill.data() : m_inline.data(); }
    // Index of the first entry whose key is not below key. A few entries are
    // scanned, which beats a binary search over one or two cache lines.
    std::size_t LowerBound(AttrKey key) const {
        const Entry* first = Data();
        if (m_size > 2 * kInline) {
            return static_cast<std::size_t>(
                std::lower_bound(first, first + m_size, key, [](const Entry& e, AttrKey k) { return e.key < k; }) -
                first);
        }
        std::size_t i = 0;
        while (i < m_size && first[i].key < key) ++i;
        return i;
    }
    const Entry* Find(AttrKey key) const {
        const std::size_t i = LowerBound(key);
        return i < m_size && Data()[i].key == key ? Data() + i : nullptr;
    }

    std::uint32_t m_size = 0;
    std::array<Entry, kInline> m_inline{};
    // Holds every entry, and m_inline none, once the map has outgrown m_inline.
    std::vector<Entry> m_spill;
};

}  // namespace tov
