#include "controls/ChildRegistry.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace tov {

namespace {

std::uintptr_t AddressOf(const CControlBase* child) { return reinterpret_cast<std::uintptr_t>(child); }

constexpr std::uint32_t kFirstCapacity = 8;

}  // namespace

CChildRegistry::~CChildRegistry() {
    if (Block* block = HeapBlock()) ::operator delete(block);
}

std::size_t CChildRegistry::LowerBound(const Block& block, std::uintptr_t key) {
    const std::uintptr_t* first = block.Slots();
    const std::uintptr_t* found = std::lower_bound(first, first + block.sorted, key,
                                                   [](std::uintptr_t slot, std::uintptr_t k) { return Key(slot) < k; });
    return static_cast<std::size_t>(found - first);
}

void CChildRegistry::Merge(Block& block) {
    std::uintptr_t* first = block.Slots();
    std::sort(first + block.sorted, first + block.size);  // tail slots are live: no dead bit to mask
    std::inplace_merge(first, first + block.sorted, first + block.size,
                       [](std::uintptr_t a, std::uintptr_t b) { return Key(a) < Key(b); });
    block.sorted = block.size;
}

void CChildRegistry::MoveToHeap() {
    Block* block = static_cast<Block*>(::operator new(sizeof(Block) + kFirstCapacity * sizeof(std::uintptr_t)));
    block->capacity = kFirstCapacity;
    block->size = 0;
    block->dead = 0;
    for (const std::uintptr_t word : m_words) {
        if (word != 0) block->Slots()[block->size++] = word;
    }
    block->sorted = block->size;  // the inline words are in ascending order
    m_words[0] = reinterpret_cast<std::uintptr_t>(block) | kHeapTag;
    m_words[1] = 0;
}

void CChildRegistry::Append(std::uintptr_t slot) {
    Block* block = HeapBlock();
    if (block->size == block->capacity) {
        if (block->capacity > std::numeric_limits<std::uint32_t>::max() / 4) throw std::length_error("CChildRegistry");
        const std::uint32_t capacity = block->capacity * 2;
        Block* grown = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(std::uintptr_t)));
        *grown = *block;
        grown->capacity = capacity;
        std::copy(block->Slots(), block->Slots() + block->size, grown->Slots());
        ::operator delete(block);
        m_words[0] = reinterpret_cast<std::uintptr_t>(grown) | kHeapTag;
        block = grown;
    }
    block->Slots()[block->size++] = slot;
}

void CChildRegistry::Insert(CControlBase* child) {
    const std::uintptr_t key = AddressOf(child);
    if (!HeapBlock()) {
        if (m_words[0] == 0) {
            m_words[0] = key;
            return;
        }
        if (m_words[1] == 0) {
            if (key > m_words[0]) {
                m_words[1] = key;
            } else {
                m_words[1] = m_words[0];
                m_words[0] = key;
            }
            return;
        }
        MoveToHeap();
    }
    Block& block = *HeapBlock();
    std::uintptr_t* slots = block.Slots();
    if (block.size == 0 || (block.sorted == block.size && key > Key(slots[block.size - 1]))) {
        Append(key);
        Block& grown = *HeapBlock();
        grown.sorted = grown.size;
        return;
    }
    // Re-registration after a removal, or a tombstone beside the place the address
    // belongs: reuse that slot, which keeps the sorted part sorted.
    const std::size_t i = LowerBound(block, key);
    if (i < block.sorted && slots[i] == key) return;  // already registered
    if (i < block.sorted && IsDead(slots[i])) {
        slots[i] = key;
        --block.dead;
        return;
    }
    if (i > 0 && IsDead(slots[i - 1])) {
        slots[i - 1] = key;
        --block.dead;
        return;
    }
    Append(key);  // out of order: merged before the next ordered access
}

bool CChildRegistry::Erase(const CControlBase* child) {
    const std::uintptr_t key = AddressOf(child);
    Block* heap = HeapBlock();
    if (!heap) {
        if (key == 0) return false;
        if (m_words[0] == key) {
            m_words[0] = m_words[1];
            m_words[1] = 0;
            return true;
        }
        if (m_words[1] == key) {
            m_words[1] = 0;
            return true;
        }
        return false;
    }
    Block& block = *heap;
    Normalize(block);
    std::uintptr_t* slots = block.Slots();
    // A container emptied first to last leaves its tombstones in front: the
    // child is then the first live slot, found without a search.
    std::size_t i = block.dead;
    if (i >= block.size || slots[i] != key) i = LowerBound(block, key);
    if (i == block.size || slots[i] != key) return false;  // absent, or a tombstone
    if (i + 1 == block.size) {
        --block.size;
        while (block.size > 0 && IsDead(slots[block.size - 1])) {
            --block.size;
            --block.dead;
        }
    } else {
        slots[i] |= kDeadBit;
        ++block.dead;
        if (block.dead > block.size - block.dead) DropTombstones(block);
    }
    block.sorted = block.size;
    return true;
}

void CChildRegistry::DropTombstones(Block& block) {
    std::uintptr_t* slots = block.Slots();
    block.size = static_cast<std::uint32_t>(std::remove_if(slots, slots + block.size, IsDead) - slots);
    block.dead = 0;
    block.sorted = block.size;
}

bool CChildRegistry::Contains(const CControlBase* child) const {
    const std::uintptr_t key = AddressOf(child);
    Block* heap = HeapBlock();
    if (!heap) return key != 0 && (m_words[0] == key || m_words[1] == key);
    Normalize(*heap);
    const std::size_t i = LowerBound(*heap, key);
    return i < heap->size && heap->Slots()[i] == key;
}

CControlBase* CChildRegistry::Seek(std::uintptr_t after, std::size_t& hint) {
    Block& block = *HeapBlock();
    Normalize(block);
    const std::uintptr_t* slots = block.Slots();
    std::size_t i = LowerBound(block, after);
    if (i < block.size && Key(slots[i]) == after) ++i;
    for (; i < block.size; ++i) {
        if (!IsDead(slots[i])) {
            hint = i;
            return reinterpret_cast<CControlBase*>(slots[i]);
        }
    }
    hint = kNoHint;
    return nullptr;
}

}  // namespace tov
