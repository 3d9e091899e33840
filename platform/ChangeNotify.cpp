// Change notification over inotify: the waitable handles of
// FindFirstChangeNotificationA and the records of ReadDirectoryChangesW on
// folder handles that CreateFileA opens.
//
// Each handle owns one inotify instance with one watch, and an eventfd that
// a close from another thread (and CancelSynchronousIo) writes to, so that a
// wait ends at once. IN_MOVED_FROM and IN_MOVED_TO with one cookie
// next to each other in the queue are a rename within the folder; either one
// alone is an entry moved out or in.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/Cancel.h"
#include "platform/Drives.h"
#include "platform/ErrnoMap.h"
#include "platform/Handles.h"
#include "platform/ListedName.h"
#include "platform/win32.h"
#include "unicode/Utf8.h"

namespace tavrel::platform {
namespace {

constexpr DWORD kNameFilters = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD kAllFilters = kNameFilters | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                              FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_LAST_ACCESS |
                              FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
constexpr std::uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

std::uint32_t MaskFor(DWORD filter) {
  std::uint32_t mask = kSelfGone | IN_ONLYDIR | IN_EXCL_UNLINK;
  if (filter & kNameFilters) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY | FILE_NOTIFY_CHANGE_CREATION |
                FILE_NOTIFY_CHANGE_LAST_WRITE)) {
    mask |= IN_ATTRIB;
  }
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) mask |= IN_ACCESS;
  return mask;
}

// One change as ReadDirectoryChangesW reports it; the name as Linux spells it.
struct Change {
  DWORD action;
  std::string name;
  bool folder;  // the entry is a folder
};

// What one watch has seen and not yet handed on.
struct Seen {
  std::deque<Change> changes;
  bool overflow = false;
  bool gone = false;
};

