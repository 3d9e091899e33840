#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "gfx/Damage.h"
#include "gfx/DisplayList.h"
#include "gfx/FrameWake.h"
#include "gfx/Presenter.h"
#include "host/DnxQenThreadBase.h"
#include "platform/win32.h"
#include "screen/PellamFpsManager.h"
#include "screen/PellamGraphicsManager.h"
#include "screen/PellamWindow2.h"
#include "screen/PointerInputs.h"

// The library's screen: the root of a control tree, the owner of one window
// and of the frame thread that draws the tree into it 60 times a second.
//
// Start() (main thread) creates the window; once it exists the screen
// registers its graphics manager and frame-rate manager and starts the frame
// thread, which calls OnInit() once and then runs the frame loop (MainLoop):
// each frame hands the pointer events to the mouse inputs registered below
// the screen, runs the frame walk (DoFrame), then clears the frame to the
// screen's colour and runs the draw walk (DoDraw) into a canvas that records
// what is drawn instead of drawing it (kbt::DisplayList). Only where that
// record differs from the one of the frame shown last are the pixels drawn
// again and shown (kbt::Damage, Presenter::PresentParts): a frame that
// changes nothing draws and shows nothing. The first frame in a presenter,
// and the first after the window lost what it showed (uncovered, resized),
// is drawn and shown whole. Then it waits for the next tick.
//
// While nothing moves the loop rests: after a frame that changed nothing on
// screen and in which no hook asked for the next one (KeepTicking), it waits
// until something comes for the frames (Wake: a pointer event or a lost
// frame from the presenter, a worker's results, a close) instead of ticking,
// and then runs a frame at the next tick (at once after a longer rest) and
// ticks on from there, so frames never come faster than 60 a second. A hook
// whose work goes on in frames that may show no change (a countdown, a
// folder being read) calls KeepTicking in each of them; one whose work
// changes the picture every frame (a fade) keeps the loop ticking by that
// alone.
//
// Closing: the window's close request (OnClose, main thread) asks the frame
// loop to stop and refuses; the loop ends after the frame in progress (a
// handler that runs long included), stops presenting, and sends the close
// request itself, which is then granted. The main thread keeps serving the
// window's messages meanwhile, so a frame thread waiting in SetTitle is
// served. When the window goes by other means (the display went away), the
// loop ends too. OnClosedWindow (main thread) waits for the frame thread.
// Start returns once the window is gone and the frame thread has ended.
//
// The frame thread gets kWorkerEndTimeoutMs to end, counted from the first
// close request or, without one, from the window's end. A thread that takes
// longer (a handler that blocks or runs on) cannot be stopped safely, and
// the tree it uses must not be destroyed under it: the process then ends at
// once with status 0 (CDnxQenThreadBase::EndProcessNow), as after a normal
// close but without running any destructor. A close request is therefore
// honoured within that time whatever the frame thread does.
//
// Without a window, InitOffscreen and RunFrame run the same frames into a
// canvas in memory on the calling thread (tests, benchmarks).
class CPellamScreen2 : public CPellamWindow2, public CDnxQenThreadBase {
 public:
  // How long the frame thread has to end once closing began (see above).
  static constexpr DWORD kWorkerEndTimeoutMs = 1500;

  // Puts the screen under ATTR_SCREEN; registers nothing, starts nothing.
  CPellamScreen2();
  // Call only when the frame thread has ended (Start has returned).
  ~CPellamScreen2() override;

  // The screen that `control` is registered below (ATTR_SCREEN), or none.
  static CPellamScreen2* Of(const tov::CControlBase& control);

  // Main thread, when the window exists: m_hWnd, both managers registered,
  // then the frame thread started with ThreadFunc(0).
  void OnCreatedWindow() override;
  // Main thread: false while the frame loop runs (and asks it to stop, the
  // first time also starting the time it has for that), true once it has
  // ended or when there is none.
  bool OnClose() override;
  // Main thread, after the message loop: waits for the frame thread to end,
  // or ends the process when it does not in time (see above).
  void OnClosedWindow() override;
  bool OnFrame() override;
  // The frame walk, DoFrameAll().
  bool DoFrame() override;
  // The screen's own drawing, last in the draw walk; a screen that overrides
  // OnDraw calls this last. It presents the frame when there is no canvas to
  // record it in (RunFrame presents otherwise).
  void OnDraw() override;
  // The frame thread's body: OnInit() once per screen, then MainLoop() if
  // it answered true; then presenting stops and the window is closed.
  // Returns OnInit's answer.
  bool ThreadFunc(int arg) override;

  // The screen's per-frame hook (through OnFrame); true.
  virtual bool OnScreenFrame();
  // Spare hook; true. The library does not call it.
  virtual bool ScreenHookA();
  // Called once on the frame thread before the first frame: set the tree up
  // here. True lets the frame loop run.
  virtual bool OnInit();
  // Spare hook; true. The library does not call it.
  virtual bool ScreenHookB();
  // The frame loop (frame thread): RunFrame once per 1/60 s tick, resting
  // while nothing moves (see above), until a stop is asked for or frames can
  // no longer be shown. A frame that overruns its tick delays the following
  // ones instead of being caught up.
  virtual void MainLoop();

