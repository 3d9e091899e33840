#include "fs/FolderWatch.h"

#include <atomic>
#include <mutex>

#include "platform/win32.h"

namespace brask {
namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

// `name` (UTF-16 units) in the narrow code page; false where that cannot be
// done exactly (a unit that is no character, a character the code page lacks).
bool ToNarrow(const WCHAR* name, int units, std::string& out) {
  out.clear();
  if (units == 0) return false;
  int size = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, name, units, nullptr, 0, nullptr, nullptr);
  BOOL usedDefault = FALSE;
  BOOL* used = nullptr;
  DWORD flags = WC_ERR_INVALID_CHARS;
  if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // A code page other than UTF-8: no such flag, but the default character tells.
    flags = 0;
    used = &usedDefault;
    size = WideCharToMultiByte(CP_ACP, flags, name, units, nullptr, 0, nullptr, used);
  }
  if (size == 0 && used && GetLastError() == ERROR_INVALID_PARAMETER) {
    // UTF-8 as the code page takes no default character either.
    used = nullptr;
    size = WideCharToMultiByte(CP_ACP, flags, name, units, nullptr, 0, nullptr, nullptr);
  }
  if (size <= 0) return false;
  out.resize(static_cast<std::size_t>(size));
  if (WideCharToMultiByte(CP_ACP, flags, name, units, out.data(), size, nullptr, used) != size) return false;
  return !usedDefault;
}

// When `folder` was last modified, in seconds since 1970; -1 when unknown.
std::int64_t ModifiedAt(const std::string& folder) {
  struct _stat32 status;
  if (_stat32(folder.c_str(), &status) != 0) return -1;
#if defined(_WIN32)
  return status.st_mtime;
#else
  return status.st_mtime32;
#endif
}

}  // namespace

struct CFolderWatch::Shared {
  std::string folder;
  std::int64_t listedSince = -1;
  std::atomic<bool> stop{false};
  std::atomic<State> state{State::kStarting};
  std::atomic<std::uint32_t> error{0};
  mutable std::mutex lock;  // guards batch and wake
  Batch batch;
  bool any = false;  // batch holds something
  // Called once something was handed, until the owner stops the watch.
  std::function<void()> wake;

  // Adds one batch's worth of changes (or their loss) from the worker.
  void Hand(std::vector<Change>& changes, bool relist, bool gone) {
    std::lock_guard<std::mutex> guard(lock);
    any = true;
    if (gone) batch.gone = true;
    if (relist || batch.relist || batch.changes.size() + changes.size() > kBurstBound) {
      // A new listing covers these changes too.
      batch.relist = true;
      batch.changes.clear();
    } else {
      for (Change& change : changes) batch.changes.push_back(std::move(change));
    }
    if (wake) wake();
  }

  // The worker's own hold on the state, so that a worker left to end by
  // itself outlives its CFolderWatch safely.
  static DWORD WINAPI Main(LPVOID parameter) {
    const std::unique_ptr<std::shared_ptr<Shared>> self(static_cast<std::shared_ptr<Shared>*>(parameter));
    (*self)->Run();
    return 0;
  }

