#include "screen/PellamScreen2.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "controls/Attributes.h"
#include "gfx/Trace.h"
#include "screen/DrawWalk.h"
#include "screen/KeepTicking.h"

namespace {

constexpr auto kFramePeriod = std::chrono::nanoseconds(1000000000LL / 60);

// The close deadline's thread, given the frame thread's handle.
DWORD WINAPI EndProcessUnlessThreadEnds(LPVOID frameThread) {
  if (WaitForSingleObject(static_cast<HANDLE>(frameThread), CPellamScreen2::kWorkerEndTimeoutMs) == WAIT_TIMEOUT)
    CDnxQenThreadBase::EndProcessNow();
  return 0;
}

}  // namespace

// Records what is drawn into the canvas for the life of the scope.
class CPellamScreen2::Recording {
 public:
  Recording(kbt::Canvas& canvas, kbt::DisplayList& list) : m_canvas(canvas) { m_canvas.SetRecorder(&list); }
  ~Recording() { m_canvas.SetRecorder(nullptr); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  kbt::Canvas& m_canvas;
};

kbt::Canvas* kbt::FrameCanvasOf(const tov::CControlBase& control) {
  CPellamScreen2* screen = CPellamScreen2::Of(control);
  return screen != nullptr ? screen->GetFrameCanvas() : nullptr;
}

void kbt::KeepTicking(const tov::CControlBase& control) {
  if (CPellamScreen2* screen = CPellamScreen2::Of(control)) screen->KeepTicking();
}

CPellamScreen2::CPellamScreen2() {
  SetAttribute(tov::ATTR_SCREEN, reinterpret_cast<std::uintptr_t>(this));
  m_graphicsManager.SetWake(&m_wake);
}

CPellamScreen2::~CPellamScreen2() = default;

CPellamScreen2* CPellamScreen2::Of(const tov::CControlBase& control) {
  return reinterpret_cast<CPellamScreen2*>(control.GetAttribute(tov::ATTR_SCREEN));
}

void CPellamScreen2::_Start() {
  m_stopRequested.store(false);
  m_loopEnded.store(false);
  _StartWindow();
}

void CPellamScreen2::OnCreatedWindow() {
  m_hWnd = reinterpret_cast<HWND>(GetAttribute(tov::ATTR_HWND));
  RegistControl(&m_graphicsManager);
  RegistControl(&m_fpsManager);
  StartThread(0);
}

bool CPellamScreen2::OnClose() {
  if (m_loopEnded.load()) return true;
  if (!IsThreadAlive()) return true;
  // The frame loop stops presenting and then sends the close request itself.
  m_stopRequested.store(true);
  Wake();
  // A long synchronous call of the frame thread's (a big folder's search) fails at once.
  CancelSynchronousIo(GetThreadManager().GetHandle());
  if (m_closeDeadline == nullptr)
    m_closeDeadline = CreateThread(nullptr, 0, &EndProcessUnlessThreadEnds, GetThreadManager().GetHandle(), 0, nullptr);
  return false;
}

void CPellamScreen2::OnClosedWindow() {
  // The window may have gone without a close request (the display went away).
  m_stopRequested.store(true);
  Wake();
  if (IsThreadAlive() && !WaitThreadEnd(kWorkerEndTimeoutMs)) EndProcessNow();
  // The frame thread has ended, so the deadline's thread is ending too.
  if (m_closeDeadline != nullptr) {
    WaitForSingleObject(m_closeDeadline, INFINITE);
    CloseHandle(m_closeDeadline);
    m_closeDeadline = nullptr;
  }
}

bool CPellamScreen2::OnFrame() { return OnScreenFrame(); }

bool CPellamScreen2::DoFrame() { return DoFrameAll(); }

void CPellamScreen2::OnDraw() {
  if (m_presentInOnDraw) m_graphicsManager.Present();
}

bool CPellamScreen2::ThreadFunc(int) {
  bool go = true;
  if (!m_initDone) {
    m_initDone = true;
    go = OnInit();
  }
  if (go) MainLoop();
  // Nothing is presented once the loop has ended, so the window may go now.
  m_graphicsManager.StopPresenting();
  m_loopEnded.store(true);
  Close();
  return go;
}

bool CPellamScreen2::OnScreenFrame() { return true; }

bool CPellamScreen2::ScreenHookA() { return true; }

bool CPellamScreen2::OnInit() { return true; }

bool CPellamScreen2::ScreenHookB() { return true; }

void CPellamScreen2::MainLoop() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  while (!m_stopRequested.load(std::memory_order_relaxed)) {
    // A wake from before the frame is answered by the frame itself; one that
    // comes while it runs is kept for the wait after it.
    m_wake.Forget();
    if (!RunFrame()) break;
    next += kFramePeriod;
    if (!m_frameChanged && !m_keepTicking) {
      // Nothing moves: wait for what comes. The frame that answers it runs
      // at once after a long rest, and never before the next tick.
      m_fpsManager.Rested();
      m_resting.store(true);
      kbt::TraceEvent("rest");
      if (!m_stopRequested.load()) m_wake.Wait();
      m_resting.store(false);
    }
    const Clock::time_point now = Clock::now();
    if (next <= now)
      next = now;  // late: start the next frame now and keep the pace from there
    else
      std::this_thread::sleep_until(next);
  }
}

