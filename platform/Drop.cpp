// Dropped files: the target side of XDND (version 5) for windows that accept
// drops, and the HDROP that WM_DROPFILES hands to the window procedure.
//
// A drag offers types; only text/uri-list is accepted. On XdndDrop the data is
// asked for with XConvertSelection and read when it comes (in one property or
// in INCR chunks); the drop gives up after a time-out without blocking the
// loop, and refuses a uri-list longer than kMaxDropBytes. Local file URIs
// become drive paths; other URIs are skipped, and a drop without any file
// gives no WM_DROPFILES.
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/DropInternal.h"
#include "platform/Drives.h"
#include "platform/WindowInternal.h"

namespace tavrel::platform {
namespace {

constexpr long kXdndVersion = 5;
// The most types an XdndTypeList is read for.
constexpr long kMaxTypes = 1024;

const std::string& HostName() {
  static const std::string name = [] {
    char host[256] = {};
    return gethostname(host, sizeof(host) - 1) == 0 ? std::string(host) : std::string();
  }();
  return name;
}

void SendToSource(const WindowObject& window, Atom type, long l1, long l2, long l3, long l4) {
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || window.drag.source == 0) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = window.drag.source;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(window.xid);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  // A source that has gone makes this fail with BadWindow, which is only recorded.
  XSendEvent(display, window.drag.source, False, NoEventMask, &event);
  XFlush(display);
}

void SendStatus(const WindowObject& window) {
  const bool accept = window.drag.accepted;
  // No rectangle: the source keeps sending positions.
  SendToSource(window, Atoms().xdndStatus, accept ? 1 : 0, 0, 0,
               accept ? static_cast<long>(Atoms().xdndActionCopy) : static_cast<long>(None));
}

void FinishLocked(WindowObject& window, bool accepted) {
  SendToSource(window, Atoms().xdndFinished, accepted ? 1 : 0,
               accepted ? static_cast<long>(Atoms().xdndActionCopy) : static_cast<long>(None), 0, 0);
  window.drag = XdndSession{};
}

void DeliverLocked(WindowObject& window, const std::string& data) {
  std::vector<std::string> files;
  for (const std::string& path : ParseUriList(data, HostName())) {
    // A file that no drive holds cannot be named in drive form.
    std::string drivePath = TavrelLinuxToDrivePath(path);
    if (!drivePath.empty()) files.push_back(std::move(drivePath));
  }
  // A full queue refuses the message and releases the drop.
  const bool taken =
      !files.empty() && PostLocked(window, WM_DROPFILES, reinterpret_cast<WPARAM>(NewDropLocked(std::move(files))), 0);
  FinishLocked(window, taken);
}

// Reads (and deletes) a property of our window: false when it cannot be read
// or is larger than kMaxDropBytes. 8-bit data comes in `data`; the first
// item of 32-bit data in `first32` when it is given.
bool TakeProperty(Display* display, ::Window xid, Atom property, Atom* type, int* format, std::string* data,
                  unsigned long* first32 = nullptr) {
  unsigned char* bytes = nullptr;
  unsigned long items = 0;
  unsigned long after = 0;
  const long maxLongs = static_cast<long>(kMaxDropBytes / 4 + 1);
  if (XGetWindowProperty(display, xid, property, 0, maxLongs, True, AnyPropertyType, type, format, &items, &after,
                         &bytes) != Success) {
    return false;
  }
  bool ok = after == 0;
  if (ok && bytes != nullptr && *format == 8) data->assign(reinterpret_cast<const char*>(bytes), items);
  // Xlib hands 32-bit items as longs.
  if (ok && bytes != nullptr && *format == 32 && items >= 1 && first32 != nullptr)
    *first32 = *reinterpret_cast<const unsigned long*>(bytes) & 0xFFFFFFFFul;
  if (bytes != nullptr) XFree(bytes);
  if (!ok) XDeleteProperty(display, xid, property);
  return ok;
}

bool OffersUriList(Display* display, const XClientMessageEvent& event) {
  const Atom wanted = Atoms().textUriList;
  if ((event.data.l[1] & 1) == 0) {
    for (int i = 2; i <= 4; ++i)
      if (static_cast<Atom>(event.data.l[i]) == wanted) return true;
    return false;
  }
  // More than three types: the source lists them on its window.
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* bytes = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, static_cast<::Window>(event.data.l[0]), Atoms().xdndTypeList, 0, kMaxTypes, False,
                         XA_ATOM, &type, &format, &count, &after, &bytes) == Success &&
      bytes != nullptr) {
    if (type == XA_ATOM && format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(bytes);
      found = std::find(atoms, atoms + count, wanted) != atoms + count;
    }
    XFree(bytes);
  }
  return found;
}

}  // namespace

void SetXdndAwareLocked(WindowObject& window, bool aware) {
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || window.xid == 0) return;
  if (aware) {
    const long version = kXdndVersion;
    XChangeProperty(display, window.xid, Atoms().xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
  } else {
    XDeleteProperty(display, window.xid, Atoms().xdndAware);
  }
  // Synchronous, so that a drag source asking after DragAcceptFiles returned sees the change.
  XSync(display, False);
}