  void Run() {
    const HANDLE dir =
        CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      state = State::kFailed;
      return;
    }
    if (listedSince >= 0 && ModifiedAt(folder) >= listedSince) {
      std::vector<Change> none;
      Hand(none, true, false);
    }
    state = State::kWatching;
    // Aligned for the records, and big enough for a burst between two reads.
    std::vector<DWORD> buffer(16 * 1024);
    std::vector<Change> changes;
    std::string name;
    std::string prefix = folder;
    if (prefix.empty() || (prefix.back() != '\\' && prefix.back() != '/')) prefix += '\\';
    while (!stop.load()) {
      DWORD bytes = 0;
      if (!ReadDirectoryChangesW(dir, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)), FALSE, kFilter,
                                 &bytes, nullptr, nullptr)) {
        const DWORD why = GetLastError();
        if (stop.load()) break;
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (why == ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          changes.clear();
          Hand(changes, false, true);
          state = State::kEnded;
        } else {
          error = why;
          state = State::kFailed;
        }
        break;
      }
      changes.clear();
      bool relist = bytes == 0;
      const char* at = reinterpret_cast<const char*>(buffer.data());
      for (DWORD offset = 0; bytes > 0 && !relist;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at + offset);
        if (!ToNarrow(record->FileName, static_cast<int>(record->FileNameLength / sizeof(WCHAR)), name)) {
          relist = true;  // a name that cannot be found by its text
          break;
        }
        switch (record->Action) {
          case FILE_ACTION_ADDED:
          case FILE_ACTION_RENAMED_NEW_NAME: {
            // What it is, looked at here so that the owner asks the file system nothing.
            const DWORD attributes = GetFileAttributesA((prefix + name).c_str());
            const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            changes.push_back({Change::Kind::Added, name, isFolder});
            break;
          }
          case FILE_ACTION_REMOVED:
          case FILE_ACTION_RENAMED_OLD_NAME: changes.push_back({Change::Kind::Removed, name}); break;
          case FILE_ACTION_MODIFIED: changes.push_back({Change::Kind::Modified, name}); break;
          default: break;
        }
        if (record->NextEntryOffset == 0) break;
        offset += record->NextEntryOffset;
      }
      Hand(changes, relist, false);
    }
    CloseHandle(dir);
  }
};

CFolderWatch::CFolderWatch() = default;

CFolderWatch::~CFolderWatch() {
  Stop();
  // A little while for the workers to take their cancel; one that does not
  // (stuck in the file system) is let go, and ends with the process.
  for (int round = 0; round < 50 && !m_stopped.empty(); ++round) {
    Sleep(2);
    CancelStopped();
  }
  for (void* thread : m_stopped) CloseHandle(thread);
}

bool CFolderWatch::Start(const std::string& folder, std::int64_t listedSince) {
  Stop();
  auto shared = std::make_shared<Shared>();
  shared->folder = folder;
  shared->listedSince = listedSince;
  shared->wake = m_wake;
  auto* hold = new std::shared_ptr<Shared>(shared);
  const HANDLE thread = CreateThread(nullptr, 0, &Shared::Main, hold, 0, nullptr);
  if (!thread) {
    delete hold;
    return false;
  }
  m_shared = std::move(shared);
  m_thread = thread;
  return true;
}

void CFolderWatch::Stop() {
  CancelStopped();
  if (!m_thread) return;
  m_shared->stop = true;
  {
    // A worker left to end by itself calls nobody any more.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->wake = nullptr;
  }
  m_stopped.push_back(m_thread);
  m_thread = nullptr;
  m_shared.reset();
  CancelStopped();
}

void CFolderWatch::CancelStopped() {
  for (auto it = m_stopped.begin(); it != m_stopped.end();) {
    if (WaitForSingleObject(*it, 0) != WAIT_TIMEOUT) {
      CloseHandle(*it);
      it = m_stopped.erase(it);
    } else {
      CancelSynchronousIo(*it);
      ++it;
    }
  }
}

CFolderWatch::State CFolderWatch::GetState() const { return m_shared ? m_shared->state.load() : State::kIdle; }

std::uint32_t CFolderWatch::GetError() const { return m_shared ? m_shared->error.load() : 0; }

std::size_t CFolderWatch::Pending() const {
  if (!m_shared) return 0;
  std::lock_guard<std::mutex> guard(m_shared->lock);
  return m_shared->batch.relist ? kBurstBound + 1 : m_shared->batch.changes.size();
}

bool CFolderWatch::Take(Batch& out) {
  CancelStopped();
  out = Batch{};
  if (!m_shared) return false;
  std::lock_guard<std::mutex> guard(m_shared->lock);
  if (!m_shared->any) return false;
  out = std::move(m_shared->batch);
  m_shared->batch = Batch{};
  m_shared->any = false;
  return true;
}

}  // namespace brask
