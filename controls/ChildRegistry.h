#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tov {

class CControlBase;

// The registry of a control's children: each child once, visited in ascending
// address order. It does not own the children and never dereferences them.
//
// It takes two words inside its control. Up to two children (a list entry has
// its highlight and its icon) live in those words themselves, in ascending
// order, so that such a control allocates nothing and its walk reads nothing
// outside the control's first cache line. More children move to a heap block
// that the first word points to: an array of addresses kept sorted, so that a
// walk over 100,000 children is a linear scan. Children are mostly registered
// in ascending address order (list nodes allocated one after another), which
// appends; any other order goes to an unsorted tail that is merged in before
// the next ordered access. Removal leaves a tombstone (the address with its
// low bit set) that is dropped when it is the last slot or when tombstones
// outnumber the live entries, so emptying a container front to back costs
// O(n log n), not O(n^2). A registry that has moved to the heap stays there.
class CChildRegistry {
 public:
  CChildRegistry() = default;
  ~CChildRegistry();
  CChildRegistry(const CChildRegistry&) = delete;
  CChildRegistry& operator=(const CChildRegistry&) = delete;

  // Adds child, which must not be in this registry already (the caller checks).
  // Throws std::bad_alloc (std::length_error past 2^31 children) when the
  // registry cannot grow; it is unchanged then.
  void Insert(CControlBase* child);
  // Removes child; false, and nothing changed, when child is not registered here.
  bool Erase(const CControlBase* child);
  bool Contains(const CControlBase* child) const;
  std::size_t Size() const {
    if (const Block* block = HeapBlock()) return block->size - block->dead;
    return (m_words[0] != 0) + (m_words[1] != 0);
  }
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
    if (!HeapBlock()) return ForEachInline(visit);
    std::uintptr_t last = 0;
    std::size_t hint = kNoHint;
    while (CControlBase* child = Next(last, hint)) {
      const Block* block = HeapBlock();
      const std::uintptr_t* slots = block->Slots();
      if (hint + kFar < block->size) Layout::Prefetch(reinterpret_cast<const CControlBase*>(Key(slots[hint + kFar])));
      // A tombstone's control is gone: its registry is not to be read.
      if (hint + kNear < block->size && !IsDead(slots[hint + kNear])) {
        const CChildRegistry& upcoming =
            Layout::Registry(reinterpret_cast<const CControlBase*>(Key(slots[hint + kNear])));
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
    if (!HeapBlock()) return ForEachInline(visit);
    std::uintptr_t last = 0;
    std::size_t hint = kNoHint;
    while (CControlBase* child = Next(last, hint)) {
      const Block* block = HeapBlock();
      if (hint + kFar < block->size) PrefetchLine(Key(block->Slots()[hint + kFar]));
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
  // Marks m_words[0] as the address of a Block; a control's address never has it.
  static constexpr std::uintptr_t kHeapTag = 2;
  static constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);
  // Prefetch distances in slots; a tenth of a microsecond of memory latency
  // covers several children's worth of walk.
  static constexpr std::size_t kFar = 16;
  static constexpr std::size_t kNear = 8;

  // The heap form: a header and `capacity` slots after it, in one allocation.
  // Slots()[0, sorted) is sorted by Key; the tail [sorted, size) holds live
  // addresses in registration order, none of them also in the sorted part.
  // Tombstones (dead of them) are all in the sorted part.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    std::uint32_t sorted;
    std::uint32_t dead;
    // The slot of the last erase (a hint, checked before it is used): a
    // container emptied first to last finds its next child after it.
    std::uint32_t lastErased;
    std::uint32_t unused;
    std::uintptr_t* Slots() { return reinterpret_cast<std::uintptr_t*>(this + 1); }
    const std::uintptr_t* Slots() const { return reinterpret_cast<const std::uintptr_t*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(std::uintptr_t) == 0);

  static std::uintptr_t Key(std::uintptr_t slot) { return slot & ~kDeadBit; }
  static bool IsDead(std::uintptr_t slot) { return (slot & kDeadBit) != 0; }

  Block* HeapBlock() const {
    return (m_words[0] & kHeapTag) ? reinterpret_cast<Block*>(m_words[0] & ~kHeapTag) : nullptr;
  }

  // The walk over the inline children: the first one above the last visited,
  // looked up again after every visit, which may have changed them.
  template <class Visit>
  bool ForEachInline(Visit& visit) {
    std::uintptr_t last = 0;
    for (;;) {
      if (const Block* block = HeapBlock()) {
        // A visit registered a third child: go on in the heap form.
        (void)block;
        return ForEachAfter(last, visit);
      }
      std::uintptr_t next = 0;
      if (m_words[0] > last)
        next = m_words[0];
      else if (m_words[1] > last)
        next = m_words[1];
      if (next == 0) return true;
      last = next;
      if (!visit(reinterpret_cast<CControlBase*>(next))) return false;
    }
  }
  template <class Visit>
  bool ForEachAfter(std::uintptr_t last, Visit& visit) {
    std::size_t hint = kNoHint;
    while (CControlBase* child = Seek(last, hint)) {
      last = reinterpret_cast<std::uintptr_t>(child);
      if (!visit(child)) return false;
    }
    return true;
  }

  // Layout::Prefetch for the children kept inside the registry, or the start of
  // the slot array when they live on the heap. Reads only this registry. Written
  // without a loop, which GCC would drop for the same reason as a call.
  template <class Layout>
  [[gnu::always_inline]] void PrefetchFirstChildren() const {
    if (m_words[0] & kHeapTag) {
      __builtin_prefetch(reinterpret_cast<const void*>(m_words[0] & ~kHeapTag));
      return;
    }
    if (m_words[0] != 0) Layout::Prefetch(reinterpret_cast<const CControlBase*>(m_words[0]));
    if (m_words[1] != 0) Layout::Prefetch(reinterpret_cast<const CControlBase*>(m_words[1]));
  }

  // The first live child whose address is above `after`, or none (heap form).
  // hint is where the previous call found `after`; when that slot still holds
  // it (the registry did not change), the step is O(1) and stays inline.
  CControlBase* Next(std::uintptr_t after, std::size_t& hint) {
    Block* block = HeapBlock();
    if (block->sorted == block->size) {
      const std::uintptr_t* slots = block->Slots();
      std::size_t i = after == 0 ? 0 : hint + 1;
      if (after == 0 || (hint < block->size && Key(slots[hint]) == after)) {
        for (; i < block->size; ++i) {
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
  static std::size_t LowerBound(const Block& block, std::uintptr_t key);
  // Merges the unsorted tail into the sorted part.
  static void Normalize(Block& block) {
    if (block.sorted != block.size) Merge(block);
  }
  static void Merge(Block& block);
  // Moves the inline children to a heap block with room for more.
  void MoveToHeap();
  void Append(std::uintptr_t slot);
  static void DropTombstones(Block& block);

  // Inline form: the children's addresses, ascending, 0 where none (a single
  // child is in m_words[0]). Heap form: m_words[0] is the Block's address
  // with kHeapTag, m_words[1] is 0.
  std::uintptr_t m_words[2] = {};
};

}  // namespace tov
