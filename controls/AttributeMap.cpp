#include "controls/AttributeMap.h"

#include <algorithm>
#include <new>
#include <utility>

namespace tov {

namespace {
constexpr std::uint32_t kFirstCapacity = 6;  // what a control registered under a screen holds
}  // namespace

CAttributeMap::CAttributeMap(const CAttributeMap& other) : m_block(other.m_block), m_parent(other.m_parent) {
  if (m_block) ++m_block->owners;
}

CAttributeMap& CAttributeMap::operator=(const CAttributeMap& other) {
  if (other.m_block) ++other.m_block->owners;
  Release(m_block);
  m_block = other.m_block;
  m_parent = other.m_parent;
  return *this;
}

CAttributeMap::~CAttributeMap() { Release(m_block); }

CAttributeMap::Block* CAttributeMap::MakeBlock(const Block* from, std::uint32_t capacity) {
  const std::size_t bytes = sizeof(Block) + Block::KeyBytes(capacity) + capacity * sizeof(AttrValue);
  Block* block = static_cast<Block*>(::operator new(bytes));
  block->owners = 1;
  block->size = from ? from->size : 0;
  block->capacity = capacity;
  block->unused = 0;
  if (from) {
    std::copy(from->Keys(), from->Keys() + from->size, block->Keys());
    std::copy(from->Values(), from->Values() + from->size, block->Values());
  }
  return block;
}

void CAttributeMap::Release(Block* block) {
  if (block && --block->owners == 0) ::operator delete(block);
}

CAttributeMap::Block& CAttributeMap::Own(bool growing) {
  const bool full = !m_block || (growing && m_block->size == m_block->capacity);
  if (!full && m_block->owners == 1) return *m_block;
  std::uint32_t capacity = m_block ? m_block->capacity : kFirstCapacity;
  if (full && m_block) capacity *= 2;
  Block* copy = MakeBlock(m_block, capacity);
  Release(m_block);
  m_block = copy;
  return *copy;
}

std::size_t CAttributeMap::LowerBound(AttrKey key) const {
  const std::size_t size = Size();
  if (size == 0) return 0;
  const AttrKey* keys = m_block->Keys();
  if (size > 12) return static_cast<std::size_t>(std::lower_bound(keys, keys + size, key) - keys);
  std::size_t i = 0;
  while (i < size && keys[i] < key) ++i;
  return i;
}

void CAttributeMap::Set(AttrKey key, AttrValue value) {
  const std::size_t i = LowerBound(key);
  if (i < Size() && m_block->Keys()[i] == key) {
    if (key == ATTR_PARENT) {
      m_parent = value;
    } else if (m_block->Values()[i] != value) {
      Own(false).Values()[i] = value;
    }
    return;
  }
  Block& block = Own(true);
  std::copy_backward(block.Keys() + i, block.Keys() + block.size, block.Keys() + block.size + 1);
  std::copy_backward(block.Values() + i, block.Values() + block.size, block.Values() + block.size + 1);
  block.Keys()[i] = key;
  block.Values()[i] = key == ATTR_PARENT ? 0 : value;
  ++block.size;
  if (key == ATTR_PARENT) m_parent = value;
}

namespace {

// The last registrations' blocks on this thread: a map whose block holds the
// entries of `before` that inherits from block `inherited` ends up with
// `result`'s block. Held, so that the blocks keep their addresses and stay
// unchanged (a block with two owners is copied before a change). A few of
// them, since registrations alternate: an entry under the list, then its
// children under the entry.
struct InheritMemo {
  CAttributeMap before;
  CAttributeMap inherited;
  CAttributeMap result;
};
constexpr std::size_t kMemos = 4;

}  // namespace

bool CAttributeMap::SameEntries(const Block* a, const Block* b) {
  if (a == b) return true;
  if (!a || !b || a->size != b->size) return false;
  return std::equal(a->Keys(), a->Keys() + a->size, b->Keys()) &&
         std::equal(a->Values(), a->Values() + a->size, b->Values());
}

void CAttributeMap::Inherit(const CAttributeMap& inherited, AttrValue parent) {
  thread_local InheritMemo memos[kMemos];
  thread_local std::size_t nextMemo = 0;
  // Controls are made one after another with the same entries, each in a
  // block of its own, so the entries are compared, not the blocks.
  for (const InheritMemo& memo : memos) {
    if (memo.result.m_block && inherited.m_block == memo.inherited.m_block &&
        SameEntries(m_block, memo.before.m_block)) {
      *this = memo.result;
      m_parent = parent;
      return;
    }
  }
  // Worked out on a copy, so that the map is unchanged if an allocation
  // fails, and read from a copy, since `inherited` may be this very map.
  const CAttributeMap from = inherited;
  const CAttributeMap before = *this;
  CAttributeMap result = *this;
  result.Set(ATTR_PARENT, parent);
  for (std::size_t i = 0; i < from.Size(); ++i) {
    const Entry entry = from.At(i);
    if (entry.key >= ATTR_LOCAL_BASE) break;
    result.Set(entry.key, entry.value);
  }
  if (from.m_block) {
    InheritMemo& memo = memos[nextMemo];
    nextMemo = (nextMemo + 1) % kMemos;
    memo.before = before;
    memo.inherited = from;
    memo.result = result;
  }
  *this = result;
}

}  // namespace tov
