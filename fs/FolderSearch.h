#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

// A directory listing read on a worker thread of its own, so that the thread
// that asks for it never waits on the file system: the worker hands its
// entries over in batches through a bounded queue, and the owner takes
// whatever is ready when it likes.
namespace brask {

// One entry as the search found it: its full path (as CDirectoryListing
// gives it), the attribute word the system's search reported, and whether
// it is a folder as CFile::IsDirectory would answer, worked out on the
// worker (see Work).
struct FoundEntry {
  std::string path;
  std::uint32_t attributes = 0;
  bool folder = false;
};

// What a worker reads its entries from: the directory listing, or a
// stand-in in tests. Made, used and destroyed on the worker thread.
class CEntrySource {
 public:
  virtual ~CEntrySource() = default;
  // Starts listing dir; false when it cannot be searched, GetLastError()
  // then says why.
  virtual bool Open(const char* dir, int flags) = 0;
  // The next entry's path, or null after the last; `attributes` receives its
  // attribute word. The text stays valid until the next call.
  virtual const char* Next(std::uint32_t* attributes) = 0;
};

// One folder's search at a time, owned by one thread (the one that opens,
// takes and cancels). The worker reads the entries in the listing's order;
// the owner takes them in that order. Cancelling never waits for the worker:
// one stuck inside a system call is left to end by itself, and a search of
// the same folder opened meanwhile starts its worker only once that one has
// ended, so that a folder that does not answer holds one thread at most.
class CFolderSearch {
 public:
  // Makes the worker's source; called on the worker thread.
  using SourceMaker = std::function<std::unique_ptr<CEntrySource>()>;
  // The most entries a batch holds, and the most full batches that wait for
  // the owner besides the one being filled; a worker that finds the queue
  // full waits for room, so at most (kQueueBatches + 1) * kBatchEntries
  // entries are found and not yet taken. The batch being filled is taken
  // too when nothing else is ready.
  static constexpr std::size_t kBatchEntries = 1024;
  static constexpr std::size_t kQueueBatches = 32;

  // Reads with CDirectoryListing unless another source is given.
  explicit CFolderSearch(SourceMaker maker = {});
  // Cancels the search still open.
  ~CFolderSearch();
  CFolderSearch(const CFolderSearch&) = delete;
  CFolderSearch& operator=(const CFolderSearch&) = delete;

  // The source of the searches opened from now on; an empty one is the
  // directory listing.
  void SetSource(SourceMaker maker);

  // Starts a search of dir as CDirectoryListing::Open(dir, flags) would
  // list it, cancelling the one still open first.
  void Open(const char* dir, int flags);
  // Leaves the open search, if any: its worker stops at its next step, and
  // its entries not taken yet are dropped. Never waits.
  void Cancel();

  enum class Step {
    kEntries,     // `batch` holds the next entries
    kNothingYet,  // none ready now
    kEnded,       // every entry has been taken; GetError says whether the search failed
  };
  // Moves the next ready batch into `batch` (what it held is dropped).
  // Never waits. kEnded also when no search is open.
  Step Take(std::vector<FoundEntry>& batch);
  // True from Open until Take has answered kEnded or the search was cancelled.
  bool IsOpen() const { return m_shared != nullptr; }
  // Once Take has answered kEnded: ERROR_SUCCESS, or why the folder could not
  // be searched (ERROR_FILE_NOT_FOUND for a search that found nothing at all,
  // as a drive root on Windows, which has no "." or "..").
  DWORD GetError() const { return m_error; }
  // How many entries the open search has found so far, including, while the
  // system's search reads the whole folder before its first entry, the names
  // read so far. 0 when none is open.
  std::size_t Found() const;

  // Workers of every search that have not ended yet, cancelled ones
  // included (for tests).
  static std::size_t RunningWorkers();

  // What a search's owner and its worker share (FolderSearch.cpp).
  struct Shared;

 private:
  static DWORD WINAPI Work(LPVOID parameter);
  // Starts the open search's worker; on failure the search ends with the error.
  void StartWorker();
  // Lets go of the worker's handle and of the search.
  void Release();

  SourceMaker m_maker;
  std::shared_ptr<Shared> m_shared;
  // A cancelled search of the same folder whose worker still runs; this
  // search's worker starts once it has ended.
  std::shared_ptr<Shared> m_predecessor;
  HANDLE m_thread = nullptr;
  DWORD m_error = ERROR_SUCCESS;
};

}  // namespace brask
