#include "app/MyFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/FolderSearch.h"
#include "fs/Listing.h"
#include "fs/TextHelpers.h"
#include "gfx/Trace.h"
#include "platform/win32.h"

namespace {
constexpr int kEntryLeft = 22;
constexpr int kEntryPitch = 17;
constexpr int kEntryHeight = 15;  // an entry's rows, from its top
constexpr int kIconWidth = 16;    // the icon's columns, left of the entry
constexpr int kWheelStep = 51;
// The scroll bar along the window's right edge, right of every entry's text
// and of the frame rate, and how near it the pointer wakes it.
constexpr int kScrollBarWidth = 12;
constexpr int kScrollBarLeft = 800 - kScrollBarWidth;
constexpr int kScrollBarNear = 48;
constexpr tov::point kNoPoint{-1, -1};  // the mouse input's point before any event
constexpr int kWindowHeight = 600;
// The path line's rows at the top of the window; the list shows below them.
constexpr int kPathLineRows = 17;
// The message line: a band across the bottom of the list area, level with
// the frame rate and ending left of it. While a message shows, the list
// keeps above the band.
constexpr int kMessageX = kEntryLeft;
constexpr int kMessageY = 580;
constexpr int kMessageBandTop = 578;
constexpr int kMessageRight = 721;                     // the frame rate starts at x 730
constexpr std::uint32_t kHighlightColor = 0xffc8c8c8;  // opaque light grey
constexpr std::uint32_t kScreenColor = 0xff966464;
constexpr std::uint32_t kMessageColor = 0x80000000;  // as the entries' texts
// A bit the listing ignores (other bits than its flags have no effect); the
// folder view has always passed it, so its flags read 6.
constexpr int kIgnoredListBit = 4;
// The one folder, directories included, no descent.
constexpr int kListFlags = brask::LIST_DIRECTORIES | kIgnoredListBit;

// `utf8` in the system's narrow code page; unchanged if it cannot be converted.
std::string FromUtf8(const char* utf8) {
  const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (wideSize <= 0) return utf8;
  std::vector<WCHAR> wide(static_cast<std::size_t>(wideSize));
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), wideSize) != wideSize) return utf8;
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return utf8;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, text.data(), size, nullptr, nullptr) != size) return utf8;
  text.resize(static_cast<std::size_t>(size) - 1);  // without the terminator
  return text;
}
}  // namespace

const char* CMyFrame::Title() {
  static const std::string title = FromUtf8(kTitle);
  return title.c_str();
}

CMyFrame::CMyFrame() = default;

CMyFrame::~CMyFrame() = default;

void CMyFrame::OnCreateWindow(WindowSpec& spec) {
  spec.width = 800;
  spec.height = 600;
  spec.title = Title();
}

bool CMyFrame::OnInit() {
  RegistControl(&m_txtTitle);
  RegistControl(&m_txtParent);
  RegistControl(&m_frameRateTitle);
  RegistControl(&m_imgBackground);
  RegistControl(&m_mouse);
  RegistControl(&m_fileList);
  RegistControl(&m_scrollBar);
  m_scrollBar.m_name = "CMyFrame::m_scrollBar";

  m_txtTitle.m_name = "CMyFrame::m_txtTitle";
  m_txtTitle.DrawAsPath(true);
  m_txtParent.m_name = "CMyFrame::m_txtParent";
  m_frameRateTitle.m_name = "CMyFrame::m_frameRateTitle";
  m_imgBackground.m_name = "CMyFrame::m_imgBackground";

  m_imgBackground.SetPos(216, 200);
  m_imgBackground.SetAlpha(64);

  RegistControl(&m_txtMessage);
  m_txtMessage.m_name = "CMyFrame::m_txtMessage";
  m_txtMessage.SetRect(0, 0, kMessageRight - kMessageX, kWindowHeight - 1 - kMessageY);
  m_txtMessage.SetPos(kMessageX, kMessageY);
  m_txtMessage.SetColor(kMessageColor);

  ShowDrives();

  m_mouse.RegistHandler(this, pellam_pointer::kClicks, pellam_pointer::kLeftClick, &CMyFrame::OnClick);
  m_mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kHover, &CMyFrame::OnHover);
  m_mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kWheel, &CMyFrame::OnWheel);
  m_mouse.RegistHandler(this, pellam_pointer::kClicks, pellam_pointer::kBackClick, &CMyFrame::OnBack);
  m_mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kLeftPress, &CMyFrame::OnPress);
  m_mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kLeftRelease, &CMyFrame::OnRelease);

  SetColor(kScreenColor);
  m_frameRateTitle.SetPos(730, 580);
  SyncScrollBar();
  return true;
}

