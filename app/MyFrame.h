#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/MessageLine.h"
#include "app/Opener.h"
#include "filelist/FileItemArray.h"
#include "fs/File.h"
#include "fs/FolderSearch.h"
#include "fs/FolderWatch.h"
#include "host/WindowSpec.h"
#include "screen/KbtText.h"
#include "screen/PellamImage2.h"
#include "screen/PellamMouseInput.h"
#include "screen/PellamScreen2.h"
#include "screen/PellamScrollBar.h"
#include "screen/PellamText2.h"

// The explorer's one screen: an 800 by 600 window that shows either the
// logical drives or the contents of one folder as a column of entries, the
// current folder's path and the average frame rate.
//
// Built, started and destroyed on the main thread; OnCreateWindow runs there
// before the window exists. Everything else (OnInit, OnFrame, the views and
// the pointer handlers) runs on the frame thread, one call at a time.
class CMyFrame : public CPellamScreen2 {
 public:
  // The drive view's caption, in UTF-8.
  static constexpr const char* kTitle =
      "Tavrel Explorer - v0.000000001(\xCE\xB2"
      "1)";
  // kTitle in the program's narrow code page, as the window and the views
  // use it: the same bytes where that is UTF-8 (Linux, and Windows 10 1903
  // and later, where the program's manifest sets it); in an older Windows'
  // ANSI code page without a beta the system's nearest character or "?".
  static const char* Title();

  CMyFrame();
  ~CMyFrame() override;

  // Refreshes the frame-rate text; returns true so the walk goes on.
  bool OnFrame() override;
  // Asks for an 800 by 600 client area and the explorer's caption.
  void OnCreateWindow(WindowSpec& spec) override;
  // Registers the members, enters the drive view and registers the pointer
  // handlers; returns true.
  bool OnInit() override;
  // The screen's frame loop, woken also by the folder watch and by the
  // opener's answers while it rests.
  void MainLoop() override;

  // Rebuilds the list from the logical drives.
  void ShowDrives();
  // Rebuilds the list from one folder: ".." first, then the folder's entries
  // in the order the system lists them. The search runs on a worker thread
  // (brask::CFolderSearch), so that the frame thread never waits on the file
  // system; until its first entries come the message line says how many it
  // has found so far, a few times a second. The entries are added in the
  // frames that follow (OnFrame), as many as are ready within the build
  // slice, each with the kind its search attributes tell. A folder that
  // cannot be listed shows ".." alone and the message line says why.
  // Another view change cancels the search and leaves the rest unread.
  void ShowFolder(const char* path);
  // Whether the folder view is still being built.
  bool IsBuilding() const { return m_search.IsOpen() || m_pendingAt < m_pending.size(); }
  // How long one frame may spend adding entries to a folder view being
  // built: with the rest of a frame it stays within a 60 Hz tick.
  static constexpr std::chrono::milliseconds kBuildSlice{8};
  // Changes that time (for tests); a slice always adds at least one entry
  // when one is ready.
  void SetBuildSlice(std::chrono::nanoseconds slice) { m_buildSlice = slice; }
  // How often the reading line may change, and a change of that (for tests).
  static constexpr std::chrono::milliseconds kProgressPeriod{250};
  void SetProgressPeriod(std::chrono::nanoseconds period) { m_progressPeriod = period; }
  // Where the folder views' searches read from (for tests; the directory
  // listing by default). Takes effect from the next view change.
  void SetSearchSource(brask::CFolderSearch::SourceMaker maker);
  // Whether a new listing of the shown folder is under way (after changes
  // its watch could not follow one by one).
  bool IsRelisting() const { return m_relist.IsOpen() || m_relistFound; }
  // Adds one entry for `file` at the end of the list, 17 pixels below the one
  // before, with the kind given (Unknown asks the path object).
  void AddEntry(const brask::CFile& file, CFileItem::Kind kind = CFileItem::Kind::Unknown);
  // Shows which entry failed and the system's words for why, as
  // "<entry>: <words>", on the message line, until the next view change, the
  // next open that succeeds or the next message.
  void ShowError(const char* entry, std::uint32_t error);

