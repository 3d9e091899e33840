#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::test {

struct XdndDropOptions {
  // The types offered; more than three go into XdndTypeList.
  std::vector<std::string> types = {"text/uri-list"};
  // What the source answers when asked for text/uri-list; nullopt refuses
  // the conversion (SelectionNotify without a property).
  std::optional<std::string> data;
  // Sent in INCR chunks of this many bytes when the data is longer; 0: at once.
  std::size_t incrChunk = 0;
  // After the XdndStatus: XdndDrop, or XdndLeave when false.
  bool drop = true;
  // Never answer the SelectionRequest at all (the target must give up by itself).
  bool ignoreRequest = false;
  int version = 5;
  // Properties of the target's window that a forged SelectionNotify names
  // before the real answer comes (any client may send one).
  std::vector<std::string> forgedNotices = {};
  // The size an INCR transfer announces; 0: the data's real size.
  long incrAnnounced = 0;
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
};

struct XdndDropResult {
  long awareVersion = 0;          // the target's XdndAware, 0 when it has none
  bool gotStatus = false;         // an XdndStatus came
  bool statusAccepted = false;    // and it accepted the drop
  bool dataRequested = false;     // the target asked for the data
  bool gotFinished = false;       // an XdndFinished came
  bool finishedAccepted = false;  // and it said the drop was taken
};

// Plays the drag source of one XDND drag onto `target` with a connection and
// a window of its own: owns XdndSelection, sends XdndEnter and XdndPosition
// (at the target's centre), waits for XdndStatus, then sends XdndDrop (or
// XdndLeave), answers the target's SelectionRequest and waits for
// XdndFinished. Every wait ends after options.timeout. Nothing is sent when
// the target is not XdndAware.
XdndDropResult PerformXdndDrop(Window target, const XdndDropOptions& options);

// The text/uri-list of local paths, each percent-encoded where needed, CRLF after each.
std::string UriListOf(const std::vector<std::string>& paths);

}  // namespace tavrel::test
