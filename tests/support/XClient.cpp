/*
 * Drives and inspects windows over one X connection, turning X errors into return values. The
 * constructor opens the connection and enters it in a map shared by the clients, where OnError
 * counts errors per connection under a lock. Queries fail by their own status, while Resize
 * compares the error count around a sync. The waiting calls poll through WaitUntil, pointer calls
 * sync so that the server has handled them on return, and Capture converts server pixels to the
 * form WritePng takes.
 */
#include "tests/support/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <map>
#include <mutex>

#include "tests/support/Wait.h"

namespace tavrel::test {
namespace {

std::mutex g_lock;
// Never freed, so an error that arrives while statics are being destroyed still finds a live map.
std::map<Display*, unsigned long>* g_errors = new std::map<Display*, unsigned long>;
XErrorHandler g_previous = nullptr;

// Counts errors of the test's own connections and passes the others on to
// the handler that was there before (the platform's, when it is linked).
int OnError(Display* display, XErrorEvent* event) {
  // Copied under the lock but called after its release, so an earlier handler may take its time or
  // come back here without a deadlock.
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_errors->find(display);
    if (it != g_errors->end()) {
      ++it->second;
      return 0;
    }
    previous = g_previous;
  }
  return previous != nullptr ? previous(display, event) : 0;
}

// Counts the zero bits below the mask: 0xFF00 gives 8. An empty mask gives 0 instead of looping
// forever.
unsigned Shift(unsigned long mask) {
  unsigned shift = 0;
  while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
  return shift;
}

}  // namespace

XClient::XClient() {
  // Xlib needs this before its other calls when several threads use it, as with XFlood's client.
  XInitThreads();
  m_display = XOpenDisplay(nullptr);
  if (m_display == nullptr) return;
  std::lock_guard<std::mutex> guard(g_lock);
  (*g_errors)[m_display] = 0;
  // The handler is process-wide, so the second client finds OnError already set. Storing that as
  // the previous handler would make OnError call itself without end.
  XErrorHandler previous = XSetErrorHandler(OnError);
  if (previous != OnError) g_previous = previous;
}

XClient::~XClient() {
  if (m_display == nullptr) return;
  // Closing syncs, so the entry must still be there for late errors to be counted. The lock is
  // taken only afterwards because OnError takes it too.
  XCloseDisplay(m_display);
  std::lock_guard<std::mutex> guard(g_lock);
  g_errors->erase(m_display);
}

// Errors arrive asynchronously, so a caller that wants those of a request just sent must XSync
// first, as Resize does.
unsigned long XClient::ErrorCount() const {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = g_errors->find(m_display);
  return it == g_errors->end() ? 0 : it->second;
}

Window XClient::root() const { return DefaultRootWindow(m_display); }

Atom XClient::AtomOf(const char* name) { return XInternAtom(m_display, name, False); }

namespace {
std::string ReadTextProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  std::string text;
  // The length is in 32-bit units, so at most 4 MiB are read.
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                         &bytes) == Success &&
      bytes != nullptr) {
    // Properties with 16-bit or 32-bit items are not text and give an empty string.
    if (format == 8) text.assign(reinterpret_cast<const char*>(bytes), count);
    XFree(bytes);
  }
  return text;
}
}  // namespace

std::string XClient::NetWmName(Window window) { return ReadTextProperty(m_display, window, AtomOf("_NET_WM_NAME")); }

std::string XClient::WmName(Window window) { return ReadTextProperty(m_display, window, XA_WM_NAME); }

Window XClient::FindWindowByName(const std::string& name) {
  Window rootReturn, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(m_display, root(), &rootReturn, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    if (NetWmName(children[i]) == name) {
      found = children[i];
      break;
    }
    // A window manager's frame holds the client one level down.
    Window* inner = nullptr;
    unsigned innerCount = 0;
    // A child that has gone since the listing makes this fail and is passed over.
    if (XQueryTree(m_display, children[i], &rootReturn, &parent, &inner, &innerCount)) {
      for (unsigned k = 0; k < innerCount && found == 0; ++k)
        if (NetWmName(inner[k]) == name) found = inner[k];
      if (inner) XFree(inner);
    }
  }
  if (children) XFree(children);
  return found;
}

Window XClient::WaitForWindowByName(const std::string& name, std::chrono::milliseconds timeout) {
  Window found = 0;
  // The lambda keeps its last result in `found`, which is therefore 0 after a timeout.
  WaitUntil([&] { return (found = FindWindowByName(name)) != 0; }, timeout);
  return found;
}