  // Pointer handlers, called by m_mouse on the frame thread; all return true.
  // A click opens what it hits: a drive or folder is listed, ".." goes up, a
  // file is opened with the system's default program. Which of them an entry
  // is was known when it was listed (a link's target decides for a link): a
  // folder gone since opens a view that says it cannot be listed; a file
  // that cannot be opened, or is gone, leaves the view as it is and the
  // message line says why, naming the entry; an open that succeeds takes a
  // message away. When the system's opener fails only after the open has
  // started, its answer comes to the message line in a later frame
  // (OnFrame).
  // A click that changes the view tells m_mouse, so that clicks made before
  // the new view shows, or within the double-click time after (a double
  // click's second), do not act on it.
  bool OnClick(int x, int y);
  // The mouse's back button: in a folder view what a click on ".." does; in
  // the drive view nothing.
  bool OnBack(int, int);
  // Lights the entry under the pointer.
  bool OnHover(int, int);
  // Scrolls the list by a step a notch; positive steps go back towards the
  // first entry and stop there, the others stop where the last entry's
  // bottom is first in the list area (the window, or the rows above the
  // message line while it shows) at a multiple of 51 pixels from the top.
  // A single notch steps 51 pixels. Notches that come quickly, each within
  // kQuickNotchMs of the one before and the same way, step further: the
  // n-th of such a run (from 0) steps 51 * min(1 + n / 2, 11) pixels, so
  // 51, 51, 102, 102, 153, ... up to 561, which is less than the list
  // area's height, so that no row passes unseen.
  bool OnWheel(int delta, int);
  static constexpr std::uint32_t kQuickNotchMs = 100;
  static constexpr int kMaxNotchSteps = 11;
  // A left press on the scroll bar: on its thumb it starts a drag (the
  // hover handler follows the pointer), on its track it pages the list a
  // screenful (the rows that show whole) towards the press.
  bool OnPress(int x, int y);
  // Ends a drag of the scroll bar's thumb.
  bool OnRelease(int, int);

  // Scrolls the list to `offset` pixels below its top (clamped to the
  // bottom the wheel stops at), shows the scroll bar, and tells the mouse
  // input when the list moved.
  void ScrollTo(long long offset);

  // What the screen shows, for inspection.
  const CFileItemArray& GetFileList() const { return m_fileList; }
  const CPellamText2& GetTitleText() const { return m_txtTitle; }
  const CPellamText2& GetFrameRateText() const { return m_frameRateTitle; }
  const CPellamScrollBar& GetScrollBar() const { return m_scrollBar; }
  // Empty while no message shows.
  const CMessageLine& GetMessageText() const { return m_txtMessage; }
  // What follows the shown folder's changes (idle in the drive view).
  const brask::CFolderWatch& GetFolderWatch() const { return m_folderWatch; }
  const COpener& GetOpener() const { return m_opener; }
  // The message line's text once the shown folder is deleted or moved away.
  static constexpr const char* kFolderGoneText = "This folder no longer exists.";

 private:
  // The entry under a point in window coordinates, or none (the list itself
  // and the rows between entries are none). A row answers over a fixed
  // width: its icon's 16 columns and the entry's 400, x 6 to 421, within
  // which its text is drawn.
  CFileItem* FindEntry(int x, int y);
  // Adds the folder's next ready entries for up to the build slice; once the
  // search has ended, says why it failed if it did and ends the build, which
  // the library's trace records as "folder-built" ("folder-rows" when the
  // first entries come). Meanwhile keeps the reading line up to date.
  void ContinueFolder();
  // The reading line for the entries found so far.
  void ShowProgress();
  // Empties the message line; the list has the whole window below the path
  // line again.
  void ClearMessage();
  // Opens a file with the system's default program, on the opener's
  // thread; a later frame's message line says whether it failed.
  void OpenFile(const char* path);
  // The message line, and the list kept above it, for a text set there.
  void ShowMessageBand();
  // Takes the opener's answers since the last frame: a failure names its
  // file on the message line, the last of them on top; a success clears it.
  void TakeOpenAnswers();
  // To the current folder's parent (the nearest above that is still there,
  // once the shown folder is gone), or to the drives from a drive's root.
  // The folder it comes from is brought into view, once it is listed, at
  // the row it was clicked on (the middle when it was not opened by a
  // click), as far as the list can scroll, and lit as under the pointer.
  void GoUp();
  // Takes what the folder watch gathered: entries added, removed or renamed
  // are applied in place (ApplyChanges); changes it could not follow by name
  // have the folder listed again (Relist); once the shown folder is gone,
  // the view keeps ".." alone and the message line says so.
  void FollowFolder();
  // Applies one batch of the watch's changes: the last change of each name
  // decides whether it is listed, and as what; all in one edit of the list.
  void ApplyChanges(const std::vector<brask::CFolderWatch::Change>& changes);
  // Lists the shown folder again on a worker (another search beside the
  // view's); the view stays as it is until the listing is complete.
  void Relist();
  // Takes what the relisting found; once it is complete, compares it with
  // the view, bounded work a frame, and then swaps the differences in at once
  // and applies the changes that came meanwhile.
  void ContinueRelist();
  // Leaves the relisting, if any, and the changes held for it.
  void EndRelist();
  // Edits the list (see CFileItemArray::Edit) so that the rows in view stay
  // where they are: entries added or removed above the first row in view
  // move the list by their rows. When the rows in view changed, clicks made
  // before the next frame do not act, and the entry under the pointer lights.
  void EditInPlace(const std::vector<std::size_t>& removed, const std::vector<CFileItemArray::Insertion>& inserted);
  // The name of the entry at `slot` (from 1: after ".."), its path without
  // the folder's part.
  std::string_view NameAt(std::size_t slot);
  // The first entry from `from` on whose name is not before `name` in the
  // search's order (the list's length when none): a search that starts with
  // growing steps from `from`, so that names taken in order cost little.
  std::size_t FindName(std::string_view name, std::size_t from);
  // Takes note of an entry just added, when it is the folder a GoUp came from.
  void NoteReturnEntry(CFileItem& entry);
  // Scrolls the folder GoUp came from to its row (frame by frame while the
  // view builds), until the build ends or the list is scrolled otherwise.
  void FollowReturn();
  // How far the list may scroll down: the first multiple of 51 pixels at
  // which the last entry's bottom is in the list area.
  long long MaxScroll() const;
  // Gives the scroll bar the list area's rows and the list's length and place.
  void SyncScrollBar();

