#include "fs/FolderSearch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "fs/File.h"
#include "fs/Listing.h"
#include "platform/SearchProgress.h"

namespace brask {

namespace {

class CListingSource final : public CEntrySource {
 public:
  bool Open(const char* dir, int flags) override { return m_listing.Open(dir, flags); }
  const char* Next(std::uint32_t* attributes) override { return m_listing.Next(attributes); }

 private:
  CDirectoryListing m_listing;
};

std::atomic<std::size_t> g_runningWorkers{0};

}  // namespace

// What the owner and the worker share; the last of them to let go frees it.
struct CFolderSearch::Shared {
  std::string dir;
  int flags = 0;
  SourceMaker maker;

  std::mutex lock;  // guards the fields up to `error`
  std::condition_variable room;
  // Full batches, oldest first, and the one being filled, which the owner
  // takes too when nothing else is ready: an entry is there to take as soon
  // as it is found.
  std::deque<std::vector<FoundEntry>> ready;
  std::vector<FoundEntry> filling;
  bool finished = false;  // no entry comes any more
  DWORD error = ERROR_SUCCESS;

  std::atomic<bool> cancelled{false};
  std::atomic<bool> ended{false};  // the worker has done its last step
  std::atomic<std::size_t> found{0};
};

namespace {

// The cancelled searches whose worker may still run, so that a new search of
// their folder can wait for them. Never destroyed: a worker may outlive main.
std::mutex g_leftLock;
auto* g_left = new std::vector<std::shared_ptr<CFolderSearch::Shared>>;

}  // namespace

CFolderSearch::CFolderSearch(SourceMaker maker) { SetSource(std::move(maker)); }

void CFolderSearch::SetSource(SourceMaker maker) {
  m_maker = std::move(maker);
  if (!m_maker) m_maker = [] { return std::make_unique<CListingSource>(); };
}

CFolderSearch::~CFolderSearch() { Cancel(); }

std::size_t CFolderSearch::RunningWorkers() { return g_runningWorkers.load(); }

void CFolderSearch::Open(const char* dir, int flags) {
  Cancel();
  m_error = ERROR_SUCCESS;
  m_shared = std::make_shared<Shared>();
  m_shared->dir = dir ? dir : "";
  m_shared->flags = flags;
  m_shared->maker = m_maker;
  {
    std::lock_guard<std::mutex> guard(g_leftLock);
    std::erase_if(*g_left, [](const std::shared_ptr<Shared>& left) { return left->ended.load(); });
    for (const std::shared_ptr<Shared>& left : *g_left) {
      if (left->dir == m_shared->dir) m_predecessor = left;
    }
  }
  if (!m_predecessor) StartWorker();
}

void CFolderSearch::StartWorker() {
  g_runningWorkers.fetch_add(1);
  auto* reference = new std::shared_ptr<Shared>(m_shared);
  m_thread = CreateThread(nullptr, 0, &CFolderSearch::Work, reference, 0, nullptr);
  if (m_thread == nullptr) {
    const DWORD error = GetLastError();
    delete reference;
    g_runningWorkers.fetch_sub(1);
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->finished = true;
    m_shared->error = error;
    m_shared->ended.store(true);
  }
}

void CFolderSearch::Cancel() {
  if (!m_shared) return;
  m_shared->cancelled.store(true);
  // A search that reads the whole folder before its first entry stops reading.
  if (m_thread != nullptr) CancelSynchronousIo(m_thread);
  {
    // Taken so that a worker about to wait for room sees the cancel first.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->ready.clear();
    m_shared->filling.clear();
  }
  m_shared->room.notify_all();
  // A search still waiting for its predecessor started no worker; the
  // predecessor stays in the list.
  if (m_thread != nullptr && !m_shared->ended.load()) {
    std::lock_guard<std::mutex> guard(g_leftLock);
    g_left->push_back(m_shared);
  }
  Release();
}

void CFolderSearch::Release() {
  if (m_thread != nullptr) CloseHandle(m_thread);  // the worker goes on, and frees itself when it ends
  m_thread = nullptr;
  m_shared.reset();
  m_predecessor.reset();
}

CFolderSearch::Step CFolderSearch::Take(std::vector<FoundEntry>& batch) {
  if (!m_shared) return Step::kEnded;
  if (m_predecessor) {
    if (!m_predecessor->ended.load()) return Step::kNothingYet;
    m_predecessor.reset();
    StartWorker();
  }
  bool took = false;
  bool hadRoom = true;
  {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (!m_shared->ready.empty()) {
      hadRoom = m_shared->ready.size() < kQueueBatches;
      batch = std::move(m_shared->ready.front());
      m_shared->ready.pop_front();
      took = true;
    } else if (!m_shared->filling.empty()) {
      batch.swap(m_shared->filling);
      m_shared->filling.clear();
      took = true;
    } else if (m_shared->finished) {
      m_error = m_shared->error;
    } else {
      return Step::kNothingYet;
    }
  }
  if (took) {
    if (!hadRoom) m_shared->room.notify_all();
    return Step::kEntries;
  }
  batch.clear();
  Release();
  return Step::kEnded;
}

std::size_t CFolderSearch::Found() const {
  if (!m_shared) return 0;
  const std::size_t found = m_shared->found.load(std::memory_order_relaxed);
  return m_thread != nullptr ? std::max(found, TavrelSearchProgress(m_thread)) : found;
}

DWORD WINAPI CFolderSearch::Work(LPVOID parameter) {
  const std::unique_ptr<std::shared_ptr<Shared>> holder(static_cast<std::shared_ptr<Shared>*>(parameter));
  Shared& shared = **holder;
  {
    const std::unique_ptr<CEntrySource> source = shared.cancelled.load() ? nullptr : shared.maker();
    const bool opened = source && source->Open(shared.dir.c_str(), shared.flags);
    const DWORD error = opened ? ERROR_SUCCESS : GetLastError();
    if (source && !opened) {
      std::lock_guard<std::mutex> guard(shared.lock);
      shared.error = error;
      shared.finished = true;
    }
    while (opened && !shared.cancelled.load()) {
      std::uint32_t attributes = 0;
      const char* path = source->Next(&attributes);
      if (shared.cancelled.load()) break;
      if (!path) {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.finished = true;
        break;
      }
      // The search's word says what an entry is, a folder too that may not
      // be searched or whose path is too long to be looked at again; for a
      // link the system has looked at what it leads to.
      const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      FoundEntry entry{path, attributes, folder};
      std::unique_lock<std::mutex> lock(shared.lock);
      if (shared.filling.size() >= kBatchEntries) {
        shared.room.wait(lock, [&] { return shared.cancelled.load() || shared.ready.size() < kQueueBatches; });
        if (shared.cancelled.load()) break;
        shared.ready.push_back(std::move(shared.filling));
        shared.filling = {};
      }
      if (shared.filling.empty()) shared.filling.reserve(kBatchEntries);
      shared.filling.push_back(std::move(entry));
      shared.found.fetch_add(1, std::memory_order_relaxed);
    }
  }  // the source closes its search here
  shared.ended.store(true);
  g_runningWorkers.fetch_sub(1);
  return 0;
}

}  // namespace brask