// An inotify instance with one watch on a folder.
class Watch {
 public:
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    if (m_fd >= 0) close(m_fd);
  }

  // Watches `target` (the folder, or a name that leads to it) for `filter`;
  // 0, or the error code (errors about the path are those of `linuxPath`).
  DWORD Open(const char* target, const char* linuxPath, DWORD filter) {
    m_filter = filter;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return TavrelErrorFromErrno(errno);
    if (inotify_add_watch(m_fd, target, MaskFor(filter)) >= 0) return 0;
    const int error = errno;
    if (error == ENOSPC) return ERROR_NOT_ENOUGH_QUOTA;
    return TavrelErrorFromErrno(error, linuxPath, TavrelPathRole::kFolder);
  }

  // Waits up to `milliseconds` (-1: no end) for the queue to hold events or
  // `wake` to be written; whether the queue holds events.
  bool WaitReadable(int wake, int milliseconds) const {
    pollfd p[2] = {{m_fd, POLLIN, 0}, {wake, POLLIN, 0}};
    return poll(p, 2, milliseconds) > 0 && (p[0].revents & POLLIN) != 0;
  }

  // Takes what the queue holds into `seen` without waiting; false when it held nothing.
  bool Take(Seen& seen) {
    if (!ReadSome()) return false;
    // A move out of the folder at the end of what was read may have its
    // other half just behind it.
    if (EndsInMoveFrom()) ReadSome();
    Decode(seen);
    return true;
  }

 private:
  bool ReadSome() {
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t n = read(m_fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_raw.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  static inotify_event HeaderAt(const std::string& raw, std::size_t at) {
    inotify_event event;
    std::memcpy(&event, raw.data() + at, sizeof event);
    return event;
  }

  bool EndsInMoveFrom() const {
    std::size_t last = std::string::npos;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= m_raw.size();) {
      last = at;
      at += sizeof(inotify_event) + HeaderAt(m_raw, at).len;
    }
    return last != std::string::npos && (HeaderAt(m_raw, last).mask & IN_MOVED_FROM) != 0;
  }

  bool Wanted(std::uint32_t mask) const {
    return (m_filter & ((mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0;
  }

  void Decode(Seen& seen) {
    std::size_t at = 0;
    const auto nameAt = [this](std::size_t where) {
      const inotify_event event = HeaderAt(m_raw, where);
      const char* name = m_raw.data() + where + sizeof(inotify_event);
      return std::string(name, strnlen(name, event.len));
    };
    while (at + sizeof(inotify_event) <= m_raw.size()) {
      const inotify_event event = HeaderAt(m_raw, at);
      const std::size_t next = at + sizeof(inotify_event) + event.len;
      const std::uint32_t mask = event.mask;
      const bool folder = (mask & IN_ISDIR) != 0;
      if (mask & IN_Q_OVERFLOW) {
        seen.overflow = true;
      } else if (mask & kSelfGone) {
        seen.gone = true;
      } else if (event.len == 0) {
        // The folder's own attributes, or the end of the watch (IN_IGNORED).
      } else if (mask & IN_MOVED_FROM) {
        bool paired = false;
        if (next + sizeof(inotify_event) <= m_raw.size()) {
          const inotify_event to = HeaderAt(m_raw, next);
          if ((to.mask & IN_MOVED_TO) && to.cookie == event.cookie) {
            paired = true;
            if (Wanted(mask)) {
              seen.changes.push_back({FILE_ACTION_RENAMED_OLD_NAME, nameAt(at), folder});
              seen.changes.push_back({FILE_ACTION_RENAMED_NEW_NAME, nameAt(next), folder});
            }
            at = next + sizeof(inotify_event) + to.len;
            continue;
          }
        }
        if (!paired && Wanted(mask)) seen.changes.push_back({FILE_ACTION_REMOVED, nameAt(at), folder});
      } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
        if (Wanted(mask)) seen.changes.push_back({FILE_ACTION_ADDED, nameAt(at), folder});
      } else if (mask & IN_DELETE) {
        if (Wanted(mask)) seen.changes.push_back({FILE_ACTION_REMOVED, nameAt(at), folder});
      } else if (mask & (IN_MODIFY | IN_ATTRIB)) {
        seen.changes.push_back({FILE_ACTION_MODIFIED, nameAt(at), folder});
      }
      at = next;
    }
    m_raw.erase(0, at);
  }

  int m_fd = -1;
  DWORD m_filter = 0;
  std::string m_raw;  // events read and not yet decoded
};

// A wait for `milliseconds` (INFINITE: no end).
class Deadline {
 public:
  explicit Deadline(DWORD milliseconds)
      : m_forever(milliseconds == INFINITE),
        m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
  // What is left, for poll: -1 for no end, 0 once the time is up.
  int Left() const {
    if (m_forever) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
  }

 private:
  bool m_forever;
  std::chrono::steady_clock::time_point m_end;
};

struct Object {
  enum class Kind { kChange, kFolder } kind;
  explicit Object(Kind k) : kind(k), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Object() {
    if (wake >= 0) close(wake);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Written once the handle is closed, or by a cancel; -1 when none could be made.
  const int wake;
  std::mutex lock;  // one waiter or reader at a time
  std::atomic<bool> closed{false};
  Watch watch;
  Seen seen;
  DWORD watchError = 0;  // a folder whose watch could not be set
  bool signalled = false;
  bool goneReported = false;
};

std::mutex g_objectsLock;
// Never destroyed, so that threads that outlive main still find it.
auto* g_objects = new std::unordered_map<HANDLE, std::shared_ptr<Object>>;

HANDLE Register(std::shared_ptr<Object> object) {
  const HANDLE handle = reinterpret_cast<HANDLE>(NewHandleValue());
  std::lock_guard<std::mutex> guard(g_objectsLock);
  (*g_objects)[handle] = std::move(object);
  return handle;
}

std::shared_ptr<Object> Find(HANDLE handle, Object::Kind kind) {
  std::lock_guard<std::mutex> guard(g_objectsLock);
  const auto it = g_objects->find(handle);
  if (it != g_objects->end() && it->second->kind == kind) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool Unregister(HANDLE handle, Object::Kind kind) {
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> guard(g_objectsLock);
    const auto it = g_objects->find(handle);
    if (it == g_objects->end() || it->second->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    object = std::move(it->second);
    g_objects->erase(it);
  }
  object->closed.store(true);
  if (object->wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(object->wake, &one, sizeof one);
  }
  return true;
}

const char* ToLinux(const char* path, std::string& buffer) {
  TavrelPathFailure why;
  if (!path || !TavrelDrivePathToLinux(path, buffer, &why)) {
    SetLastError(path ? TavrelErrorFromPathFailure(why) : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return buffer.c_str();
}

// Appends `name` (a Linux name) as UTF-16 units of its listed name.
void AppendWideName(const std::string& name, std::u16string& out) {
  std::string listed;
  TavrelAppendListedName(name, listed);
  const char* p = listed.data();
  const char* const end = p + listed.size();
  while (p < end) {
    const char* const start = p;
    bool illFormed = false;
    const char32_t c = tavrel::unicode::DecodeUtf8Next(p, end, &illFormed);
    if (illFormed) {
      for (const char* q = start; q < p; ++q) out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*q));
    } else if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
}

// Writes the records of `changes` that fit into buffer[0..length) and takes
// them out; the bytes written.
DWORD WriteRecords(std::deque<Change>& changes, char* buffer, DWORD length) {
  constexpr DWORD kHeader = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  DWORD used = 0;
  DWORD previous = 0;
  bool any = false;
  std::u16string wide;
  while (!changes.empty()) {
    wide.clear();
    AppendWideName(changes.front().name, wide);
    const DWORD nameBytes = static_cast<DWORD>(wide.size() * sizeof(char16_t));
    const DWORD size = (kHeader + nameBytes + 3) & ~3u;
    if (size > length - used) break;
    FILE_NOTIFY_INFORMATION header{};
    header.NextEntryOffset = 0;
    header.Action = changes.front().action;
    header.FileNameLength = nameBytes;
    std::memcpy(buffer + used, &header, kHeader);
    std::memcpy(buffer + used + kHeader, wide.data(), nameBytes);
    std::memset(buffer + used + kHeader + nameBytes, 0, size - kHeader - nameBytes);
    if (any) {
      const DWORD offset = used - previous;
      std::memcpy(buffer + previous, &offset, sizeof offset);
    }
    any = true;
    previous = used;
    used += size;
    changes.pop_front();
  }
  return used;
}

void DrainWake(int wake) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wake, &count, sizeof count);
}

}  // namespace

DWORD WaitForChangeNotification(HANDLE handle, DWORD milliseconds) {
  const std::shared_ptr<Object> object = Find(handle, Object::Kind::kChange);
  if (!object) return WAIT_FAILED;
  std::lock_guard<std::mutex> guard(object->lock);
  const Deadline deadline(milliseconds);
  for (;;) {
    if (object->closed.load()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (!object->signalled && object->watch.Take(object->seen)) {
      object->signalled = !object->seen.changes.empty() || object->seen.overflow || object->seen.gone;
      object->seen.changes.clear();
      object->seen.overflow = false;
    }
    if (object->signalled) return WAIT_OBJECT_0;
    const int left = deadline.Left();
    if (!object->watch.WaitReadable(object->wake, left) && left == 0) return WAIT_TIMEOUT;
  }
}

BOOL CloseFolderHandle(HANDLE handle) { return Unregister(handle, Object::Kind::kFolder) ? TRUE : FALSE; }

}  // namespace tavrel::platform

using namespace tavrel::platform;

HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR path, BOOL watchSubtree, DWORD filter) {
  NoCancel noCancel;
  if (watchSubtree || filter == 0 || (filter & ~kAllFilters) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string buffer;
  const char* linuxPath = ToLinux(path, buffer);
  if (!linuxPath) return INVALID_HANDLE_VALUE;
  auto object = std::make_shared<Object>(Object::Kind::kChange);
  if (object->wake < 0) {
    SetLastError(TavrelErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (const DWORD error = object->watch.Open(linuxPath, linuxPath, filter)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return Register(std::move(object));
}

BOOL WINAPI FindNextChangeNotification(HANDLE change) {
  const std::shared_ptr<Object> object = Find(change, Object::Kind::kChange);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(object->lock);
  if (object->seen.gone) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  object->signalled = false;
  return TRUE;
}

BOOL WINAPI FindCloseChangeNotification(HANDLE change) {
  return Unregister(change, Object::Kind::kChange) ? TRUE : FALSE;
}

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flags, HANDLE templateFile) {
  (void)desiredAccess;
  (void)shareMode;
  (void)attributes;
  NoCancel noCancel;
  if (disposition != OPEN_EXISTING || (flags & FILE_FLAG_BACKUP_SEMANTICS) == 0 || templateFile != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string buffer;
  const char* linuxPath = ToLinux(path, buffer);
  if (!linuxPath) return INVALID_HANDLE_VALUE;
  const int dir = open(linuxPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    SetLastError(TavrelErrorFromErrno(errno, linuxPath, TavrelPathRole::kFolder));
    return INVALID_HANDLE_VALUE;
  }
  // The watch goes on the folder just opened, even if its path changes
  // meanwhile; without /proc, on the path. What cannot be watched is
  // reported by ReadDirectoryChangesW, as where a file system has no
  // notifications.
  auto object = std::make_shared<Object>(Object::Kind::kFolder);
  if (object->wake < 0) {
    SetLastError(TavrelErrorFromErrno(errno));
    close(dir);
    return INVALID_HANDLE_VALUE;
  }
  const std::string opened = "/proc/self/fd/" + std::to_string(dir);
  const bool haveProc = access(opened.c_str(), F_OK) == 0;
  constexpr DWORD kFolderFilter = kAllFilters & ~FILE_NOTIFY_CHANGE_LAST_ACCESS;
  object->watchError = object->watch.Open(haveProc ? opened.c_str() : linuxPath, linuxPath, kFolderFilter);
  close(dir);
  return Register(std::move(object));
}

BOOL WINAPI ReadDirectoryChangesW(HANDLE directory, LPVOID buffer, DWORD bufferLength, BOOL watchSubtree, DWORD filter,
                                  LPDWORD bytesReturned, LPOVERLAPPED overlapped,
                                  LPOVERLAPPED_COMPLETION_ROUTINE completion) {
  const std::shared_ptr<Object> object = Find(directory, Object::Kind::kFolder);
  if (!object) return FALSE;
  if (!buffer || reinterpret_cast<std::uintptr_t>(buffer) % alignof(DWORD) != 0 || !bytesReturned || watchSubtree ||
      filter == 0 || (filter & ~kAllFilters) != 0 || overlapped || completion) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *bytesReturned = 0;
  std::lock_guard<std::mutex> guard(object->lock);
  if (object->watchError) {
    SetLastError(object->watchError);
    return FALSE;
  }
  Seen& seen = object->seen;
  const auto wanted = [filter](const Change& change) {
    if (change.action != FILE_ACTION_MODIFIED) {
      return (filter & (change.folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0;
    }
    return (filter & ~(kNameFilters | FILE_NOTIFY_CHANGE_LAST_ACCESS)) != 0;
  };
  // A cancel of an earlier call may have written the wake after that call had its answer.
  if (!object->closed.load()) DrainWake(object->wake);
  TavrelCancellableCall call;
  call.SetWake(object->wake);
  for (;;) {
    if (seen.overflow) {
      seen.overflow = false;
      seen.changes.clear();
      SetLastError(ERROR_NOTIFY_ENUM_DIR);
      return TRUE;
    }
    while (!seen.changes.empty() && !wanted(seen.changes.front())) seen.changes.pop_front();
    if (!seen.changes.empty()) {
      // Only the changes asked for, up to the first that is not.
      std::deque<Change> batch;
      while (!seen.changes.empty() && wanted(seen.changes.front())) {
        batch.push_back(std::move(seen.changes.front()));
        seen.changes.pop_front();
      }
      const DWORD used = WriteRecords(batch, static_cast<char*>(buffer), bufferLength);
      for (auto it = batch.rbegin(); it != batch.rend(); ++it) seen.changes.push_front(std::move(*it));
      if (used == 0) {
        // Not even one record fits: lost, as an overflow.
        seen.changes.clear();
        SetLastError(ERROR_NOTIFY_ENUM_DIR);
        return TRUE;
      }
      *bytesReturned = used;
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (seen.gone) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (object->watch.Take(seen)) continue;
    if (call.Cancelled() || object->closed.load()) {
      call.Leave();
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
    object->watch.WaitReadable(object->wake, -1);
  }
}