void HandleXdndMessageLocked(WindowObject& window, const XClientMessageEvent& event) {
  Display* display = MainDisplayIfOpen();
  const XAtoms& atoms = Atoms();
  if (display == nullptr || event.format != 32) return;
  XdndSession& drag = window.drag;
  const ::Window source = static_cast<::Window>(event.data.l[0]);
  const Atom type = event.message_type;

  if (type == atoms.xdndEnter) {
    const int version = static_cast<int>((static_cast<unsigned long>(event.data.l[1]) >> 24) & 0xFF);
    // A drop in progress is finished first; a newer protocol than ours is ignored.
    if (!window.acceptDrops || drag.converting || version > kXdndVersion) return;
    drag = XdndSession{};
    drag.source = source;
    drag.version = version;
    drag.uriListOffered = OffersUriList(display, event);
  } else if (type == atoms.xdndPosition) {
    if (drag.source == 0 || source != drag.source || drag.converting) return;
    drag.accepted = window.acceptDrops && drag.uriListOffered;
    SendStatus(window);
  } else if (type == atoms.xdndLeave) {
    if (drag.source != 0 && source == drag.source && !drag.converting) drag = XdndSession{};
  } else if (type == atoms.xdndDrop) {
    if (drag.source == 0 || source != drag.source || drag.converting) return;
    if (!drag.accepted || !window.acceptDrops) {
      FinishLocked(window, false);
      return;
    }
    drag.time = drag.version >= 1 ? static_cast<Time>(event.data.l[2]) : CurrentTime;
    XConvertSelection(display, atoms.xdndSelection, atoms.textUriList, atoms.dropProperty, window.xid, drag.time);
    XFlush(display);
    drag.converting = true;
    drag.deadline = Clock::now() + State().dropTimeout;
  }
}

void HandleSelectionNotifyLocked(WindowObject& window, const XSelectionEvent& event) {
  XdndSession& drag = window.drag;
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || !drag.converting || drag.incremental || event.selection != Atoms().xdndSelection) return;
  if (event.property == None) {
    FinishLocked(window, false);
    return;
  }
  // Any client can send this notice: only the property asked for is read (and
  // deleted), never another one of the window's.
  if (event.property != Atoms().dropProperty) return;
  Atom type = None;
  int format = 0;
  std::string data;
  unsigned long announced = 0;
  if (!TakeProperty(display, window.xid, event.property, &type, &format, &data, &announced)) {
    FinishLocked(window, false);
  } else if (type == Atoms().incr) {
    // The data comes in chunks, each announced by a new value of the
    // property. The INCR value is a lower bound of the size: a drop that
    // announces more than it may bring is refused before any chunk.
    if (announced > kMaxDropBytes) {
      FinishLocked(window, false);
    } else {
      drag.incremental = true;
      drag.deadline = Clock::now() + State().dropTimeout;
    }
  } else if (format != 8) {
    FinishLocked(window, false);
  } else {
    DeliverLocked(window, data);
  }
}

void HandlePropertyNotifyLocked(WindowObject& window, const XPropertyEvent& event) {
  XdndSession& drag = window.drag;
  Display* display = MainDisplayIfOpen();
  if (display == nullptr || !drag.converting || !drag.incremental || event.atom != Atoms().dropProperty ||
      event.state != PropertyNewValue) {
    return;
  }
  Atom type = None;
  int format = 0;
  std::string chunk;
  if (!TakeProperty(display, window.xid, event.atom, &type, &format, &chunk) ||
      drag.data.size() + chunk.size() > kMaxDropBytes) {
    FinishLocked(window, false);
  } else if (chunk.empty()) {
    const std::string data = std::move(drag.data);
    DeliverLocked(window, data);
  } else {
    drag.data += chunk;
    drag.deadline = Clock::now() + State().dropTimeout;
  }
}

void CheckDropDeadlinesLocked() {
  const Clock::time_point now = Clock::now();
  for (auto& [hwnd, window] : State().windows)
    if (window->drag.converting && now > window->drag.deadline) FinishLocked(*window, false);
}

void AbandonDragLocked(WindowObject& window) {
  if (window.drag.converting)
    FinishLocked(window, false);
  else
    window.drag = XdndSession{};
}

HDROP NewDropLocked(std::vector<std::string> files) {
  const HDROP drop = reinterpret_cast<HDROP>(NewHandleValue());
  auto entry = std::make_unique<DropFiles>();
  entry->files = std::move(files);
  State().drops[drop] = std::move(entry);
  return drop;
}

void FreeDropLocked(HDROP drop) { State().drops.erase(drop); }

}  // namespace tavrel::platform

using namespace tavrel::platform;

void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept) {
  StateLock lock;
  WindowObject* window = WindowForCallLocked(hwnd);
  if (window == nullptr) return;
  window->acceptDrops = accept != FALSE;
  SetXdndAwareLocked(*window, window->acceptDrops);
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  StateLock lock;
  PlatformState& state = lock.state();
  const auto it = state.drops.find(drop);
  if (it == state.drops.end()) return 0;
  const std::vector<std::string>& files = it->second->files;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::string& path = files[index];
  if (file == nullptr || size == 0) return static_cast<UINT>(path.size());
  // Truncated to the buffer, always terminated; the result is what was copied.
  const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(file, path.data(), copied);
  file[copied] = '\0';
  return static_cast<UINT>(copied);
}

void WINAPI DragFinish(HDROP drop) {
  StateLock lock;
  FreeDropLocked(drop);
}

HDROP TavrelCreateDrop(const std::vector<std::string>& files) {
  StateLock lock;
  return NewDropLocked(files);
}

void TavrelSetDropTimeout(std::chrono::milliseconds timeout) {
  StateLock lock;
  lock.state().dropTimeout = timeout;
}
