#pragma once

#include "controls/Attributes.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tov {

// The attribute map of one control: unique keys, kept in ascending unsigned order.
//
// Two words inside the control. The entries live in a block on the heap that
// maps with the same entries share (copies, and controls registered under
// parents with the same inherited entries, see Inherit), and that a map copies
// before it changes it: a list of 100,000 entries, whose controls all hold the
// same five or six entries, keeps one block for them all. ATTR_PARENT, which
// differs from control to control, keeps its key in the block and its value in
// the map itself.
//
// Maps that share a block count their owners without atomic operations: like
// the tree, the maps of one tree are used by one thread at a time.
class CAttributeMap {
 public:
  struct Entry {
    AttrKey key;
    AttrValue value;
  };

  // The entries in ascending key order, by value; invalidated by the next change.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    Iterator() = default;
    Entry operator*() const { return m_map->At(m_index); }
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
    Iterator(const CAttributeMap* map, std::size_t index) : m_map(map), m_index(index) {}
    const CAttributeMap* m_map = nullptr;
    std::size_t m_index = 0;
  };

  CAttributeMap() = default;
  // Shares other's block; allocates nothing.
  CAttributeMap(const CAttributeMap& other);
  CAttributeMap& operator=(const CAttributeMap& other);
  ~CAttributeMap();

  // The value under key, or 0 when the key is absent.
  AttrValue Get(AttrKey key) const {
    const std::size_t i = LowerBound(key);
    return i < Size() && m_block->Keys()[i] == key ? ValueAt(i) : 0;
  }
  bool Contains(AttrKey key) const {
    const std::size_t i = LowerBound(key);
    return i < Size() && m_block->Keys()[i] == key;
  }
  // Stores value under key, adding the key or overwriting its value. Throws
  // std::bad_alloc when the map must copy its block (shared, or too small)
  // and cannot; the map is unchanged then. Storing the value a key already
  // holds, and any value under a present ATTR_PARENT, allocates nothing.
  void Set(AttrKey key, AttrValue value);
  // What a control's registration under a parent does to its map: ATTR_PARENT
  // set to `parent`, then every entry of `inherited` below ATTR_LOCAL_BASE
  // stored. Controls registered one after another under the same kind of
  // parent end up sharing one block. Throws std::bad_alloc as Set does; the
  // map is unchanged then.
  void Inherit(const CAttributeMap& inherited, AttrValue parent);

  std::size_t Size() const { return m_block ? m_block->size : 0; }
  // The i-th entry in ascending key order; i < Size().
  Entry At(std::size_t i) const { return Entry{m_block->Keys()[i], ValueAt(i)}; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, Size()); }

 private:
  // A header, then `capacity` keys, then `capacity` values, in one allocation.
  struct Block {
    std::uint32_t owners;
    std::uint32_t size;
    std::uint32_t capacity;
    std::uint32_t unused;
    AttrKey* Keys() { return reinterpret_cast<AttrKey*>(this + 1); }
    const AttrKey* Keys() const { return reinterpret_cast<const AttrKey*>(this + 1); }
    AttrValue* Values() { return reinterpret_cast<AttrValue*>(reinterpret_cast<char*>(this + 1) + KeyBytes(capacity)); }
    const AttrValue* Values() const {
      return reinterpret_cast<const AttrValue*>(reinterpret_cast<const char*>(this + 1) + KeyBytes(capacity));
    }
    static std::size_t KeyBytes(std::uint32_t capacity) {
      const std::size_t bytes = capacity * sizeof(AttrKey);
      return (bytes + alignof(AttrValue) - 1) / alignof(AttrValue) * alignof(AttrValue);
    }
  };
  static_assert(sizeof(Block) % alignof(AttrValue) == 0);

  // A block of `capacity` slots holding the entries of `from` (none for null).
  static Block* MakeBlock(const Block* from, std::uint32_t capacity);
  static void Release(Block* block);
  // Whether two blocks (none for the empty map) hold the same entries.
  static bool SameEntries(const Block* a, const Block* b);
  // The block, owned by this map alone and with room for one more entry.
  Block& Own(bool growing);

  AttrValue ValueAt(std::size_t i) const { return m_block->Keys()[i] == ATTR_PARENT ? m_parent : m_block->Values()[i]; }
  // Index of the first entry whose key is not below key.
  std::size_t LowerBound(AttrKey key) const;

  Block* m_block = nullptr;  // shared; none while the map is empty
  AttrValue m_parent = 0;    // ATTR_PARENT's value while the block holds its key
};

}  // namespace tov