  // Constructed in this order and destroyed in the reverse one.
  CPellamText2 m_txtTitle;
  CPellamText2 m_txtParent;
  CPellamText2 m_frameRateTitle;
  CMessageLine m_txtMessage;
  CPellamImage2 m_imgBackground;
  CFileItemArray m_fileList;
  // After the list, so that it is drawn over it.
  CPellamScrollBar m_scrollBar;
  CPellamMouseInput m_mouse;
  CKbtText m_plainText;

  // The folder view's search while it is being built, and the batch of its
  // entries being added (those from m_pendingAt on are still to come).
  brask::CFolderSearch m_search;
  std::vector<brask::FoundEntry> m_pending;
  std::size_t m_pendingAt = 0;
  std::chrono::nanoseconds m_buildSlice = kBuildSlice;
  // The folder's first entries have come (the reading line is gone).
  bool m_rowsCame = false;
  // When the reading line last changed.
  std::chrono::steady_clock::time_point m_progressShown;
  std::chrono::nanoseconds m_progressPeriod = kProgressPeriod;
  // ShowFolder ran this frame's slice already (in a pointer handler).
  bool m_slicedThisFrame = false;
  // The wheel's last notch: its time, its way, and how many quick ones
  // came before it in its run.
  std::uint32_t m_lastNotchTime = 0;
  int m_lastNotchDelta = 0;
  int m_notchRun = 0;
  // The folders opened by a click, outermost first, with the window row of
  // the entry clicked; GoUp takes the last back.
  struct TrailStep {
    std::string path;
    int top;
  };
  static constexpr std::size_t kMaxTrail = 256;
  static constexpr int kReturnMiddle = 17 * 17;
  std::vector<TrailStep> m_trail;
  // The folder GoUp came from, while it is being brought into view; its
  // entry number (0 until listed), its wanted row and where the list was
  // put last for it.
  std::string m_return;
  int m_returnTop = 0;
  std::size_t m_returnEntry = 0;
  long long m_returnOffset = 0;
  // The shown folder was removed or moved away (its watch said so).
  bool m_folderGone = false;
  // What the folder's entries' paths start with: the folder as the listing
  // writes it, and a backslash.
  std::string m_entryPrefix;
  // When the shown folder's listing began (std::time), for its watch.
  std::int64_t m_listedAt = -1;
  // A new listing of the shown folder, what it has found so far, and how far
  // its comparison with the view has come: the view's entry and the found
  // one to look at next, and the differences so far.
  brask::CFolderSearch m_relist;
  std::vector<brask::FoundEntry> m_relisted;
  bool m_relistFound = false;  // the listing is complete; comparing
  std::size_t m_relistSlot = 1;
  std::size_t m_relistAt = 0;
  std::vector<std::size_t> m_relistRemoved;
  std::vector<CFileItemArray::Insertion> m_relistInserted;
  // Changes that came while relisting, applied after it; another listing
  // asked for meanwhile.
  std::vector<brask::CFolderWatch::Change> m_heldChanges;
  bool m_relistAgain = false;
  // How many entries of a relisting one frame compares with the view.
  static constexpr std::size_t kCompareSlice = 16384;
  // How many of its batches a frame takes from the relisting's search.
  static constexpr std::size_t kRelistBatches = 8;
  // Frames, once the view is built, until the shown folder's watch starts;
  // 0 when it has started or none is to.
  static constexpr int kWatchAfterFrames = 30;
  int m_watchCountdown = 0;
  // Last, so that its worker ends first.
  brask::CFolderWatch m_folderWatch;
  COpener m_opener;
  std::vector<COpener::Answer> m_openAnswers;  // kept for its storage
};