bool CPellamScreen2::RunFrame() {
  m_keepTicking = false;
  DispatchPointerEvents();
  DoFrame();
  m_graphicsManager.FollowWindowDpi();
  m_graphicsManager.SetSurround(m_color);
  if (kbt::Canvas* canvas = m_graphicsManager.GetCanvas()) {
    DrawChanges(*canvas);
    m_frameChanged = !m_damage.empty();
  } else {
    DrawWithoutCanvas();
    m_frameChanged = true;
  }
  if (m_shownMarkRequested) {
    m_shownMarkRequested = false;
    m_graphicsManager.MarkShown(++m_lastShownMark);
  }
  // Every frame the loop runs, presented or not ("frame" is traced for
  // those presented).
  kbt::TraceEvent("tick");
  return !m_graphicsManager.HasLostPresenter();
}

void CPellamScreen2::DrawWithoutCanvas() {
  m_drawnKnown = false;
  const kbt::DrawWalkScope walk(kbt::DrawWalk{nullptr, nullptr, tov::point{}, false});
  m_presentInOnDraw = true;
  DoDraw();
  m_presentInOnDraw = false;
}

void CPellamScreen2::DrawChanges(kbt::Canvas& canvas) {
  m_recording.Clear();
  {
    const Recording recording(canvas, m_recording);
    DrawWhole(canvas);
  }
  m_damage.Reset(canvas.DeviceWidth(), canvas.DeviceHeight());
  if (m_graphicsManager.TakeLostFrame() || !m_drawnKnown)
    m_damage.AddAll();
  else
    kbt::DisplayList::AddChanges(m_drawn, m_recording, canvas, m_damage);
  if (!m_damage.empty()) {
    m_graphicsManager.BeginFrame();
    m_recording.Draw(canvas, m_damage.Rects());
    m_graphicsManager.PresentParts(m_damage.Rects());
  }
  std::swap(m_drawn, m_recording);
  m_drawnKnown = true;
}

void CPellamScreen2::DrawWhole(kbt::Canvas& canvas) {
  canvas.Clear(m_color);
  // The controls find the frame here rather than each through ATTR_SCREEN.
  const kbt::DrawWalkScope walk(kbt::DrawWalk{&canvas, nullptr, tov::point{}, false});
  DoDraw();
}

bool CPellamScreen2::InitOffscreen(int width, int height, int dpi) {
  SetRect(0, 0, width, height);
  m_graphicsManager.StartOffscreen(width, height, dpi);
  RegistControl(&m_graphicsManager);
  RegistControl(&m_fpsManager);
  if (m_initDone) return true;
  m_initDone = true;
  return OnInit();
}

std::uint32_t CPellamScreen2::RequestShownMark() {
  m_shownMarkRequested = true;
  return m_lastShownMark + 1;
}

void CPellamScreen2::DispatchPointerEvents() {
  m_events.clear();
  m_graphicsManager.TakePointerEvents(m_events);
  if (m_events.empty()) return;
  m_pointerInputs.Dispatch(m_events, GetWidth(), GetHeight(), m_stopRequested);
}