void CMyFrame::MainLoop() {
  m_folderWatch.SetWake([this] { Wake(); });
  m_opener.SetWake([this] { Wake(); });
  CPellamScreen2::MainLoop();
  m_opener.SetWake(nullptr);
}

bool CMyFrame::OnFrame() {
  TakeOpenAnswers();
  FollowFolder();
  if (!m_slicedThisFrame) ContinueFolder();
  m_slicedThisFrame = false;
  FollowReturn();
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(m_fpsManager.GetAveFps()));
  m_frameRateTitle.SetText(text);
  SyncScrollBar();
  // A folder being read (its reading line, its entries) or listed again, and
  // the frames before its watch starts, go on whether or not a frame shows a
  // change.
  if (IsBuilding() || IsRelisting() || m_watchCountdown > 0) KeepTicking();
  return true;
}

void CMyFrame::ShowDrives() {
  m_search.Cancel();
  m_pending.clear();
  m_pendingAt = 0;
  m_folderWatch.Stop();
  EndRelist();
  m_watchCountdown = 0;
  m_folderGone = false;
  ClearMessage();
  m_fileList.SetPos(0, 0);
  m_fileList.Clear();
  SetTitle(Title());
  m_txtTitle.SetText("");

  std::vector<brask::CFile> drives;
  brask::ListDrives(drives);
  // A drive root is a folder whether or not its drive is ready.
  for (const brask::CFile& drive : drives) AddEntry(drive, CFileItem::Kind::Folder);
}

void CMyFrame::ShowFolder(const char* path) {
  m_search.Cancel();
  m_pending.clear();
  m_pendingAt = 0;
  ClearMessage();
  m_fileList.SetPos(0, 0);
  m_fileList.Clear();
  SetTitle(path);
  m_txtTitle.SetText(path);

  AddEntry(brask::CFile(".."), CFileItem::Kind::Folder);
  // The entries' paths as the listing writes them: the folder in one form,
  // without its last separator, then a backslash and the name.
  std::string folder = path;
  brask::NormalizePath(folder.data(), static_cast<int>(folder.size()) + 1);
  folder.resize(std::char_traits<char>::length(folder.c_str()));
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  m_entryPrefix = folder + '\\';
  m_listedAt = static_cast<std::int64_t>(std::time(nullptr));
  EndRelist();
  m_search.Open(path, kListFlags);
  m_rowsCame = false;
  ShowProgress();
  // The watch starts once the view has been built and shown a while: a
  // folder passed through on the way elsewhere costs no watch.
  m_folderWatch.Stop();
  m_watchCountdown = kWatchAfterFrames;
  m_folderGone = false;
  ContinueFolder();
  m_slicedThisFrame = true;
}

void CMyFrame::SetSearchSource(brask::CFolderSearch::SourceMaker maker) {
  m_relist.SetSource(maker);
  m_search.SetSource(std::move(maker));
}

void CMyFrame::AddEntry(const brask::CFile& file, CFileItem::Kind kind) {
  CFileItem& stored = m_fileList.Emplace(file, kind);
  stored.SetPos(kEntryLeft, kEntryPitch * static_cast<int>(m_fileList.GetCount()));
  NoteReturnEntry(stored);
}

