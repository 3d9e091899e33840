#include "gfx/x11/X11Presenter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>

#include <X11/Xatom.h>
#include <X11/extensions/sync.h>

#include "platform/x11.h"

namespace kbt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kPointerMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// One colour channel of a true-colour visual: where its bits sit in a pixel.
struct Channel {
  unsigned shift = 0;
  unsigned long max = 0;  // the channel's largest value

  explicit Channel(unsigned long mask) {
    if (mask == 0) return;
    shift = static_cast<unsigned>(std::countr_zero(mask));
    max = mask >> shift;
  }
  unsigned long Encode(unsigned value8) const { return ((value8 * max + 127) / 255) << shift; }
};

bool HostIsLittleEndian() { return std::endian::native == std::endian::little; }

}  // namespace

std::unique_ptr<Presenter> CreateWindowPresenter(HWND window, int width, int height) {
  return X11Presenter::Create(window, width, height);
}

std::unique_ptr<X11Presenter> X11Presenter::Create(HWND window, int width, int height, bool useSharedMemory) {
  TavrelX11Init();
  const ::Window xid = TavrelX11WindowOf(window);
  if (xid == 0) return nullptr;
  Display* display = TavrelX11OpenDisplay();
  if (display == nullptr) return nullptr;
  Display* input = TavrelX11OpenDisplay();
  if (input == nullptr) {
    TavrelX11CloseDisplay(display);
    return nullptr;
  }
  std::unique_ptr<X11Presenter> presenter(new X11Presenter(display, input, xid));
  if (!presenter->Init(width, height, useSharedMemory)) return nullptr;
  return presenter;
}

X11Presenter::X11Presenter(Display* display, Display* input, ::Window window)
    : m_display(display), m_input(input), m_window(window) {}