bool XClient::WaitForName(Window window, const std::string& name, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return NetWmName(window) == name; }, timeout);
}

bool XClient::GetGeometry(Window window, Geometry* geometry) {
  Window rootReturn, child;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(m_display, window, &rootReturn, &x, &y, &width, &height, &border, &depth)) return false;
  // XGetGeometry gives a position relative to the parent, so it is replaced by the one on the
  // root: a borderless window at (2, 20) in a frame whose inside starts at (100, 50) yields (102,
  // 70).
  if (!XTranslateCoordinates(m_display, window, root(), 0, 0, &x, &y, &child)) return false;
  *geometry = Geometry{x, y, width, height};
  return true;
}

bool XClient::Exists(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(m_display, window, &attributes) != 0;
}

bool XClient::IsMapped(Window window) {
  XWindowAttributes attributes;
  // IsViewable also needs the ancestors to be mapped, so a mapped window in a hidden frame gives
  // false.
  return XGetWindowAttributes(m_display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

bool XClient::WaitForGone(Window window, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return !Exists(window); }, timeout);
}

bool XClient::Resize(Window window, unsigned width, unsigned height) {
  const unsigned long before = ErrorCount();
  XResizeWindow(m_display, window, width, height);
  // The resize request has no reply; the sync brings in its error, if any, before the second
  // count.
  XSync(m_display, False);
  return ErrorCount() == before;
}

bool XClient::SendDeleteWindow(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomOf("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // An empty mask sends the event to the client that created the window. The status only tells
  // that the event could be encoded; use WaitForGone to see the window close.
  const Status sent = XSendEvent(m_display, window, False, NoEventMask, &event);
  XSync(m_display, False);
  return sent != 0;
}

bool XClient::MovePointer(int x, int y) {
  const bool ok = XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
  XSync(m_display, False);
  return ok;
}

bool XClient::MovePointerIn(Window window, int x, int y) {
  Geometry geometry;
  return GetGeometry(window, &geometry) && MovePointer(geometry.x + x, geometry.y + y);
}

bool XClient::Press(unsigned button) {
  const bool ok = XTestFakeButtonEvent(m_display, button, True, CurrentTime);
  XSync(m_display, False);
  return ok;
}

bool XClient::Release(unsigned button) {
  const bool ok = XTestFakeButtonEvent(m_display, button, False, CurrentTime);
  XSync(m_display, False);
  return ok;
}

bool XClient::Click(unsigned button) { return Press(button) && Release(button); }

bool XClient::Wheel(int steps) {
  // A wheel step is a full click, so -3 clicks button 5 three times, and 0 sends nothing and
  // succeeds.
  const unsigned button = steps > 0 ? 4 : 5;
  for (int i = 0; i < (steps > 0 ? steps : -steps); ++i)
    if (!Click(button)) return false;
  return true;
}

bool XClient::Capture(Window window, Image* image) {
  XWindowAttributes attributes;
  // Checked first because XGetImage raises an X error for a window that is not viewable.
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* x = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (x == nullptr) return false;
  const unsigned rs = Shift(x->red_mask), gs = Shift(x->green_mask), bs = Shift(x->blue_mask);
  // Shifted down, a mask is also its channel's largest value: 0xF800 becomes 31.
  const unsigned long rm = x->red_mask >> rs, gm = x->green_mask >> gs, bm = x->blue_mask >> bs;
  image->width = x->width;
  image->height = x->height;
  image->pixels.assign(static_cast<std::size_t>(x->width) * x->height, 0);
  for (int py = 0; py < x->height; ++py) {
    for (int px = 0; px < x->width; ++px) {
      const unsigned long p = XGetPixel(x, px, py);
      // Scaled to 8 bits per channel whatever the visual's depth.
      const auto channel = [p](unsigned shift, unsigned long max) {
        // With a maximum of 31, 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255. An empty mask
        // gives 0 rather than a division by zero.
        return max ? static_cast<std::uint32_t>(((p >> shift) & max) * 255 / max) : 0u;
      };
      image->pixels[static_cast<std::size_t>(py) * x->width + px] =
          (channel(rs, rm) << 16) | (channel(gs, gm) << 8) | channel(bs, bm);
    }
  }
  XDestroyImage(x);
  return true;
}

bool XClient::Screenshot(Window window, const std::string& pngPath) {
  Image image;
  return Capture(window, &image) && WritePng(pngPath, image);
}

}  // namespace tavrel::test