void CMyFrame::ContinueFolder() {
  if (!IsBuilding()) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + m_buildSlice;
  do {
    if (m_pendingAt == m_pending.size()) {
      m_pending.clear();
      m_pendingAt = 0;
      switch (m_search.Take(m_pending)) {
        case brask::CFolderSearch::Step::kNothingYet:
          if (!m_rowsCame && Clock::now() - m_progressShown >= m_progressPeriod) ShowProgress();
          return;
        case brask::CFolderSearch::Step::kEnded: {
          // A search that finds no file at all is an empty folder (a drive
          // root on Windows has no "." or ".."), not a failure.
          const DWORD error = m_search.GetError();
          if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
            ShowError(m_txtTitle.GetText(), error);
            m_watchCountdown = 0;
          } else if (!m_rowsCame) {
            ClearMessage();
          }
          kbt::TraceEvent("folder-built");
          return;
        }
        case brask::CFolderSearch::Step::kEntries:
          if (!m_rowsCame) {
            m_rowsCame = true;
            ClearMessage();
            kbt::TraceEvent("folder-rows");
          }
          break;
      }
    }
    const brask::FoundEntry& entry = m_pending[m_pendingAt++];
    const CFileItem::Kind kind = entry.folder ? CFileItem::Kind::Folder : CFileItem::Kind::File;
    CFileItem& stored = m_fileList.Emplace(entry.path.c_str(), kind);
    stored.SetPos(kEntryLeft, kEntryPitch * static_cast<int>(m_fileList.GetCount()));
    NoteReturnEntry(stored);
  } while (Clock::now() < deadline);
}

void CMyFrame::ShowProgress() {
  m_progressShown = std::chrono::steady_clock::now();
  m_txtMessage.SetText(FromUtf8(CMessageLine::ReadingText(m_search.Found()).c_str()).c_str());
  ShowMessageBand();
}

namespace {
// The system's words for an error code, on one line.
std::string SystemWords(std::uint32_t error) {
  char text[512];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof text, nullptr);
  std::string line(text, length);
  // One line: the first, without the line break the system's texts end in.
  line.resize(std::min(line.find_first_of("\r\n"), line.size()));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty()) line = "Error " + std::to_string(error) + ".";
  return line;
}
}  // namespace

void CMyFrame::ShowError(const char* entry, std::uint32_t error) {
  m_txtMessage.SetAbout(entry, SystemWords(error));
  ShowMessageBand();
}

void CMyFrame::ShowMessageBand() { m_fileList.SetVisibleRows(kPathLineRows, kMessageBandTop - 1); }

void CMyFrame::TakeOpenAnswers() {
  if (!m_opener.Take(m_openAnswers)) return;
  for (const COpener::Answer& answer : m_openAnswers) {
    if (answer.error == ERROR_SUCCESS)
      ClearMessage();
    else
      ShowError(answer.path.c_str(), answer.error);
  }
}

void CMyFrame::ClearMessage() {
  m_txtMessage.SetText("");
  m_fileList.SetVisibleRows(kPathLineRows, kWindowHeight - 1);
}

void CMyFrame::OpenFile(const char* path) {
  // An entry that is gone by now fails there too, as a file that cannot be
  // found.
  m_opener.Open(path);
}

CFileItem* CMyFrame::FindEntry(int x, int y) {
  // A row answers from its icon's left edge to its text's right one (the
  // text is drawn within the entry's width): the icon's column counts as
  // the entry's, whether its picture loaded or not.
  if (x >= kEntryLeft - kIconWidth && x < kEntryLeft) x = kEntryLeft;
  tov::CVisualControlBase* hit = m_fileList.GetHitControl(tov::point{x, y}, -1, 0, 0, 0);
  if (!hit || hit->m_typeName != CFileItem::kTypeName) return nullptr;
  return dynamic_cast<CFileItem*>(hit);
}

bool CMyFrame::OnClick(int x, int y) {
  CFileItem* entry = FindEntry(x, y);
  // A click is a press and a release on the same entry (a call made
  // without any press, as a test makes it, is taken as it is).
  const tov::point press = m_mouse.GetPressPosition();
  if (!entry || (press != kNoPoint && FindEntry(press.x, press.y) != entry)) return true;

  // A copy: the views below rebuild the list and so destroy the entry.
  const std::string text = entry->GetText();
  if (text == "..") {
    GoUp();
    return true;
  }

  if (entry->GetListedKind() == CFileItem::Kind::Folder) {
    m_mouse.MarkViewChange();
    // Where the folder was opened from, for the way back.
    if (m_trail.size() >= kMaxTrail) m_trail.erase(m_trail.begin());
    m_trail.push_back(TrailStep{text, entry->GetAbsRect().top});
    m_return.clear();
    ShowFolder(text.c_str());
  } else {
    OpenFile(text.c_str());
  }
  return true;
}

