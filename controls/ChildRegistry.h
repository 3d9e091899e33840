#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace tov {

class CControlBase;

// The registry of a control's children: each child once, visited in ascending
// address order. It does not own the children and never dereferences them.
//
// Storage is an array of addresses kept sorted, so that a walk over 100,000
// children is a linear scan; the first two slots live inside the registry, so a
// control with up to two children (a list entry) allocates nothing and its walk
// stays in the control's own cache line. Children are mostly registered in
// ascending address order (list nodes allocated one after another), which appends;
// any other order goes to an unsorted tail that is merged in before the next
// ordered access. Removal leaves a tombstone (the address with its low bit set)
// that is dropped when it is the last slot or when tombstones outnumber the live
// entries, so emptying a container front to back costs O(n log n), not O(n^2).
class CChildRegistry {
public:
    CChildRegistry() = default;
    CChildRegistry(const CChildRegistry&) = delete;
    CChildRegistry& operator=(const CChildRegistry&) = delete;

    // Adds child, which must not be in this registry already (the caller checks).
    // Throws std::bad_alloc when the array cannot grow.
    void Insert(CControlBase* child);
    // Removes child; false, and nothing changed, when child is not registered here.
    bool Erase(const CControlBase* child);
    bool Contains(const CControlBase* child) const;
    std::size_t Size() const { return m_size - m_dead; }
    bool Empty() const { return Size() == 0; }

    // Calls visit(child) for each child in ascending address order until visit
    // returns false; returns false when it stopped early. visit may register and
    // remove children, the one it was given included (also by destroying it): the
    // walk goes on with the first child whose address is above the last one visited.
    //
    // A walk over many children is bound by memory latency, not by work, so it
    // fetches ahead, as Layout says: Layout::Prefetch(child) starts loading what
    // the walk will read of a control, for the child kFar slots on and for the
    // first children of the child kNear slots on (whose own registry,
    // Layout::Registry(child), has arrived by then).
    template <class Layout, class Visit>
    bool ForEach(Visit&& visit) {
        if (m_size == 0) return true;
        std::uintptr_t last = 0;
        std::size_t hint = kNoHint;
        while (CControlBase* child = Next(last, hint)) {
            const std::uintptr_t* slots = Slots();
            if (hint + kFar < m_size) Layout::Prefetch(reinterpret_cast<const CControlBase*>(Key(slots[hint + kFar])));
            if (hint + kNear < m_size) {
                const CChildRegistry& upcoming = Layout::Registry(reinterpret_cast<const CControlBase*>(Key(slots[hint + kNear])));
                upcoming.template PrefetchFirstChildren<Layout>();
            }
            last = reinterpret_cast<std::uintptr_t>(child);
            if (!visit(child)) return false;
        }
        return true;
    }

    // The same walk, fetching only the first line of the controls ahead.
    template <class Visit>
    bool ForEach(Visit&& visit) {
        if (m_size == 0) return true;
        std::uintptr_t last = 0;
        std::size_t hint = kNoHint;
        while (CControlBase* child = Next(last, hint)) {
            if (hint + kFar < m_size) PrefetchLine(Key(Slots()[hint + kFar]));
            last = reinterpret_cast<std::uintptr_t>(child);
            if (!visit(child)) return false;
        }
        return true;
    }

    // Starts loading the 64 bytes at address, which need not be aligned to a cache
    // line. Forced inline, like every prefetch helper here: a function that only
    // prefetches looks free of side effects to GCC, which then drops its calls.
    [[gnu::always_inline]] static void PrefetchLine(std::uintptr_t address) {
        __builtin_prefetch(reinterpret_cast<const void*>(address));
        __builtin_prefetch(reinterpret_cast<const void*>(address + 63));
    }

private:
    static constexpr std::uintptr_t kDeadBit = 1;
    static constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);
    static constexpr std::uint32_t kInline = 2;
    // Prefetch distances in slots; a tenth of a microsecond of memory latency
    // covers several children's worth of walk.
    static constexpr std::size_t kFar = 16;
    static constexpr std::size_t kNear = 8;

    static std::uintptr_t Key(std::uintptr_t slot) { return slot & ~kDeadBit; }
    static bool IsDead(std::uintptr_t slot) { return (slot & kDeadBit) != 0; }

    // Layout::Prefetch for the children kept inside the registry, or the start of
    // the slot array when they live on the heap. Reads only this registry. Written
    // without a loop, which GCC would drop for the same reason as a call.
    template <class Layout>
    [[gnu::always_inline]] void PrefetchFirstChildren() const {
        if (m_heap) {
            __builtin_prefetch(m_heap.get());
            return;
        }
        static_assert(kInline == 2);
        if (m_size > 0) Layout::Prefetch(reinterpret_cast<const CControlBase*>(Key(m_inline[0])));
        if (m_size > 1) Layout::Prefetch(reinterpret_cast<const CControlBase*>(Key(m_inline[1])));
    }

    std::uintptr_t* Slots() const { return m_heap ? m_heap.get() : m_inline; }
    // The first live child whose address is above `after`, or none. hint is where
    // the previous call found `after`; when that slot still holds it (the registry
    // did not change), the step is O(1) and stays inline.
    CControlBase* Next(std::uintptr_t after, std::size_t& hint) {
        if (m_sorted == m_size) {
            const std::uintptr_t* slots = Slots();
            std::size_t i = after == 0 ? 0 : hint + 1;
            if (after == 0 || (hint < m_size && Key(slots[hint]) == after)) {
                for (; i < m_size; ++i) {
                    if (!IsDead(slots[i])) {
                        hint = i;
                        return reinterpret_cast<CControlBase*>(slots[i]);
                    }
                }
                hint = kNoHint;
                return nullptr;
            }
        }
        return Seek(after, hint);
    }
    // Next after a change: merges the tail and searches for `after`.
    CControlBase* Seek(std::uintptr_t after, std::size_t& hint);
    // Index of the first sorted slot whose address is not below key.
    std::size_t LowerBound(std::uintptr_t key) const;
    // Merges the unsorted tail into the sorted part.
    void Normalize() const {
        if (m_sorted != m_size) Merge();
    }
    void Merge() const;
    void Append(std::uintptr_t slot);
    void DropTombstones();

    // Slots()[0, m_sorted) is sorted by Key; the tail [m_sorted, m_size) holds live
    // addresses in registration order, none of them also in the sorted part.
    // Tombstones (m_dead of them) are all in the sorted part.
    mutable std::unique_ptr<std::uintptr_t[]> m_heap;  // none while the inline slots suffice
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = kInline;
    mutable std::uint32_t m_sorted = 0;
    std::uint32_t m_dead = 0;
    mutable std::uintptr_t m_inline[kInline] = {};
};

}  // namespace tov