  // One frame, on the calling thread: pointer events, frame walk, clear and
  // draw walk recorded, then what changed drawn and presented. False once
  // frames can no longer be shown.
  bool RunFrame();
  // The clear and the draw walk of the tree as it is now, drawn straight
  // into `canvas` (a frame drawn whole, to compare with; no hook runs and
  // nothing is presented).
  void DrawWhole(kbt::Canvas& canvas);
  // The parts drawn and shown by the latest frame; empty when it changed nothing.
  const kbt::Damage& GetLastDamage() const { return m_damage; }
  // For a screen without a window: sets its rectangle to (0, 0, width,
  // height), makes the graphics manager draw into a canvas of that size
  // (in device pixels that size at `dpi`),
  // registers both managers, and calls OnInit() unless it has run already.
  // Returns OnInit's answer (true when it had run). The calling thread is the
  // frame thread from then on.
  bool InitOffscreen(int width, int height, int dpi = kbt::Canvas::kLogicalDpi);

  // Wakes the frame loop if it rests, so that a frame runs at the next tick
  // (at once when that has passed). Any thread, after making what the frame
  // is to take.
  void Wake() { m_wake.Wake(); }
  // The next tick runs a frame even if this one changes nothing on screen.
  // Frame thread, from a hook of the frame in progress.
  void KeepTicking() { m_keepTicking = true; }
  // Whether a hook of the frame run last asked for the next one (for
  // inspection; frame thread).
  bool KeepsTicking() const { return m_keepTicking; }
  // Whether the loop is waiting until it is woken (for inspection; any
  // thread).
  bool IsResting() const { return m_resting.load(); }

  // Asks for the moment the next frame is shown: after that frame's draw
  // walk, a Shown event (kbt::PointerEvent) carrying the answered number
  // comes among the pointer events. Requests before one frame share it.
  // Frame thread; CPellamMouseInput::MarkViewChange uses it.
  std::uint32_t RequestShownMark();
  // Whether the frame loop has been asked to stop; any thread.
  bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }

  // The native window, null until it exists.
  HWND GetWindowHandle() const { return m_hWnd; }
  // The pointer inputs fed by each frame (CPellamMouseInput joins when
  // registered below the screen). Frame thread.
  kbt::PointerInputs& GetPointerInputs() { return m_pointerInputs; }
  // The canvas of the frame being drawn, or null.
  kbt::Canvas* GetFrameCanvas() { return m_graphicsManager.GetCanvas(); }

  CPellamGraphicsManager m_graphicsManager;
  CPellamFpsManager m_fpsManager;

 protected:
  HWND m_hWnd = nullptr;
  // OnInit has run (frame thread).
  bool m_initDone = false;

 private:
  class Recording;

  void _Start() override;
  void DispatchPointerEvents();
  // RunFrame's drawing, with a canvas (what changed) or without (the walk alone).
  void DrawChanges(kbt::Canvas& canvas);
  void DrawWithoutCanvas();

  // Started by the first refused close request (main thread): ends the
  // process unless the frame thread ends within kWorkerEndTimeoutMs. Null
  // until then; OnClosedWindow waits for it and closes it.
  HANDLE m_closeDeadline = nullptr;
  // Main thread to frame thread: end the frame loop.
  std::atomic<bool> m_stopRequested{false};
  // Frame thread to main thread: the frame loop has ended, so the window may close.
  std::atomic<bool> m_loopEnded{false};
  // The mouse inputs registered below this screen; not owned.
  kbt::PointerInputs m_pointerInputs;
  // This frame's pointer events; kept to reuse its storage (frame thread).
  std::vector<kbt::PointerEvent> m_events;
  // The frame being drawn is to be marked shown (frame thread).
  bool m_shownMarkRequested = false;
  // The number of the last frame marked shown (frame thread).
  std::uint32_t m_lastShownMark = 0;
  // What the frame shown last drew, and what this one draws (frame thread).
  kbt::DisplayList m_drawn;
  kbt::DisplayList m_recording;
  // m_drawn is what the canvas holds and the window shows.
  bool m_drawnKnown = false;
  // Where the latest frame differed from the one before.
  kbt::Damage m_damage;
  // The latest frame may have changed what the window shows (it had damage,
  // or it drew without a canvas to compare in).
  bool m_frameChanged = false;
  // A hook of the frame in progress asked for the next one (frame thread).
  bool m_keepTicking = false;
  std::atomic<bool> m_resting{false};
  kbt::FrameWake m_wake;
  // The screen's OnDraw presents (a frame without a canvas).
  bool m_presentInOnDraw = false;
};