bool CMyFrame::OnBack(int, int) {
  // The drive view has no ".." and nothing above it.
  if (m_txtTitle.GetText()[0] != '\0') GoUp();
  return true;
}

void CMyFrame::FollowFolder() {
  if (m_watchCountdown > 0 && !IsBuilding() && --m_watchCountdown == 0 && !m_folderGone)
    m_folderWatch.Start(m_txtTitle.GetText(), m_listedAt);
  brask::CFolderWatch::Batch batch;
  if (!m_folderWatch.Take(batch)) {
    ContinueRelist();
    return;
  }
  if (!batch.gone) {
    if (batch.relist) {
      if (IsRelisting())
        m_relistAgain = true;
      else
        Relist();
    } else if (IsRelisting()) {
      m_heldChanges.insert(m_heldChanges.end(), batch.changes.begin(), batch.changes.end());
      // More than a listing's worth of changes to hold: the next listing covers them.
      if (m_heldChanges.size() > brask::CFolderWatch::kBurstBound) {
        m_heldChanges.clear();
        m_relistAgain = true;
      }
    } else {
      ApplyChanges(batch.changes);
    }
    ContinueRelist();
    return;
  }
  EndRelist();
  m_mouse.MarkViewChange();
  m_search.Cancel();
  m_pending.clear();
  m_pendingAt = 0;
  m_fileList.SetPos(0, 0);
  m_fileList.Clear();
  AddEntry(brask::CFile(".."), CFileItem::Kind::Folder);
  m_txtMessage.SetText(kFolderGoneText);
  ShowMessageBand();
  m_folderGone = true;
}

std::string_view CMyFrame::NameAt(std::size_t slot) {
  const std::string_view path = m_fileList.At(slot)->GetTextView();
  return path.substr(std::min(m_entryPrefix.size(), path.size()));
}

namespace {
int CompareNames(std::string_view a, std::string_view b) {
  return TavrelCompareListedNames(a.data(), static_cast<DWORD>(a.size()), b.data(), static_cast<DWORD>(b.size()));
}
}  // namespace