X11Presenter::~X11Presenter() {
  StopReading();
  FreeImage();
  if (m_gc != nullptr) XFreeGC(m_display, m_gc);
  TavrelX11CloseDisplay(m_display);
  // Nothing more is wanted of the input connection: closed at once, instead
  // of a last round trip behind whatever other clients had sent meanwhile.
  shutdown(ConnectionNumber(m_input), SHUT_RDWR);
  TavrelX11CloseDisplay(m_input);
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool X11Presenter::Init(int width, int height, bool useSharedMemory) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, m_window, &attributes)) return false;
  if (attributes.width <= 0 || attributes.height <= 0 || attributes.visual == nullptr) return false;
  const int visualClass = attributes.visual->c_class;
  if (visualClass != TrueColor && visualClass != DirectColor) return false;
  m_visual = attributes.visual;
  m_depth = attributes.depth;
  // The size asked for, not whatever the window has been given: a window
  // manager may make the window as large as X allows.
  m_width = width > 0 ? width : attributes.width;
  m_height = height > 0 ? height : attributes.height;

  // The frames' connection selects no events: nothing another client sends
  // to the window reaches it, so the server's answers to the frames (the
  // shared-memory completion, errors) never wait behind a flood. The input
  // connection takes the pointer, the window's end (structure events) and
  // the answers to MarkShown.
  TavrelX11KeepOnlyEvents(m_display, nullptr, 0, kMaxQueuedEvents);
  // Only the events handled in HandleInput are queued (and the window's
  // end), the answers to MarkShown also beyond the bound: whatever else
  // other clients send to the window is dropped as it is read. An event
  // selected here must be kept here too. Only one client may select button
  // presses; if another has, the window's frames are still shown, without
  // clicks. Exposures say that the window lost what was shown.
  const unsigned long before = TavrelX11Errors(m_input).count;
  m_shownAtom = XInternAtom(m_input, "_KBT_FRAME_SHOWN", False);
  constexpr int kKept[] = {MotionNotify, ButtonPress, ButtonRelease, PropertyNotify, Expose};
  TavrelX11KeepOnlyEvents(m_input, kKept, static_cast<int>(std::size(kKept)), kMaxQueuedEvents, m_shownAtom);
  // Property changes bring the server's time for MarkShown.
  XSelectInput(m_input, m_window, kPointerMask | StructureNotifyMask | PropertyChangeMask | ExposureMask);
  TavrelX11Sync(m_input);
  m_readsButtons = TavrelX11Errors(m_input).count == before;
  if (!m_readsButtons) {
    XSelectInput(m_input, m_window, PointerMotionMask | StructureNotifyMask | PropertyChangeMask | ExposureMask);
    TavrelX11Sync(m_input);
  }

  // The X server serves a client of higher priority first: the frames and
  // the pointer keep their pace while other clients keep it busy.
  for (Display* connection : {m_display, m_input}) {
    int syncEvent = 0, syncError = 0, syncMajor = 0, syncMinor = 0;
    if (XSyncQueryExtension(connection, &syncEvent, &syncError) && XSyncInitialize(connection, &syncMajor, &syncMinor))
      XSyncSetPriority(connection, None, kServerPriority);
  }

  m_gc = XCreateGC(m_display, m_window, 0, nullptr);
  if (m_gc == nullptr) return false;
  if (!(useSharedMemory && InitSharedImage()) && !InitPlainImage()) return false;
  m_errorsSeen = TavrelX11Errors(m_display).count;
  m_inputErrorsSeen = TavrelX11Errors(m_input).count;
  if (ConnectionsLost()) return false;
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return false;
  try {
    m_reader = std::thread([this] { ReadInput(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool X11Presenter::InitSharedImage() {
  int firstEvent = 0;
  int firstError = 0;
  if (!XQueryExtension(m_display, "MIT-SHM", &m_shmMajorOpcode, &firstEvent, &firstError)) return false;
  if (!XShmQueryExtension(m_display)) return false;

  m_image = XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr, &m_shm,
                            static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
  if (m_image == nullptr) return false;
  // Without that much memory of our own for a converting canvas, the segment is not worth making.
  if (!AttachCanvas()) {
    XDestroyImage(m_image);
    m_image = nullptr;
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(m_image->bytes_per_line) * static_cast<std::size_t>(m_height);
  m_shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (m_shm.shmid < 0) {
    XDestroyImage(m_image);
    m_image = nullptr;
    return false;
  }
  void* address = shmat(m_shm.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
    XDestroyImage(m_image);
    m_image = nullptr;
    return false;
  }
  m_shm.shmaddr = static_cast<char*>(address);
  m_shm.readOnly = False;
  m_image->data = m_shm.shmaddr;

  // A remote server, or one that may not reach our segment, refuses the attach.
  const unsigned long before = TavrelX11Errors(m_display).count;
  const Status attached = XShmAttach(m_display, &m_shm);
  TavrelX11Sync(m_display);
  // The segment lives on while it is attached (here and in the server), and
  // goes away with the last detach, also when the process dies.
  shmctl(m_shm.shmid, IPC_RMID, nullptr);
  if (!attached || TavrelX11Errors(m_display).count != before || TavrelX11ConnectionLost(m_display)) {
    m_image->data = nullptr;
    XDestroyImage(m_image);  // frees the structure only
    m_image = nullptr;
    shmdt(m_shm.shmaddr);
    m_shm = XShmSegmentInfo{};
    return false;
  }
  m_shmAttached = true;
  m_completionType = XShmGetEventBase(m_display) + ShmCompletion;
  AttachCanvas();  // the memory is there now: cannot fail
  return true;
}

bool X11Presenter::InitPlainImage() {
  m_image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 32, 0);
  if (m_image == nullptr) return false;
  try {
    m_plainPixels.assign(static_cast<std::size_t>(m_image->bytes_per_line) * static_cast<std::size_t>(m_height), 0);
  } catch (const std::bad_alloc&) {
    XDestroyImage(m_image);
    m_image = nullptr;
    return false;
  }
  m_image->data = m_plainPixels.data();
  if (!AttachCanvas()) {
    m_image->data = nullptr;
    XDestroyImage(m_image);
    m_image = nullptr;
    m_plainPixels = std::vector<char>();
    return false;
  }
  return true;
}

void X11Presenter::FreeImage() {
  if (m_image == nullptr) return;
  if (m_shmAttached) {
    XShmDetach(m_display, &m_shm);
    TavrelX11Sync(m_display);
    m_image->data = nullptr;
    XDestroyImage(m_image);
    shmdt(m_shm.shmaddr);
    m_shm = XShmSegmentInfo{};
    m_shmAttached = false;
    m_completionPending = false;
  } else {
    m_image->data = nullptr;  // m_plainPixels owns it
    XDestroyImage(m_image);
    m_plainPixels.clear();
    m_plainPixels.shrink_to_fit();
  }
  m_image = nullptr;
  m_canvas = Canvas();
}

bool X11Presenter::AttachCanvas() {
  const bool native = m_image->byte_order == (HostIsLittleEndian() ? LSBFirst : MSBFirst);
  m_direct = m_image->bits_per_pixel == 32 && native && m_image->red_mask == 0xFF0000 &&
             m_image->green_mask == 0xFF00 && m_image->blue_mask == 0xFF && m_image->bytes_per_line % 4 == 0;
  if (m_direct) {
    if (m_image->data != nullptr)
      m_canvas.Wrap(reinterpret_cast<std::uint32_t*>(m_image->data), m_width, m_height, m_image->bytes_per_line / 4);
    return true;
  }
  if (m_canvas.DeviceWidth() == m_width && m_canvas.DeviceHeight() == m_height) return true;
  try {
    m_canvas.Allocate(m_width, m_height);
  } catch (const std::bad_alloc&) {
    m_canvas = Canvas();
    return false;
  }
  return true;
}

void X11Presenter::ConvertIntoImage(const Rect& part) {
  const Channel red(m_image->red_mask);
  const Channel green(m_image->green_mask);
  const Channel blue(m_image->blue_mask);
  for (int y = std::max(part.top, 0); y <= std::min(part.bottom, m_height - 1); ++y) {
    for (int x = std::max(part.left, 0); x <= std::min(part.right, m_width - 1); ++x) {
      const std::uint32_t argb = m_canvas.Pixel(x, y);
      const unsigned long pixel =
          red.Encode((argb >> 16) & 0xFF) | green.Encode((argb >> 8) & 0xFF) | blue.Encode(argb & 0xFF);
      XPutPixel(m_image, x, y, pixel);
    }
  }
}

void X11Presenter::SetSurround(std::uint32_t argb) {
  const std::uint32_t rgb = argb & 0xFFFFFF;
  if (m_dead || (m_surroundSet && rgb == m_surround)) return;
  m_surroundSet = true;
  m_surround = rgb;
  const Channel red(m_visual->red_mask);
  const Channel green(m_visual->green_mask);
  const Channel blue(m_visual->blue_mask);
  XSetWindowBackground(m_display, m_window,
                       red.Encode((rgb >> 16) & 0xFF) | green.Encode((rgb >> 8) & 0xFF) | blue.Encode(rgb & 0xFF));
  // Right of and below the frame, to the window's edges (a size of 0 means
  // that); the server paints what a later growth uncovers by itself.
  XClearArea(m_display, m_window, m_width, 0, 0, 0, False);
  XClearArea(m_display, m_window, 0, m_height, 0, 0, False);
}

bool X11Presenter::ConnectionsLost() const {
  return TavrelX11ConnectionLost(m_display) || TavrelX11ConnectionLost(m_input);
}

void X11Presenter::PumpFrames() {
  if (ConnectionsLost()) {
    m_dead = true;
    return;
  }
  XEvent events[16];
  bool more = true;
  for (int pass = 0; more && pass < kPumpPasses; ++pass) {
    const int count = TavrelX11ReadEvents(m_display, events, static_cast<int>(std::size(events)), &more);
    for (int i = 0; i < count; ++i) {
      if (m_shmAttached && events[i].type == m_completionType) m_completionPending = false;
    }
  }
  m_pumpLeftEvents = more;
  if (ConnectionsLost()) m_dead = true;
}

// The input connection is read on a thread of its own, as fast as the server
// writes to it, so that what other clients send never piles up in the server
// behind the user's clicks, however long a frame takes.
void X11Presenter::ReadInput() {
  XEvent events[256];
  while (!m_stopReading.load()) {
    bool more = true;
    while (more && !m_stopReading.load()) {
      const int count = TavrelX11ReadEvents(m_input, events, static_cast<int>(std::size(events)), &more);
      bool forFrames = false;
      {
        std::lock_guard<std::mutex> guard(m_inputLock);
        for (int i = 0; i < count; ++i) forFrames |= HandleInput(events[i]);
      }
      if (forFrames) WakeFrames();
    }
    if (TavrelX11ConnectionLost(m_input)) {
      m_inputGone = true;
      WakeFrames();
      return;
    }
    // Events that a round trip of the frame thread read off the socket wait
    // in XCB's queue without making the socket readable: the time-out looks
    // again.
    pollfd fds[2] = {{ConnectionNumber(m_input), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    poll(fds, 2, kReaderPollMs);
  }
}

void X11Presenter::StopReading() {
  if (!m_reader.joinable()) return;
  m_stopReading = true;
  const std::uint64_t one = 1;
  (void)!write(m_wakeFd, &one, sizeof one);
  m_reader.join();
}

bool X11Presenter::HandleInput(const XEvent& event) {
  switch (event.type) {
    case MotionNotify: {
      if (event.xmotion.window != m_window) return false;
      // Only the latest position matters between two frames.
      if (!m_events.empty() && m_events.back().kind == PointerEvent::Kind::Motion) {
        m_events.back().x = event.xmotion.x;
        m_events.back().y = event.xmotion.y;
        m_events.back().time = static_cast<std::uint32_t>(event.xmotion.time);
      } else if (m_events.size() < kMaxQueuedEvents) {
        m_events.push_back(PointerEvent{PointerEvent::Kind::Motion, 0, event.xmotion.x, event.xmotion.y,
                                        static_cast<std::uint32_t>(event.xmotion.time)});
      } else {
        return false;
      }
      return true;
    }
    case ButtonPress:
    case ButtonRelease: {
      if (event.xbutton.window != m_window || event.xbutton.button > 255) return false;
      if (m_events.size() >= kMaxQueuedEvents) return false;
      const auto kind = event.type == ButtonPress ? PointerEvent::Kind::Press : PointerEvent::Kind::Release;
      m_events.push_back(PointerEvent{kind, static_cast<std::uint8_t>(event.xbutton.button), event.xbutton.x,
                                      event.xbutton.y, static_cast<std::uint32_t>(event.xbutton.time)});
      return true;
    }
    case PropertyNotify: {
      // The answer to MarkShown. One sent by another client is no answer.
      // Never dropped (a bound on the queued events must keep it): the
      // mouse input takes no click until it comes.
      // Another client may change the property too; its notice carries the
      // serial of the last request of ours the server had taken then, so
      // one from before the mark's own request is not its answer, and one
      // made after it only moves the answer later.
      const XPropertyEvent& property = event.xproperty;
      if (property.send_event || property.window != m_window || property.atom != m_shownAtom) return false;
      if (m_marksInFlight.empty() || property.serial < m_marksInFlight.front().serial) return false;
      m_events.push_back(PointerEvent{PointerEvent::Kind::Shown, 0, 0, 0, static_cast<std::uint32_t>(property.time),
                                      m_marksInFlight.front().mark});
      m_marksInFlight.pop_front();
      return true;
    }
    case Expose:
      if (event.xexpose.window != m_window) return false;
      m_lostFrame = true;
      return true;
    case DestroyNotify:
      // Any client can send a copy (send_event set); only the server's counts.
      if (event.xdestroywindow.window != m_window || event.xany.send_event) return false;
      m_inputGone = true;
      return true;
    default: return false;
  }
}

void X11Presenter::CheckErrors() {
  const TavrelX11ErrorInfo input = TavrelX11Errors(m_input);
  if (input.count != m_inputErrorsSeen) {
    m_inputErrorsSeen = input.count;
    if ((input.errorCode == BadWindow || input.errorCode == BadDrawable) && input.resourceId == m_window) m_dead = true;
  }
  const TavrelX11ErrorInfo errors = TavrelX11Errors(m_display);
  if (errors.count == m_errorsSeen) return;
  m_errorsSeen = errors.count;
  if ((errors.errorCode == BadWindow || errors.errorCode == BadDrawable) && errors.resourceId == m_window) {
    m_dead = true;
    return;
  }
  if (m_shmAttached && errors.requestCode == m_shmMajorOpcode) {
    // The server refused the segment after all: go on with plain images,
    // which start out blank.
    FreeImage();
    if (!InitPlainImage()) m_dead = true;
    m_lostFrame = true;
    WakeFrames();
    m_errorsSeen = TavrelX11Errors(m_display).count;
  }
}

void X11Presenter::BeginFrame() {
  if (m_inputGone.load()) m_dead = true;
  if (m_dead) return;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCompletionTimeoutMs);
  for (;;) {
    PumpFrames();
    CheckErrors();
    if (!m_completionPending || m_dead) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      // A server too busy to answer in time: draw on; at worst the frame tears.
      m_completionPending = false;
      return;
    }
    // Events already read may hold the completion: no wait on the socket for them.
    if (m_pumpLeftEvents) continue;
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    if (poll(&connection, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      m_dead = true;
      return;
    }
    if (connection.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // Let the reader see the broken connection and mark it lost.
      PumpFrames();
      m_dead = true;
      return;
    }
  }
}

bool X11Presenter::Present() { return PresentParts({Rect{0, 0, m_width - 1, m_height - 1}}); }

bool X11Presenter::PresentParts(const std::vector<Rect>& rects) {
  if (m_dead || m_image == nullptr) return false;
  const Rect frame{0, 0, m_width - 1, m_height - 1};
  const auto within = [&](const Rect& part) {
    return Rect{std::max(part.left, frame.left), std::max(part.top, frame.top), std::min(part.right, frame.right),
                std::min(part.bottom, frame.bottom)};
  };
  std::size_t last = rects.size();
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (!within(rects[i]).empty()) last = i;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect r = within(rects[i]);
    if (r.empty()) continue;
    if (!m_direct) ConvertIntoImage(r);
    const auto width = static_cast<unsigned>(r.right - r.left + 1);
    const auto height = static_cast<unsigned>(r.bottom - r.top + 1);
    if (m_shmAttached) {
      // One completion event, after the last part: the server takes them in order.
      XShmPutImage(m_display, m_window, m_gc, m_image, r.left, r.top, r.left, r.top, width, height,
                   i == last ? True : False);
      if (i == last) m_completionPending = true;
    } else {
      XPutImage(m_display, m_window, m_gc, m_image, r.left, r.top, r.left, r.top, width, height);
    }
  }
  XFlush(m_display);
  if (ConnectionsLost()) m_dead = true;
  return !m_dead;
}

bool X11Presenter::TakeLostFrame() { return m_lostFrame.exchange(false); }

// Pointer events carry the server's time, in milliseconds, of when the
// server made them. They may be read much later: while the frame thread runs
// a long handler they wait in the connection, so the local clock when they
// are read says nothing of when they were made, and the local clock at
// present says nothing of the server's. The server's own clock is the one
// that both can be read on: setting a property of the window (our own, to
// nothing) shows nothing, but the server answers it with a PropertyNotify
// stamped with its time when it takes the request. A round trip on the
// frames' connection first makes that after it has taken the frame's image;
// and it sends a connection its events in the order it makes them, so every input
// event made before comes before the notify and carries an earlier or equal
// time. Nothing waits for the answer: it arrives with the events, as the
// Shown event, and until it has come every event read is one made before.
void X11Presenter::MarkShown(std::uint32_t mark) {
  if (m_dead) return;
  // The frames travel on their own connection and the answer comes on the
  // input one, whose requests the server may take before the frame's: a
  // round trip on the frames' connection first (not flooded, and rare:
  // marks follow changes of view) makes the server have taken the frame.
  TavrelX11Sync(m_display);
  static const unsigned char kNothing = 0;
  // Replaced, not appended to: a replacement fits whatever type and format
  // another client gave the property, so it cannot be made to fail.
  // In flight before it is asked for, since the reader may see the answer
  // at once; no other thread makes requests on the input connection, so the
  // serial is the change's.
  {
    std::lock_guard<std::mutex> guard(m_inputLock);
    m_marksInFlight.push_back(MarkInFlight{mark, NextRequest(m_input)});
  }
  XChangeProperty(m_input, m_window, m_shownAtom, XA_INTEGER, 32, PropModeReplace, &kNothing, 0);
  XFlush(m_input);
  if (ConnectionsLost()) m_dead = true;
}

void X11Presenter::TakePointerEvents(std::vector<PointerEvent>& events) {
  if (m_inputGone.load()) m_dead = true;
  if (!m_dead) CheckErrors();
  std::lock_guard<std::mutex> guard(m_inputLock);
  events.insert(events.end(), m_events.begin(), m_events.end());
  m_events.clear();
}

}  // namespace kbt
