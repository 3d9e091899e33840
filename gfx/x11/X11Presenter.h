#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/Presenter.h"

namespace kbt {

// Presents frames to one X window over a connection of its own
// (TavrelX11OpenDisplay), and reads that window's pointer events over a
// second one: it is the one client that selects button presses, releases
// and motion on the window (the platform's connection selects none). The
// frames' connection selects no events, so that what other clients send to
// the window never delays the server's answers to the frames.
//
// Frames are drawn straight into an MIT-SHM image when the server offers
// shared memory (a local server), shown with XShmPutImage; the next frame
// waits for the server's completion event before it touches the pixels
// again. Without shared memory (a remote display, a refused segment) the
// image is an ordinary one sent with XPutImage. When the window's pixel
// format is not 32-bit 0x00RRGGBB, frames are drawn into memory of the
// canvas's own and converted as they are presented.
//
// The segment is marked for removal as soon as the server has attached it,
// so it goes away with the process whatever happens. Every wait on the
// server has a time-out; a server or window that goes away makes Present
// answer false instead of blocking or ending the process.
//
// Threads: as for every Presenter (made on the window's thread, then used by
// the frame thread alone); besides, a thread of its own reads the input
// connection from its making to its end.
class X11Presenter final : public Presenter {
 public:
  // How long BeginFrame waits for the server to take the previous frame.
  static constexpr int kCompletionTimeoutMs = 250;
  // The most events the connection queues between two frames; more are
  // dropped as they are read.
  static constexpr int kMaxQueuedEvents = 10000;
  // The most passes of TavrelX11ReadEvents one pump of a connection makes
  // (each takes a bounded number of events off it).
  static constexpr int kPumpPasses = 16;
  // The longest the input reader sleeps before it looks at XCB's queue again.
  static constexpr int kReaderPollMs = 100;
  // The connection's scheduling priority at the X server (SYNC extension;
  // clients start at 0).
  static constexpr int kServerPriority = 10;

  // A presenter for `window` with frames of width by height (the window's
  // size when either is not positive); null when there is no display, the
  // window is not a live window, its visual is not a true-colour one, or
  // the memory for the frame cannot be had. With `useSharedMemory` false it
  // sends plain images even to a server that offers shared memory; a
  // segment that cannot be made or attached falls back to them as well.
  static std::unique_ptr<X11Presenter> Create(HWND window, int width, int height, bool useSharedMemory = true);
  ~X11Presenter() override;

  Canvas& GetCanvas() override { return m_canvas; }
  void BeginFrame() override;
  bool Present() override;
  // One XShmPutImage (or XPutImage) per rectangle, one completion event for all.
  bool PresentParts(const std::vector<Rect>& rects) override;
  // True after an Expose of the window or a change of the image (see CheckErrors).
  bool TakeLostFrame() override;
  void TakePointerEvents(std::vector<PointerEvent>& events) override;
  // Makes it the window's background, which the server paints wherever the
  // frame does not cover the window.
  void SetSurround(std::uint32_t argb) override;
  // Asks the server for its time after the frame (see the definition).
  void MarkShown(std::uint32_t mark) override;

  // Whether frames go through a shared-memory image now.
  bool UsesSharedMemory() const { return m_shmAttached; }
  // Whether the window's button presses reach this presenter (false when
  // another client had selected them first).
  bool ReadsButtons() const { return m_readsButtons; }

 private:
  X11Presenter(Display* display, Display* input, ::Window window);

  bool Init(int width, int height, bool useSharedMemory);
  bool InitSharedImage();
  bool InitPlainImage();
  void FreeImage();
  // Points the canvas at the image (once its data is there), or at memory
  // of its own when the image's format needs a conversion: false when that
  // memory cannot be had.
  bool AttachCanvas();
  // Copies the canvas's pixels of `part` into the image in the image's pixel format.
  void ConvertIntoImage(const Rect& part);
  // Read what has arrived on the frames' and on the input connection, in
  // bounded steps, without blocking.
  void PumpFrames();
  // The input reader's loop, and its end.
  void ReadInput();
  void StopReading();
  // One event of the input connection (m_inputLock held); true when it left
  // something for the next frame.
  bool HandleInput(const XEvent& event);
  bool ConnectionsLost() const;
  // Looks at the errors that arrived since the last look: a window that is
  // gone ends presenting, a refused shared-memory request falls back to a
  // plain image.
  void CheckErrors();

  Display* m_display;  // the frames' connection
  Display* m_input;    // the pointer's and the marks' connection
  ::Window m_window;
  Visual* m_visual = nullptr;
  int m_depth = 0;
  int m_width = 0;
  int m_height = 0;
  GC m_gc = nullptr;
  XImage* m_image = nullptr;
  std::vector<char> m_plainPixels;  // the plain image's data
  XShmSegmentInfo m_shm{};
  bool m_shmAttached = false;
  int m_shmMajorOpcode = -1;
  int m_completionType = -1;
  bool m_completionPending = false;
  bool m_pumpLeftEvents = false;  // the last PumpFrames stopped at its bound
  bool m_direct = false;          // the image holds 0x00RRGGBB words the canvas can draw into
  bool m_readsButtons = false;
  bool m_dead = false;
  bool m_surroundSet = false;
  std::atomic<bool> m_lostFrame{false};  // the window shows less than the frames presented
  std::uint32_t m_surround = 0;          // 0xRRGGBB, once m_surroundSet
  unsigned long m_errorsSeen = 0;
  unsigned long m_inputErrorsSeen = 0;
  Atom m_shownAtom = None;  // the property MarkShown appends to
  struct MarkInFlight {
    std::uint32_t mark;
    unsigned long serial;  // of the property change that asks for the answer
  };
  Canvas m_canvas;

  // The input reader and what it shares with the frame thread.
  std::thread m_reader;
  std::atomic<bool> m_stopReading{false};
  std::atomic<bool> m_inputGone{false};      // the window or the input connection went
  int m_wakeFd = -1;                         // wakes the reader to stop
  std::mutex m_inputLock;                    // guards the two below
  std::deque<MarkInFlight> m_marksInFlight;  // asked for, oldest first, not yet answered
  std::vector<PointerEvent> m_events;
};

}  // namespace kbt
