#include "filelist/FileItemArray.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "controls/AbsPosScope.h"
#include "filelist/EntryNotes.h"
#include "gfx/Canvas.h"
#include "gfx/TextRenderer.h"
#include "screen/PellamVisualControlBaseT.h"

namespace {

using Base = tov::CControlArray<CFileItem>;

// How far a text's glyphs may reach above its top and below it: the text
// control draws nothing when its top lies farther than this outside the frame.
int TextLineHeight() {
  static const int height = kbt::TextRenderer::Shared().LineHeight();
  return height;
}

// Division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: FloorDiv(-7, 15) is -1, while FloorDiv(-30, 15) stays -2.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

CFileItemArray::CFileItemArray() { m_typeName = kTypeName; }

CFileItemArray::~CFileItemArray() { Clear(); }

CFileItemArray* CFileItemArray::HolderOf(CFileItem& entry) {
  if ((entry.m_containerFlags & kIndexed) == 0) return nullptr;
  tov::CControlBase* registrar = entry.GetRegistrar();
  if (registrar == nullptr || typeid(*registrar) != typeid(CFileItemArray)) return nullptr;
  CFileItemArray* list = static_cast<CFileItemArray*>(registrar);
  if (list->m_stale) return nullptr;  // the next Rebuild looks at every entry
  const std::size_t slot = entry.m_containerSlot;
  if (slot < list->m_order.size() && &*list->m_order[slot] == &entry) return list;
  // An entry an edit moved and no walk has placed since: its position is
  // among those not placed yet (a rare case: the walks place what they visit).
  for (std::size_t at = list->m_unplacedFrom; at < list->m_order.size(); ++at) {
    if (&*list->m_order[at] != &entry) continue;
    entry.m_containerSlot = static_cast<std::uint32_t>(at);  // its row follows when a walk or a slice reaches it
    return list;
  }
  return nullptr;
}

void CFileItemArray::NoteMoved(CFileItem& entry) {
  if (CFileItemArray* list = HolderOf(entry)) list->Place(entry);
}

void CFileItemArray::NoteLit(CFileItem& entry) {
  if (CFileItemArray* list = HolderOf(entry)) list->Fade(entry);
}

void CFileItemArray::NoteChanged(CFileItem& entry) {
  if (CFileItemArray* list = HolderOf(entry)) {
    // m_broken is reset by the next Rebuild, but this flag is carried over and makes Track set
    // m_broken again.
    entry.m_containerFlags |= kTampered;
    list->m_broken = true;
  }
}

void NoteEntryMoved(CFileItem& entry) { CFileItemArray::NoteMoved(entry); }

void NoteEntryLit(CFileItem& entry) { CFileItemArray::NoteLit(entry); }

void NoteEntryChanged(CFileItem& entry) { CFileItemArray::NoteChanged(entry); }

void CFileItemArray::RegistControl1(tov::CControlBase* child) {
  Base::RegistControl1(child);
  if (m_editing) return;
  const bool fresh = !m_items.empty() && child == static_cast<tov::CControlBase*>(&m_items.back()) &&
                     m_order.size() + 1 == m_items.size();
  if (fresh && !m_stale && child->GetRegistrar() == this)
    Track(std::prev(m_items.end()));
  else
    m_stale = true;
}

bool CFileItemArray::UnregistControl(tov::CControlBase* child) {
  const bool removed = Base::UnregistControl(child);
  // Later entries would need new slots. Only marking the index means that many removals in a row
  // cost one Rebuild, at the next walk.
  if (removed) m_stale = true;
  return removed;
}

bool CFileItemArray::RemoveControl(tov::CControlBase* child) {
  const bool removed = Base::RemoveControl(child);
  if (removed && !m_editing) m_stale = true;
  return removed;
}

void CFileItemArray::Track(Slot entry) {
  m_order.push_back(entry);
  Admit(*entry, m_order.size() - 1);
}

void CFileItemArray::Admit(CFileItem& entry, std::size_t slot) {
  if (slot > std::numeric_limits<std::uint32_t>::max()) {
    m_broken = true;
    return;
  }
  entry.m_containerSlot = static_cast<std::uint32_t>(slot);
  entry.m_containerFlags = static_cast<std::uint8_t>((entry.m_containerFlags & kTampered) | kIndexed);

  // The subtree the walks know: the entry with its highlight and icon, which
  // have no children and are placed relative to it.
  const CPellam2dSquare2& highlight = entry.GetHighlight();
  const CPellamImage2& icon = entry.GetIcon();
  const bool known = (entry.m_containerFlags & kTampered) == 0 && entry.GetParentLink() == this &&
                     entry.GetAttribute(tov::ATTR_KIND) == tov::KIND_VISUAL && entry.GetChildCount() == 2 &&
                     entry.HasChild(&highlight) && entry.HasChild(&icon) && highlight.GetChildCount() == 0 &&
                     icon.GetChildCount() == 0 && highlight.GetParentLink() == &entry && icon.GetParentLink() == &entry;
  if (!known) m_broken = true;
  const tov::rect h = highlight.GetRect();
  const tov::rect i = icon.GetRect();
  int iconBottom = i.bottom;
  if (const kbt::Picture* picture = icon.GetPicture()) {
    const long long drawn = static_cast<long long>(i.top) + picture->height;
    iconBottom = static_cast<int>(std::clamp<long long>(drawn, iconBottom, std::numeric_limits<int>::max()));
  }
  m_reachTop = std::min({m_reachTop, h.top, h.bottom, i.top, i.bottom});
  m_reachBottom = std::max({m_reachBottom, h.top, h.bottom, i.top, iconBottom});

  if (slot == 0) m_firstTop = entry.GetRect().top;
  entry.m_containerFlags |= kMisplaced;
  ++m_misplaced;
  Place(entry);
  Fade(entry);
}

void CFileItemArray::Place(CFileItem& entry) {
  const tov::rect r = entry.GetRect();
  // The entry's own extent below its top (a text draws from its top whatever its height).
  const long long height = static_cast<long long>(r.bottom) - r.top;
  m_reachBottom = static_cast<int>(std::clamp<long long>(height, m_reachBottom, std::numeric_limits<int>::max()));
  const std::size_t slot = entry.m_containerSlot;
  if (slot == 0 && r.top != m_firstTop) {
    if (m_order.size() > 1) {
      m_stale = true;  // every other entry's row moves with the first
      return;
    }
    m_firstTop = r.top;
  }
  // With m_firstTop 10, slot 3 belongs at 10 + 3 * kPitch. The sum is 64-bit, so a long list does
  // not overflow it.
  const bool placed =
      r.top == static_cast<long long>(m_firstTop) + static_cast<long long>(kPitch) * static_cast<long long>(slot);
  // The count changes only when the flag does, so repeated reports of the same place do not count
  // twice.
  const bool wasMisplaced = (entry.m_containerFlags & kMisplaced) != 0;
  if (placed && wasMisplaced) {
    entry.m_containerFlags &= static_cast<std::uint8_t>(~kMisplaced);
    --m_misplaced;
  } else if (!placed && !wasMisplaced) {
    entry.m_containerFlags |= kMisplaced;
    ++m_misplaced;
  }
}

void CFileItemArray::Fade(CFileItem& entry) {
  // The flag keeps an entry from being listed twice. It also protects DoFrameChildren: a fading
  // entry sets its alpha and so reports here during that loop, where a push_back could invalidate
  // the iteration.
  if ((entry.m_containerFlags & kFading) != 0 || entry.GetHighlight().GetAlpha() == 0) return;
  entry.m_containerFlags |= kFading;
  m_fading.push_back(&entry);
}

void CFileItemArray::Forget() {
  m_order.clear();
  m_fading.clear();
  m_candidates.clear();
  m_firstTop = 0;
  m_reachTop = 0;
  m_reachBottom = 0;
  m_misplaced = 0;
  m_stale = false;
  m_broken = false;
  m_unplacedFrom = kAllPlaced;
}

void CFileItemArray::Rebuild() {
  // Entries an edit moved and no walk placed yet go to their rows first, by
  // the list's order (which the index's followed); entries are not looked
  // at through the index here, which may hold some no longer there.
  if (m_unplacedFrom != kAllPlaced) {
    std::size_t slot = 0;
    for (CFileItem& entry : m_items) {
      if (slot >= m_unplacedFrom && (entry.m_containerFlags & (kIndexed | kMisplaced)) == kIndexed) {
        const tov::rect r = entry.GetRect();
        const int row = m_firstTop + kPitch * static_cast<int>(slot);
        if (r.top != row) entry.SetPos(r.left, row);  // not followed: the index is stale
      }
      ++slot;
    }
  }
  Forget();
  if (m_items.empty()) {
    // Let go of what a long list held.
    std::vector<Slot>().swap(m_order);
    std::vector<CFileItem*>().swap(m_fading);
    std::vector<CFileItem*>().swap(m_candidates);
  }
  if (GetChildCount() != m_items.size()) m_broken = true;
  m_order.reserve(m_items.size());
  for (Slot entry = m_items.begin(); entry != m_items.end(); ++entry) {
    if (entry->GetRegistrar() != this) m_broken = true;
    entry->m_containerFlags &= kTampered;
    Track(entry);
  }
}

void CFileItemArray::Refresh() {
  if (m_stale) Rebuild();
}

CFileItem* CFileItemArray::At(std::size_t slot) {
  Refresh();
  return slot < m_order.size() ? &*m_order[slot] : nullptr;
}

void CFileItemArray::Edit(const std::vector<std::size_t>& removed, const std::vector<Insertion>& inserted, int left) {
  Refresh();
  const std::size_t count = m_order.size();
  m_candidates.clear();
  m_editing = true;
  // The new entries first, each before the one it is to precede, so that
  // the list's own order stays the rows' order.
  struct Made {
    std::size_t before;
    Slot entry;
  };
  std::vector<Made> made;
  made.reserve(inserted.size());
  std::size_t lastBefore = 0;
  for (const Insertion& insertion : inserted) {
    if (insertion.before > count || insertion.before < lastBefore) continue;
    lastBefore = insertion.before;
    const Slot at = insertion.before < count ? m_order[insertion.before] : m_items.end();
    const Slot entry = m_items.emplace(at, insertion.path.c_str(), insertion.kind);
    try {
      RegistControl(&*entry);
    } catch (...) {
      m_items.erase(entry);
      m_editing = false;
      m_stale = true;
      throw;
    }
    made.push_back(Made{insertion.before, entry});
  }
  // The entries that go.
  std::vector<bool> gone(count, false);
  std::size_t goneCount = 0;
  for (const std::size_t slot : removed) {
    if (slot >= count || gone[slot]) continue;
    gone[slot] = true;
    ++goneCount;
    CFileItem& entry = *m_order[slot];
    if ((entry.m_containerFlags & kFading) != 0) std::erase(m_fading, &entry);
    if ((entry.m_containerFlags & kMisplaced) != 0) --m_misplaced;
  }
  // Where the fading entries go (they are placed: a fade is no walk's to
  // find by row), counted from their old positions.
  std::vector<std::size_t> goneSlots;
  goneSlots.reserve(goneCount);
  for (std::size_t slot = 0; slot < count && goneSlots.size() < goneCount; ++slot)
    if (gone[slot]) goneSlots.push_back(slot);
  std::vector<std::size_t> fadingSlots;
  fadingSlots.reserve(m_fading.size());
  for (CFileItem* entry : m_fading) {
    const std::size_t old = entry->m_containerSlot;
    const auto below = std::lower_bound(goneSlots.begin(), goneSlots.end(), old) - goneSlots.begin();
    const auto before =
        std::upper_bound(made.begin(), made.end(), old, [](std::size_t at, const Made& m) { return at < m.before; }) -
        made.begin();
    fadingSlots.push_back(old - static_cast<std::size_t>(below) + static_cast<std::size_t>(before));
  }
  // The new order, in one pass.
  std::vector<Slot> order;
  order.reserve(count - goneCount + made.size());
  std::vector<std::size_t> madeSlots;
  madeSlots.reserve(made.size());
  std::size_t firstChanged = count + made.size();
  std::size_t next = 0;
  for (std::size_t slot = 0; slot <= count; ++slot) {
    for (; next < made.size() && made[next].before == slot; ++next) {
      firstChanged = std::min(firstChanged, order.size());
      madeSlots.push_back(order.size());
      order.push_back(made[next].entry);
    }
    if (slot == count) break;
    if (gone[slot]) {
      firstChanged = std::min(firstChanged, order.size());
      // Out of the index first: its parts leaving it as it goes are no change to follow.
      m_order[slot]->m_containerFlags = 0;
      m_items.erase(m_order[slot]);  // it leaves the registry as it goes
      continue;
    }
    order.push_back(m_order[slot]);
  }
  m_editing = false;
  m_order.swap(order);
  // The entries from the first change on take their new positions and rows
  // as the walks reach them (PlaceAt); the new ones and the fading ones now.
  m_unplacedFrom = std::min(m_unplacedFrom, firstChanged);
  for (std::size_t i = 0; i < m_fading.size(); ++i) {
    if (fadingSlots[i] < m_order.size() && &*m_order[fadingSlots[i]] == m_fading[i]) PlaceAt(fadingSlots[i]);
  }
  for (const std::size_t slot : madeSlots) {
    CFileItem& entry = *m_order[slot];
    // Placed before it is taken in, so that as the first entry it keeps the list's top.
    entry.SetPos(left, m_firstTop + kPitch * static_cast<int>(slot));
    Admit(entry, slot);
  }
}

void CFileItemArray::PlaceAt(std::size_t slot) {
  CFileItem& entry = *m_order[slot];
  entry.m_containerSlot = static_cast<std::uint32_t>(slot);
  if ((entry.m_containerFlags & kMisplaced) != 0) return;  // placed by other code: left there
  const int row = m_firstTop + kPitch * static_cast<int>(slot);
  const tov::rect r = entry.GetRect();
  if (r.top != row) entry.SetPos(r.left, row);
}

void CFileItemArray::PlaceFrom(std::size_t limit) {
  const std::size_t count = m_order.size();
  std::size_t slot = m_unplacedFrom;
  for (std::size_t done = 0; slot < count && done < limit; ++slot, ++done) {
    if (slot + 8 < count) __builtin_prefetch(&*m_order[slot + 8]);
    PlaceAt(slot);
  }
  m_unplacedFrom = slot < count ? slot : kAllPlaced;
}

void CFileItemArray::PlaceAll() { PlaceFrom(kAllPlaced); }

bool CFileItemArray::UsesIndex() {
  if (!m_indexedWalks) return false;
  Refresh();
  return !m_broken && m_misplaced == 0 && GetChildCount() == m_order.size();
}

tov::point CFileItemArray::ChildOrigin() const {
  return GetAttribute(tov::ATTR_KIND) == tov::KIND_VISUAL ? GetAbsPos() : tov::point{};
}

bool CFileItemArray::EntriesWithin(long long top, long long bottom, int reachTop, int reachBottom) {
  m_candidates.clear();
  const std::size_t count = m_order.size();
  if (count == 0) return true;
  const long long first = static_cast<long long>(ChildOrigin().y) + m_firstTop;
  const long long last = first + static_cast<long long>(kPitch) * static_cast<long long>(count - 1);
  // The walks' sums wrap around in 32 bits; the index does not follow them there.
  if (first + reachTop < std::numeric_limits<std::int32_t>::min() ||
      last + reachBottom > std::numeric_limits<std::int32_t>::max())
    return false;
  // Entry i reaches rows first + kPitch * i + reachTop .. first + kPitch * i + reachBottom.
  long long from = -FloorDiv(-(top - reachBottom - first), kPitch);  // ceiling
  long long to = FloorDiv(bottom - reachTop - first, kPitch);
  from = std::max(from, 0LL);
  to = std::min(to, static_cast<long long>(count) - 1);
  for (long long i = from; i <= to; ++i) {
    const std::size_t slot = static_cast<std::size_t>(i);
    if (slot >= m_unplacedFrom) PlaceAt(slot);
    m_candidates.push_back(&*m_order[slot]);
  }
  std::sort(m_candidates.begin(), m_candidates.end(), std::less<CFileItem*>());
  return true;
}

bool CFileItemArray::DoFrameChildren() {
  if (!UsesIndex()) {
    PlaceAll();
    return Base::DoFrameChildren();
  }
  // Entries an edit moved, a slice a frame, so that none stays unplaced long.
  if (m_unplacedFrom != kAllPlaced) PlaceFrom(kPlaceSlice);
  // Only a fading highlight makes an entry's frame do anything.
  std::sort(m_fading.begin(), m_fading.end(), std::less<CFileItem*>());
  for (CFileItem* entry : m_fading) {
    if (!entry->DoFrameAll()) break;
  }
  std::erase_if(m_fading, [](CFileItem* entry) {
    if (entry->GetHighlight().GetAlpha() != 0) return false;
    entry->m_containerFlags &= static_cast<std::uint8_t>(~kFading);
    return true;
  });
  return true;
}

void CFileItemArray::DoDraw() {
  kbt::Canvas* canvas = kbt::t_drawWalk.canvas;
  const kbt::ClipScope clip(canvas != nullptr ? canvas : kbt::FrameCanvasOf(*this),
                            kbt::Rect{INT_MIN, m_visibleTop, INT_MAX, m_visibleBottom});
  if (canvas == nullptr || !UsesIndex()) {
    PlaceAll();
    return Base::DoDraw();
  }
  const tov::CAbsPosScope scope;
  const kbt::Rect bounds = canvas->Bounds();
  if (!bounds.empty()) {
    const int line = TextLineHeight();
    const int reachTop = std::min(m_reachTop, -line) - 1;
    const int reachBottom = std::max(m_reachBottom, 2 * line) + 1;
    if (!EntriesWithin(bounds.top, bounds.bottom, reachTop, reachBottom)) {
      PlaceAll();
      return Base::DoDraw();
    }
    // In a long list the entries in view have left the caches by the next
    // frame; asking for all of them at once lets their loads overlap, where
    // the draws one after another would wait for each.
    for (const CFileItem* entry : m_candidates) {
      const char* bytes = reinterpret_cast<const char*>(entry);
      for (std::size_t at = 0; at < sizeof(CFileItem); at += 64) __builtin_prefetch(bytes + at);
    }
    // Then the texts, which may live elsewhere (these reads overlap too).
    for (const CFileItem* entry : m_candidates) __builtin_prefetch(entry->GetTextView().data());
    for (CFileItem* entry : m_candidates) entry->DoDraw();
  }
  OnDraw();
}

tov::CVisualControlBase* CFileItemArray::GetHitControl(const tov::point& pt, int mode, float f1, float f2, float f3) {
  if (pt.y < m_visibleTop || pt.y > m_visibleBottom) return nullptr;
  if ((mode != -1 && mode != 1) || !UsesIndex()) {
    PlaceAll();
    return Base::GetHitControl(pt, mode, f1, f2, f3);
  }
  const tov::CAbsPosScope scope;
  if (IsHit(pt, mode, f1, f2, f3)) return this;
  if (!EntriesWithin(pt.y, pt.y, m_reachTop, m_reachBottom)) {
    PlaceAll();
    return Base::GetHitControl(pt, mode, f1, f2, f3);
  }
  for (CFileItem* entry : m_candidates) {
    if (tov::CVisualControlBase* hit = entry->GetHitControl(pt, mode, f1, f2, f3)) return hit;
  }
  return nullptr;
}
