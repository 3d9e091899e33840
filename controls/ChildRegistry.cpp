#include "controls/ChildRegistry.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace tov {

namespace {

std::uintptr_t AddressOf(const CControlBase* child) { return reinterpret_cast<std::uintptr_t>(child); }

constexpr std::uint32_t kFirstCapacity = 8;

// The end of the ascending run that starts at `from`.
std::uintptr_t* RunEnd(std::uintptr_t* from, std::uintptr_t* last) {
  if (from == last) return last;
  while (from + 1 != last && from[0] < from[1]) ++from;
  return from + 1;
}

// Sorts by merging neighbouring ascending runs, pass after pass. A tail is
// mostly one run: children registered in ascending order after one that was
// out of order. std::inplace_merge uses a buffer when it can get one and
// works in place otherwise, so this throws nothing.
void SortRuns(std::uintptr_t* first, std::uintptr_t* last) {
  for (;;) {
    bool merged = false;
    for (std::uintptr_t* from = first; from != last;) {
      std::uintptr_t* middle = RunEnd(from, last);
      if (middle == last) break;
      std::uintptr_t* end = RunEnd(middle, last);
      std::inplace_merge(from, middle, end);
      merged = true;
      from = end;
    }
    if (!merged) return;
  }
}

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
  // Tail slots are live: no dead bit to mask.
  SortRuns(first + block.sorted, first + block.size);
  std::inplace_merge(first, first + block.sorted, first + block.size,
                     [](std::uintptr_t a, std::uintptr_t b) { return Key(a) < Key(b); });
  block.sorted = block.size;
  block.lastErased = 0;
}

void CChildRegistry::MoveToHeap() {
  Block* block = static_cast<Block*>(::operator new(sizeof(Block) + kFirstCapacity * sizeof(std::uintptr_t)));
  block->capacity = kFirstCapacity;
  block->size = 0;
  block->dead = 0;
  block->lastErased = 0;
  block->unused = 0;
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
  // A container emptied first to last erases, time after time, the first
  // live slot after the one erased before: found without a search.
  // A few slots at most: tombstones may lie in between where an erase in
  // another order left them.
  std::size_t i = block.lastErased;
  for (std::size_t look = 0; look < 4 && i < block.size && IsDead(slots[i]); ++look) ++i;
  if (i >= block.size || slots[i] != key) i = LowerBound(block, key);
  if (i == block.size || slots[i] != key) return false;  // absent, or a tombstone
  block.lastErased = static_cast<std::uint32_t>(i);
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
  block.lastErased = 0;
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
