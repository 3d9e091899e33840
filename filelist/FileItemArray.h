#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/ControlArray.h"
#include "filelist/FileItem.h"

// The file list: owns the explorer's entries by value and makes each its
// child, so the tree frames, draws and hit-tests them. The screen places each
// entry it appends and moves the list as a whole to scroll; entries inserted
// or removed in place (Edit) the list puts at their rows itself. Frame thread
// only.
//
// The list knows how the screen lays it out: entry n (from 0) at the first
// entry's top plus kPitch * n, each entry's subtree (the entry, its highlight
// and its icon) no taller than a row or two. While that holds it keeps an
// index by position and the set of entries whose highlight is still fading,
// and its frame walk, draw walk and hit test visit only those entries that
// can matter: the fading ones, the rows in the frame, the rows under the
// point. They answer exactly what the general walks answer, in the same
// (ascending address) order. Whenever the layout does not hold (an entry
// placed elsewhere or moved by other code, a child of its own added to an
// entry or to the list, an entry taken out of the registry) the general walks
// run instead, until the list is cleared or put back in order.
class CFileItemArray final : public tov::CControlArray<CFileItem> {
 public:
  static constexpr const char* kTypeName = "CFileItemArray";
  // Distance between the tops of consecutive entries.
  static constexpr int kPitch = 17;

  CFileItemArray();
  ~CFileItemArray() override;

  // Runs the OnFrame hooks of the entries whose highlight is fading.
  bool DoFrameChildren() override;
  // Draws the entries that reach into the frame's drawing bounds, within the
  // visible rows.
  void DoDraw() override;
  // None for a point outside the visible rows. In mode 1 (and -1), asks only
  // the entries near the point.
  tov::CVisualControlBase* GetHitControl(const tov::point& pt, int mode, float f1, float f2, float f3) override;

  // An entry to insert by Edit: before the entry now at `before` (the list's
  // length for the end), built from `path` and `kind` as CFileItem builds it.
  struct Insertion {
    std::size_t before;
    std::string path;
    CFileItem::Kind kind;
  };
  // Destroys the entries now at the positions `removed` (ascending, each
  // once) and inserts new entries where `inserted` says (ascending by
  // `before`; several with one `before` go in their order), in one pass over
  // the list's pointers: a batch costs what one change costs. Every entry
  // then belongs at its row (the first entry's top plus kPitch times its
  // position), the new ones at column `left`; an entry placed elsewhere by
  // other code stays where it is. The new entries and those whose highlight
  // fades are put there at once, the others as the walks reach them (the
  // rows in the frame, the point of a hit test) and a slice of them each
  // frame, so that an edit at the top of a long list costs no pass over its
  // entries; PlaceAll puts them all there at once. A fading highlight stays
  // with its entry. Positions out of range are ignored.
  void Edit(const std::vector<std::size_t>& removed, const std::vector<Insertion>& inserted, int left);
  // Puts every entry an edit moved at its row now (the general walks, and
  // code that reads the entries' rectangles, need them there).
  void PlaceAll();
  // How many moved entries a frame puts at their rows besides those the walks reach.
  static constexpr std::size_t kPlaceSlice = 16384;
  // The entry at position `slot` (from 0), or none.
  CFileItem* At(std::size_t slot);

  // Registration and removal keep the index in step.
  void RegistControl1(tov::CControlBase* child) override;
  bool UnregistControl(tov::CControlBase* child) override;
  bool RemoveControl(tov::CControlBase* child) override;

  // Limits the list to the window's rows top..bottom (inclusive), wherever
  // it is scrolled to: its entries are drawn only there, cut where they
  // cross a limit, and a point outside hits nothing of it. Every row until
  // set.
  void SetVisibleRows(int top, int bottom) {
    m_visibleTop = top;
    m_visibleBottom = bottom;
  }
  int GetVisibleTop() const { return m_visibleTop; }
  int GetVisibleBottom() const { return m_visibleBottom; }

  // False makes the walks the general ones whatever the layout (to compare
  // both); true (the default) lets them use the index when it holds.
  void SetIndexedWalks(bool on) { m_indexedWalks = on; }
  // Whether the next walk will use the index.
  bool UsesIndex();

  // What entries tell the list that holds them (FileItem.cpp, through
  // filelist/EntryNotes.h): the entry's rectangle changed; its highlight's
  // colour changed; something else about its subtree changed that the index
  // cannot follow.
  static void NoteMoved(CFileItem& entry);
  static void NoteLit(CFileItem& entry);
  static void NoteChanged(CFileItem& entry);

 private:
  // Bits of an entry's m_containerFlags.
  static constexpr std::uint8_t kIndexed = 1;    // in m_order at m_containerSlot
  static constexpr std::uint8_t kMisplaced = 2;  // not where its row is
  static constexpr std::uint8_t kFading = 4;     // in m_fading
  static constexpr std::uint8_t kTampered = 8;   // changed in a way the index cannot follow

  static CFileItemArray* HolderOf(CFileItem& entry);
  // Appends a newly registered entry to the index, or gives the index up.
  void Append(CFileItem& entry);
  using Slot = tov::list<CFileItem>::iterator;
  // Takes an entry into the index at the end: its placement, reach and fade.
  void Track(Slot entry);
  // The same for an entry already at m_order[slot].
  void Admit(CFileItem& entry, std::size_t slot);
  // Makes the index follow the registry again when it no longer does.
  void Refresh();
  // Puts the entry at m_order[slot] at its row (unless other code placed it
  // elsewhere) and gives it its position; the same for up to `limit`
  // entries from m_unplacedFrom on.
  void PlaceAt(std::size_t slot);
  void PlaceFrom(std::size_t limit);
  void Place(CFileItem& entry);
  void Fade(CFileItem& entry);
  // Builds the index again from the entries (after a change it could not follow).
  void Rebuild();
  void Forget();

  // The position the list gives its children, as their GetAbsPos adds it.
  tov::point ChildOrigin() const;
  // The entries whose subtree may reach into rows top..bottom (absolute,
  // inclusive) given that it spans reachTop..reachBottom of its own top, in
  // ascending address order; false when that cannot be worked out exactly.
  bool EntriesWithin(long long top, long long bottom, int reachTop, int reachBottom);

  // Entries in list order; m_order[i] has m_containerSlot i, except for
  // entries from m_unplacedFrom on that no walk has placed since an edit.
  std::vector<Slot> m_order;
  // Entries whose highlight is not transparent (and maybe some that became so).
  std::vector<CFileItem*> m_fading;
  // Scratch for the walks' candidates.
  std::vector<CFileItem*> m_candidates;
  // The first entry's top: entry i belongs at m_firstTop + kPitch * i.
  int m_firstTop = 0;
  // How far above and below its own top an entry's subtree reaches (the
  // entry's, the highlight's and the icon's rectangles, relative to it).
  int m_reachTop = 0;
  int m_reachBottom = 0;
  std::size_t m_misplaced = 0;
  // The index no longer follows the registry: Rebuild before it is used.
  bool m_stale = false;
  // Something the index cannot describe: the general walks until Clear.
  bool m_broken = false;
  bool m_indexedWalks = true;
  // Edit registers and destroys entries itself: the registry's notes of it
  // are not changes to follow.
  bool m_editing = false;
  // Entries from this position on may still stand at the rows and hold the
  // positions of before an edit (none: kAllPlaced).
  static constexpr std::size_t kAllPlaced = static_cast<std::size_t>(-1);
  std::size_t m_unplacedFrom = kAllPlaced;
  int m_visibleTop = INT_MIN;
  int m_visibleBottom = INT_MAX;
};
