#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Follows one folder's entries: a worker thread reads the system's change
// notifications for the folder and gathers them into a batch that the owner
// takes without waiting, once a frame say. A batch never grows beyond
// kBurstBound changes: a longer burst, or changes the system lost, become one
// request to list the folder again.
namespace brask {

class CFolderWatch {
 public:
  struct Change {
    enum class Kind { Added, Removed, Modified };
    Kind kind;
    std::string name;  // the entry's name in the folder, in the narrow code page
    // For an entry added: whether it is a folder (for a link, what it leads
    // to), as the worker found it just after the change.
    bool folder = false;
  };
  struct Batch {
    // In the order they happened; a rename is the old name removed and the
    // new one added.
    std::vector<Change> changes;
    // The changes are not all known: list the folder again (the changes in
    // `changes` came before that need and may be dropped).
    bool relist = false;
    // The folder itself was deleted or moved away; nothing follows.
    bool gone = false;
  };
  enum class State {
    kIdle,      // not started, or stopped
    kStarting,  // the worker is setting the watch
    kWatching,  // changes from here on are seen
    kFailed,    // no watch could be set (Error says why); the folder can still be listed
    kEnded,     // the folder is gone; the last batch says so
  };

  static constexpr std::size_t kBurstBound = 4096;

  CFolderWatch();
  // Stops the worker.
  ~CFolderWatch();
  CFolderWatch(const CFolderWatch&) = delete;
  CFolderWatch& operator=(const CFolderWatch&) = delete;

  // Stops following any folder, then starts following `folder` (a drive
  // path) on a new worker. The frame thread does not wait for the file
  // system here: the watch is set on the worker. False when no worker could
  // be started.
  //
  // `listedSince`, when not negative, is when the owner's listing of the
  // folder began (seconds since 1970, as std::time gives them): once the
  // watch is set, a folder modified since then asks for a new listing in
  // the first batch, since those changes came before the watch could see
  // them.
  bool Start(const std::string& folder, std::int64_t listedSince = -1);
  // Ends the worker and forgets what it gathered, without waiting for it:
  // its call is cancelled, and cancelled again at each later Start, Stop or
  // Take until it has ended (a cancel may come just before the call
  // begins); a worker still setting its watch in a file system that does
  // not answer ends by itself when that call returns.
  void Stop();

  // Called on the worker each time it has handed something to take, from
  // the next Start on, and never once Stop (or the destructor) has
  // returned; it must not call back into the watch.
  void SetWake(std::function<void()> wake) { m_wake = std::move(wake); }

  State GetState() const;
  // The system's error code for kFailed.
  std::uint32_t GetError() const;
  // How many changes wait to be taken; more than kBurstBound once a new
  // listing is asked for.
  std::size_t Pending() const;
  // Moves what was gathered since the last call into `out` (replacing what
  // it held); false, leaving `out` empty, when there is nothing.
  bool Take(Batch& out);

 private:
  // Cancels again the stopped workers that have not ended, and lets go of
  // those that have.
  void CancelStopped();

  struct Shared;
  std::vector<void*> m_stopped;      // handles of stopped workers not known to have ended
  std::shared_ptr<Shared> m_shared;  // the worker holds it too
  void* m_thread = nullptr;          // the worker's handle
  std::function<void()> m_wake;      // for the next worker
};

}  // namespace brask
