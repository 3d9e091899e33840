#include "controls/ChildRegistry.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tov {

namespace {

std::uintptr_t AddressOf(const CControlBase* child) { return reinterpret_cast<std::uintptr_t>(child); }

}  // namespace

std::size_t CChildRegistry::LowerBound(std::uintptr_t key) const {
    const std::uintptr_t* first = Slots();
    const std::uintptr_t* found =
        std::lower_bound(first, first + m_sorted, key, [](std::uintptr_t slot, std::uintptr_t k) { return Key(slot) < k; });
    return static_cast<std::size_t>(found - first);
}

void CChildRegistry::Merge() const {
    std::uintptr_t* first = Slots();
    std::sort(first + m_sorted, first + m_size);  // tail slots are live: no dead bit to mask
    std::inplace_merge(first, first + m_sorted, first + m_size,
                       [](std::uintptr_t a, std::uintptr_t b) { return Key(a) < Key(b); });
    m_sorted = m_size;
}

void CChildRegistry::Append(std::uintptr_t slot) {
    if (m_size == m_capacity) {
        if (m_capacity > std::numeric_limits<std::uint32_t>::max() / 2) throw std::length_error("CChildRegistry");
        const std::uint32_t capacity = std::max<std::uint32_t>(8, m_capacity * 2);
        auto grown = std::make_unique_for_overwrite<std::uintptr_t[]>(capacity);
        std::copy(Slots(), Slots() + m_size, grown.get());
        m_heap = std::move(grown);
        m_capacity = capacity;
    }
    Slots()[m_size++] = slot;
}

void CChildRegistry::Insert(CControlBase* child) {
    const std::uintptr_t key = AddressOf(child);
    std::uintptr_t* slots = Slots();
    if (m_size == 0 || (m_sorted == m_size && key > Key(slots[m_size - 1]))) {
        Append(key);
        m_sorted = m_size;
        return;
    }
    // Re-registration after a removal, or a tombstone beside the place the address
    // belongs: reuse that slot, which keeps the sorted part sorted.
    const std::size_t i = LowerBound(key);
    if (i < m_sorted && slots[i] == key) return;  // already registered
    if (i < m_sorted && IsDead(slots[i])) {
        slots[i] = key;
        --m_dead;
        return;
    }
    if (i > 0 && IsDead(slots[i - 1])) {
        slots[i - 1] = key;
        --m_dead;
        return;
    }
    Append(key);  // out of order: merged before the next ordered access
}

bool CChildRegistry::Erase(const CControlBase* child) {
    Normalize();
    const std::uintptr_t key = AddressOf(child);
    const std::size_t i = LowerBound(key);
    std::uintptr_t* slots = Slots();
    if (i == m_size || slots[i] != key) return false;  // absent, or a tombstone
    if (i + 1 == m_size) {
        --m_size;
        while (m_size > 0 && IsDead(slots[m_size - 1])) {
            --m_size;
            --m_dead;
        }
    } else {
        slots[i] |= kDeadBit;
        ++m_dead;
        if (m_dead > Size()) DropTombstones();
    }
    m_sorted = m_size;
    return true;
}

void CChildRegistry::DropTombstones() {
    std::uintptr_t* slots = Slots();
    m_size = static_cast<std::uint32_t>(std::remove_if(slots, slots + m_size, IsDead) - slots);
    m_dead = 0;
    m_sorted = m_size;
}

bool CChildRegistry::Contains(const CControlBase* child) const {
    Normalize();
    const std::uintptr_t key = AddressOf(child);
    const std::size_t i = LowerBound(key);
    return i < m_size && Slots()[i] == key;
}

CControlBase* CChildRegistry::Seek(std::uintptr_t after, std::size_t& hint) {
    Normalize();
    const std::uintptr_t* slots = Slots();
    std::size_t i = LowerBound(after);
    if (i < m_size && Key(slots[i]) == after) ++i;
    for (; i < m_size; ++i) {
        if (!IsDead(slots[i])) {
            hint = i;
            return reinterpret_cast<CControlBase*>(slots[i]);
        }
    }
    hint = kNoHint;
    return nullptr;
}

}  // namespace tov