std::size_t CMyFrame::FindName(std::string_view name, std::size_t from) {
  const std::size_t count = m_fileList.GetCount();
  std::size_t low = std::max<std::size_t>(from, 1);
  // Growing steps until a name not before `name`, then halving between.
  std::size_t bound = low;
  for (std::size_t step = 1; bound < count && CompareNames(name, NameAt(bound)) > 0; step *= 2) {
    low = bound + 1;
    bound = low + step;
  }
  std::size_t high = std::min(bound, count);
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (CompareNames(name, NameAt(middle)) > 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

void CMyFrame::ApplyChanges(const std::vector<brask::CFolderWatch::Change>& changes) {
  using Change = brask::CFolderWatch::Change;
  // The last change of each name decides.
  std::unordered_map<std::string_view, const Change*> last;
  for (const Change& change : changes) {
    if (change.kind != Change::Kind::Modified && !change.name.empty()) last[change.name] = &change;
  }
  if (last.empty()) return;
  std::vector<const Change*> net;
  net.reserve(last.size());
  for (const auto& [name, change] : last) net.push_back(change);
  std::sort(net.begin(), net.end(),
            [](const Change* a, const Change* b) { return CompareNames(a->name, b->name) < 0; });
  std::vector<std::size_t> removed;
  std::vector<CFileItemArray::Insertion> inserted;
  const std::size_t count = m_fileList.GetCount();
  std::size_t from = 1;
  for (const Change* change : net) {
    std::size_t slot = FindName(change->name, from);
    from = slot;
    bool listed = slot < count && CompareNames(change->name, NameAt(slot)) == 0;
    // A folder whose search lists in an order of its own: the name may be
    // anywhere.
    for (std::size_t at = 1; !listed && !TavrelSearchListsInNameOrder() && at < count; ++at) {
      if (NameAt(at) != change->name) continue;
      listed = true;
      slot = at;
      from = 1;
    }
    if (change->kind == Change::Kind::Removed) {
      if (listed) removed.push_back(slot);
      continue;
    }
    const CFileItem::Kind kind = change->folder ? CFileItem::Kind::Folder : CFileItem::Kind::File;
    if (listed) {
      if (m_fileList.At(slot)->GetListedKind() == kind) continue;
      removed.push_back(slot);  // another entry of that name now
    }
    inserted.push_back(CFileItemArray::Insertion{slot, m_entryPrefix + change->name, kind});
  }
  // In order already where the list is in the search's order.
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  std::stable_sort(
      inserted.begin(), inserted.end(),
      [](const CFileItemArray::Insertion& a, const CFileItemArray::Insertion& b) { return a.before < b.before; });
  EditInPlace(removed, inserted);
}

void CMyFrame::EditInPlace(const std::vector<std::size_t>& removed,
                           const std::vector<CFileItemArray::Insertion>& inserted) {
  if (removed.empty() && inserted.empty()) return;
  const long long offset = -static_cast<long long>(m_fileList.GetPos().y);
  // The first entry whose row is whole in view, and the last that shows.
  const long long pitch = kEntryPitch;
  const std::size_t first = static_cast<std::size_t>((offset + pitch - 1) / pitch);
  const std::size_t last =
      first + static_cast<std::size_t>((m_fileList.GetVisibleBottom() - m_fileList.GetVisibleTop() + 1) / pitch);
  long long shift = 0;
  bool inView = false;
  for (const std::size_t slot : removed) {
    if (slot < first) shift -= pitch;
    if (slot >= first && slot <= last) inView = true;
  }
  for (const CFileItemArray::Insertion& insertion : inserted) {
    // An entry that goes just before the first row in view goes above it.
    if (first > 0 && insertion.before <= first) shift += pitch;
    if (insertion.before > first && insertion.before <= last) inView = true;
    if (first == 0 && insertion.before <= last) inView = true;
  }
  m_fileList.Edit(removed, inserted, kEntryLeft);
  const long long wanted = std::clamp(offset + shift, 0LL, MaxScroll());
  if (wanted != offset + shift) inView = true;
  if (wanted != offset) m_fileList.SetPos(0, -static_cast<int>(wanted));
  kbt::TraceEvent(("folder-changed " + std::to_string(m_fileList.GetCount())).c_str());
  if (!inView) return;
  m_mouse.MarkListMoved();
  const tov::point p = m_mouse.GetPosition();
  if (p != kNoPoint && !m_scrollBar.IsDragging()) {
    if (CFileItem* entry = FindEntry(p.x, p.y)) entry->GetHighlight().SetColor(kHighlightColor);
  }
}

void CMyFrame::Relist() {
  EndRelist();
  kbt::TraceEvent("folder-relist");
  // Room for what the view holds, so that a long listing seldom moves.
  m_relisted.reserve(m_fileList.GetCount() + brask::CFolderSearch::kBatchEntries);
  m_relist.Open(m_txtTitle.GetText(), kListFlags);
}

void CMyFrame::EndRelist() {
  m_relist.Cancel();
  m_relisted.clear();
  m_relistFound = false;
  m_relistSlot = 1;
  m_relistAt = 0;
  m_relistRemoved.clear();
  m_relistInserted.clear();
  m_heldChanges.clear();
  m_relistAgain = false;
}

void CMyFrame::ContinueRelist() {
  if (m_relist.IsOpen()) {
    std::vector<brask::FoundEntry> batch;
    for (std::size_t taken = 0;; ++taken) {
      // A frame's share of what is ready; the rest waits for the next.
      if (taken == kRelistBatches) return;
      const brask::CFolderSearch::Step step = m_relist.Take(batch);
      if (step == brask::CFolderSearch::Step::kNothingYet) return;
      if (step == brask::CFolderSearch::Step::kEnded) break;
      for (brask::FoundEntry& entry : batch) m_relisted.push_back(std::move(entry));
    }
    const DWORD error = m_relist.GetError();
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
      // Not listed (gone, as its watch will say, or not to be read now): the view stays.
      const bool again = m_relistAgain;
      EndRelist();
      if (again) Relist();
      return;
    }
    m_relistFound = true;
  }
  if (!m_relistFound) return;
  // Both in the search's order: one walk finds what went and what came.
  const std::size_t count = m_fileList.GetCount();
  for (std::size_t done = 0; done < kCompareSlice && (m_relistSlot < count || m_relistAt < m_relisted.size()); ++done) {
    if (m_relistAt == m_relisted.size()) {
      m_relistRemoved.push_back(m_relistSlot++);
      continue;
    }
    const brask::FoundEntry& found = m_relisted[m_relistAt];
    const std::string_view name =
        std::string_view(found.path).substr(std::min(m_entryPrefix.size(), found.path.size()));
    const CFileItem::Kind kind = found.folder ? CFileItem::Kind::Folder : CFileItem::Kind::File;
    const int order =
        m_relistSlot < count
            ? (found.path == m_fileList.At(m_relistSlot)->GetTextView() ? 0 : CompareNames(name, NameAt(m_relistSlot)))
            : -1;
    if (order > 0) {
      m_relistRemoved.push_back(m_relistSlot++);
      continue;
    }
    if (order == 0) {
      if (m_fileList.At(m_relistSlot)->GetListedKind() != kind) {
        m_relistRemoved.push_back(m_relistSlot);
        m_relistInserted.push_back(CFileItemArray::Insertion{m_relistSlot, found.path, kind});
      }
      ++m_relistSlot;
    } else {
      m_relistInserted.push_back(CFileItemArray::Insertion{m_relistSlot, found.path, kind});
    }
    ++m_relistAt;
  }
  if (m_relistSlot < count || m_relistAt < m_relisted.size()) return;
  const std::vector<std::size_t> removed = std::move(m_relistRemoved);
  const std::vector<CFileItemArray::Insertion> inserted = std::move(m_relistInserted);
  const std::vector<brask::CFolderWatch::Change> held = std::move(m_heldChanges);
  const bool again = m_relistAgain;
  EndRelist();
  EditInPlace(removed, inserted);
  ApplyChanges(held);
  if (again) Relist();
}

void CMyFrame::GoUp() {
  m_mouse.MarkViewChange();
  // A view reached by going up keeps the parent's separator (D:\tree\);
  // its entry in the view above has none (a drive's root keeps it).
  std::string from = m_txtTitle.GetText();
  if (from.size() > 3 && (from.back() == '\\' || from.back() == '/')) from.pop_back();
  // The row the folder was opened from, when it was opened by a click;
  // otherwise the middle of the window.
  m_return = from;
  m_returnTop = kReturnMiddle;
  if (!m_trail.empty() && m_trail.back().path == from) {
    m_returnTop = m_trail.back().top;
    m_trail.pop_back();
  } else {
    m_trail.clear();
  }
  m_returnEntry = 0;
  m_returnOffset = 0;
  brask::CFile parent = brask::CFile(m_txtTitle.GetText()).GetParent();
  // Only a folder known to be gone asks the file system which folder above
  // it still is; any other ".." goes one up without a call.
  while (m_folderGone && !parent.GetPath().empty()) {
    const DWORD attributes = GetFileAttributesA(parent.GetPath().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) break;
    parent = parent.GetParent();
  }
  if (parent.GetPath().empty())
    ShowDrives();
  else
    ShowFolder(parent.GetPath().c_str());
  FollowReturn();
}

void CMyFrame::NoteReturnEntry(CFileItem& entry) {
  if (m_return.empty() || m_returnEntry != 0 || entry.GetTextView() != m_return) return;
  m_returnEntry = m_fileList.GetCount();
  entry.GetHighlight().SetColor(kHighlightColor);
}

void CMyFrame::FollowReturn() {
  if (m_return.empty() || m_returnEntry == 0) {
    // Not listed after all: the way back ends with the build.
    if (!IsBuilding()) m_return.clear();
    return;
  }
  const long long now = -static_cast<long long>(m_fileList.GetPos().y);
  // Moved by the user since: the list stays where it was put.
  if (m_returnOffset != now) {
    m_return.clear();
    return;
  }
  const long long wanted = static_cast<long long>(kEntryPitch) * static_cast<long long>(m_returnEntry) - m_returnTop;
  ScrollTo(wanted);
  m_returnOffset = -static_cast<long long>(m_fileList.GetPos().y);
  // While the folder builds, the end the list may scroll to grows: the
  // entry's row is sought again in the frames until the build ends.
  if (!IsBuilding()) m_return.clear();
}

bool CMyFrame::OnHover(int, int) {
  const tov::point p = m_mouse.GetPosition();
  m_scrollBar.SetNear(p.x >= kScrollBarLeft - kScrollBarNear && p.x < 800);
  if (m_scrollBar.IsDragging()) {
    ScrollTo(m_scrollBar.DragTo(p.y));
    return true;
  }
  if (CFileItem* entry = FindEntry(p.x, p.y)) entry->GetHighlight().SetColor(kHighlightColor);
  return true;
}

long long CMyFrame::MaxScroll() const {
  const long long lastRow =
      static_cast<long long>(kEntryPitch) * static_cast<long long>(m_fileList.GetCount()) + kEntryHeight - 1;
  const long long need = lastRow - m_fileList.GetVisibleBottom();
  if (m_fileList.GetCount() == 0 || need <= 0) return 0;
  return (need + kWheelStep - 1) / kWheelStep * kWheelStep;
}

void CMyFrame::ScrollTo(long long offset) {
  offset = std::clamp(offset, 0LL, MaxScroll());
  const long long now = -static_cast<long long>(m_fileList.GetPos().y);
  m_scrollBar.Wake();
  if (offset == now) return;
  m_fileList.SetPos(0, -static_cast<int>(offset));
  m_mouse.MarkListMoved();
  SyncScrollBar();
}

void CMyFrame::SyncScrollBar() {
  const int top = m_fileList.GetVisibleTop();
  const int bottom = m_fileList.GetVisibleBottom();
  const tov::rect r = m_scrollBar.GetRect();
  if (r.left != kScrollBarLeft || r.top != top || r.bottom != bottom + 1)
    m_scrollBar.SetRect(kScrollBarLeft, top, kScrollBarLeft + kScrollBarWidth, bottom + 1);
  const long long view = static_cast<long long>(bottom) - top + 1;
  m_scrollBar.SetScroll(view + MaxScroll(), view, -static_cast<long long>(m_fileList.GetPos().y));
}

bool CMyFrame::OnPress(int x, int y) {
  const long long page = (m_fileList.GetVisibleBottom() - m_fileList.GetVisibleTop() + 1) / kEntryPitch * kEntryPitch;
  switch (m_scrollBar.PressAt(tov::point{x, y})) {
    case CPellamScrollBar::Press::kPageUp: ScrollTo(m_scrollBar.GetOffset() - page); break;
    case CPellamScrollBar::Press::kPageDown: ScrollTo(m_scrollBar.GetOffset() + page); break;
    default: break;
  }
  return true;
}

bool CMyFrame::OnRelease(int, int) {
  m_scrollBar.EndDrag();
  return true;
}

bool CMyFrame::OnWheel(int delta, int) {
  const std::uint32_t time = m_mouse.GetEventTime();
  const bool quick = delta == m_lastNotchDelta && time - m_lastNotchTime <= kQuickNotchMs;
  m_notchRun = quick ? m_notchRun + 1 : 0;
  m_lastNotchTime = time;
  m_lastNotchDelta = delta;
  const long long step = static_cast<long long>(kWheelStep) * std::min(1 + m_notchRun / 2, kMaxNotchSteps);
  const long long offset = -static_cast<long long>(m_fileList.GetPos().y);
  if (delta <= 0) {
    if (offset < MaxScroll()) ScrollTo(offset + step);
  } else if (offset > 0) {
    ScrollTo(offset - step);
  }
  return true;
}
