/*
 * Plays the source side of one XDND drag against a target window over its own X connection, and
 * builds the percent-encoded URI list that such a drag carries. Run goes through the exchange in a
 * straight line; where it needs an answer it enters Pump, which hands each event it reads to
 * Handle. Handle records outcomes in m_result or serves the data, so Answer and SendNextChunk run
 * inside Run's waits and share the m_incr fields. A single deadline covers all waits together.
 */
#include "tests/support/XdndSource.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>

#include "tests/support/XClient.h"

namespace tavrel::test {
namespace {

using Clock = std::chrono::steady_clock;

// Good for one Run: the deadline starts at construction and m_result is not reset. The client and
// the options are held by reference, so both must outlive the object.
class Source {
 public:
  Source(XClient& client, Window target, const XdndDropOptions& options)
      : m_client(client), m_display(client.display()), m_target(target), m_options(options) {
    // Never mapped: the window only owns the selection and identifies the source in the messages.
    m_window = XCreateSimpleWindow(m_display, client.root(), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(m_display, m_window, PropertyChangeMask);
    // Set once, so a slow status shortens the later wait: with a timeout of 10 s, a status after 7
    // s leaves 3 s for XdndFinished.
    m_deadline = Clock::now() + options.timeout;
  }
  ~Source() {
    // The server drops the ownership of XdndSelection together with its owner window; XSync waits
    // until it has done so.
    XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
  }

  XdndDropResult Run() {
    m_result.awareVersion = ReadAware();
    if (m_result.awareVersion == 0) return m_result;
    // Ownership comes before the first message, since the target may ask for the data once it
    // knows of the drag.
    XSetSelectionOwner(m_display, Atom_("XdndSelection"), m_window, CurrentTime);

    std::vector<Atom> types;
    for (const std::string& type : m_options.types) types.push_back(Atom_(type.c_str()));
    const bool many = types.size() > 3;
    // The list must be on the window before XdndEnter tells the target to read it. It holds all
    // the types, including the three the message repeats. Xlib takes format 32 items as longs,
    // which is the size of an Atom.
    if (many)
      XChangeProperty(m_display, m_window, Atom_("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    // The version sits in the top byte and bit 0 announces the type list: version 5 with four
    // types gives 0x05000001, with one type 0x05000000.
    long enter[5] = {static_cast<long>(m_window), (static_cast<long>(m_options.version) << 24) | (many ? 1 : 0), 0, 0,
                     0};
    // Slots without a type stay 0, which is None.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, types.size()); ++i) enter[2 + i] = static_cast<long>(types[i]);
    Send("XdndEnter", enter);

    XClient::Geometry geometry;
    m_client.GetGeometry(m_target, &geometry);
    const long x = geometry.x + static_cast<long>(geometry.width / 2);
    const long y = geometry.y + static_cast<long>(geometry.height / 2);
    // The point is packed with x in the upper and y in the lower 16 bits: (300, 200) becomes
    // 0x012C00C8. The mask keeps a negative y from spilling into x.
    long position[5] = {static_cast<long>(m_window), 0, (x << 16) | (y & 0xFFFF), CurrentTime,
                        static_cast<long>(Atom_("XdndActionCopy"))};
    Send("XdndPosition", position);
    Pump([this] { return m_result.gotStatus; });
    // A target that gives no status in time ends the run here, with neither a leave nor a drop
    // sent.
    if (!m_result.gotStatus) return m_result;

    // The option alone decides: a refusing status is recorded in statusAccepted, and the drop
    // still goes out.
    if (!m_options.drop) {
      long leave[5] = {static_cast<long>(m_window), 0, 0, 0, 0};
      Send("XdndLeave", leave);
      return m_result;
    }
    long drop[5] = {static_cast<long>(m_window), 0, CurrentTime, 0, 0};
    Send("XdndDrop", drop);
    // The target's SelectionRequest and any INCR chunks are served during this wait.
    Pump([this] { return m_result.gotFinished; });
    return m_result;
  }

 private:
  Atom Atom_(const char* name) { return XInternAtom(m_display, name, False); }

  // Gives 0 for a property that is missing, of another type or empty. Xlib returns a format 32
  // item as a long whatever its size on the wire, hence the cast.
  long ReadAware() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    long version = 0;
    if (XGetWindowProperty(m_display, m_target, Atom_("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &bytes) == Success &&
        bytes != nullptr) {
      if (count == 1 && format == 32) version = *reinterpret_cast<const long*>(bytes);
      XFree(bytes);
    }
    return version;
  }

  // The event names the target as its window; the source's own window travels in data[0]. With an
  // empty event mask the server delivers to the client that created the target window.
  void Send(const char* type, const long (&data)[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_target;
    event.xclient.message_type = Atom_(type);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(m_display, m_target, False, NoEventMask, &event);
    XFlush(m_display);
  }

  // Handles events until `done` holds or the deadline passes.
  template <typename Done>
  void Pump(Done done) {
    while (!done()) {
      // Xlib may already hold events it has read from the socket, and poll would not report those,
      // so its queue is emptied before sleeping. Checking done() between events leaves later ones
      // queued for the next Pump.
      while (XPending(m_display) > 0 && !done()) {
        XEvent event;
        XNextEvent(m_display, &event);
        Handle(event);
      }
      if (done()) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{ConnectionNumber(m_display), POLLIN, 0};
      // Sleeps at most 100 ms at a time, or less near the deadline; the result is not needed, as
      // the loop looks at the queue and the clock again.
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
  }

  // In both answers of the target, bit 0 of the second long says whether it accepted.
  void Handle(const XEvent& event) {
    if (event.type == ClientMessage && event.xclient.message_type == Atom_("XdndStatus")) {
      m_result.gotStatus = true;
      m_result.statusAccepted = (event.xclient.data.l[1] & 1) != 0;
    } else if (event.type == ClientMessage && event.xclient.message_type == Atom_("XdndFinished")) {
      m_result.gotFinished = true;
      m_result.finishedAccepted = (event.xclient.data.l[1] & 1) != 0;
    } else if (event.type == SelectionRequest) {
      Answer(event.xselectionrequest);
    } else if (event.type == PropertyNotify && m_incrActive && event.xproperty.window == m_incrWindow &&
               event.xproperty.atom == m_incrProperty && event.xproperty.state == PropertyDelete) {
      SendNextChunk();
    }
  }

  // The request is recorded before anything else, so dataRequested is true even when the options
  // leave it unanswered. Forged notices go out ahead of the real reply.
  void Answer(const XSelectionRequestEvent& request) {
    m_result.dataRequested = true;
    if (m_options.ignoreRequest) return;
    for (const std::string& property : m_options.forgedNotices) {
      XEvent forged{};
      forged.xselection.type = SelectionNotify;
      forged.xselection.requestor = request.requestor;
      forged.xselection.selection = request.selection;
      forged.xselection.target = request.target;
      forged.xselection.time = request.time;
      forged.xselection.property = Atom_(property.c_str());
      XSendEvent(m_display, request.requestor, False, NoEventMask, &forged);
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // The reply starts as a refusal and names the property only once the data, or the INCR
    // announcement, has been stored there.
    reply.xselection.property = None;
    if (m_options.data && request.target == Atom_("text/uri-list") && request.property != None) {
      const std::string& data = *m_options.data;
      // Data of exactly one chunk still goes at once: with a chunk of 4, 4 bytes are written
      // directly and 10 bytes use INCR.
      if (m_options.incrChunk != 0 && data.size() > m_options.incrChunk) {
        // Announce INCR; the chunks follow each time the target deletes the property.
        XSelectInput(m_display, request.requestor, PropertyChangeMask);
        const long size = m_options.incrAnnounced != 0 ? m_options.incrAnnounced : static_cast<long>(data.size());
        XChangeProperty(m_display, request.requestor, request.property, Atom_("INCR"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        m_incrActive = true;
        m_incrWindow = request.requestor;
        m_incrProperty = request.property;
        m_incrType = request.target;
        m_incrOffset = 0;
      } else {
        XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      }
      reply.xselection.property = request.property;
    }
    // Sent after the property is written, because the target reads it on this notice.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
  }

  // Runs once per deletion of the property: 10 bytes in chunks of 4 go out as 4, 4, 2 and 0 bytes.
  // Handle's test for PropertyDelete matters here, since each write also raises a PropertyNotify,
  // with another state.
  void SendNextChunk() {
    const std::string& data = *m_options.data;
    const std::size_t length = std::min(m_options.incrChunk, data.size() - m_incrOffset);
    XChangeProperty(m_display, m_incrWindow, m_incrProperty, m_incrType, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data() + m_incrOffset), static_cast<int>(length));
    m_incrOffset += length;
    // The zero-length chunk ends the transfer.
    if (length == 0) {
      m_incrActive = false;
      XSelectInput(m_display, m_incrWindow, NoEventMask);
    }
    XFlush(m_display);
  }

  XClient& m_client;
  Display* m_display;
  Window m_target;
  Window m_window = 0;
  const XdndDropOptions& m_options;
  Clock::time_point m_deadline;
  XdndDropResult m_result;
  bool m_incrActive = false;
  Window m_incrWindow = 0;
  Atom m_incrProperty = None;
  Atom m_incrType = None;
  std::size_t m_incrOffset = 0;
};

}  // namespace

// Without a connection the result keeps its defaults, the same as for a target that is not aware.
// The source is declared after the client and so is destroyed first, while the display is still
// open.
XdndDropResult PerformXdndDrop(Window target, const XdndDropOptions& options) {
  XClient client;
  if (!client.ok()) return {};
  Source source(client, target, options);
  return source.Run();
}

std::string UriListOf(const std::vector<std::string>& paths) {
  static const char hex[] = "0123456789ABCDEF";
  std::string list;
  for (const std::string& path : paths) {
    list += "file://";
    // Read as unsigned, so that bytes from 0x80 up give a valid index into hex: 0xC3 becomes %C3,
    // a space %20.
    for (const unsigned char c : path) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                         c == '-' || c == '_' || c == '.' || c == '~';
      if (plain) {
        list += static_cast<char>(c);
      } else {
        list += '%';
        list += hex[c >> 4];
        list += hex[c & 15];
      }
    }
    list += "\r\n";
  }
  return list;
}

}  // namespace tavrel::test
