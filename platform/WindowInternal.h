// Shared state of the window, message and drop parts of the platform layer.
//
// One mutex (PlatformState::lock) guards every table here: windows, classes,
// device contexts, drops and the threads' message queues. Window procedures
// are always called with it released. The main X connection is used only with
// it held, but for the reading of its events (PumpXEvents), which takes a
// lock of its own instead and the state lock after it; the X error handlers
// never take either, so Xlib's own lock may nest inside them.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Handles.h"
#include "platform/win32.h"

namespace tavrel::platform {

using Clock = std::chrono::steady_clock;

struct ThreadQueue;

// A message sent to a window of another thread: queued for that thread, whose
// PeekMessageA runs the procedure and completes it.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;  // woken once done
};

struct PostedMessage {
  MSG msg{};
  // Not a message for the caller: its X window went away, so the window is
  // destroyed on its own thread when the queue gets here.
  bool destroyRequest = false;
};

// The message queue of one thread, made on its first use.
struct ThreadQueue {
  ThreadQueue() = default;
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  std::condition_variable wake;  // a sent message arrived, or one of ours was completed
  // Written when a message comes while the thread waits in
  // MsgWaitForMultipleObjects (an eventfd, made on the first wait).
  int wakeFd = -1;
  bool waiting = false;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<PostedMessage> posted;
  bool quitPosted = false;
  int quitCode = 0;
  // False from the moment the thread took WM_QUIT until it peeks again or
  // creates a window (a new loop is coming): it has left its loop, so senders
  // are not left waiting for it.
  bool inLoop = true;
  bool dead = false;  // the thread has ended
};

// The target side of one XDND drag over a window.
struct XdndSession {
  ::Window source = 0;  // 0: no drag in progress
  int version = 0;
  bool uriListOffered = false;
  bool accepted = false;     // what the last XdndStatus said
  bool converting = false;   // XdndDrop came; waiting for the selection's data
  bool incremental = false;  // the data comes in INCR chunks
  Time time = CurrentTime;
  Clock::time_point deadline;
  std::string data;
};

struct WindowObject {
  HWND handle = nullptr;
  std::shared_ptr<ThreadQueue> owner;
  ::Window xid = 0;  // 0 once the X window is gone
  std::string caption;
  std::string className;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  bool visible = false;
  bool destroying = false;
  bool acceptDrops = false;
  XdndSession drag;
};

struct WindowClass {
  WNDCLASSEXA wc{};  // lpszClassName and lpszMenuName point into the strings below
  std::string name;
  std::string menuName;
  bool hasMenuName = false;
  ATOM atom = 0;
  int windows = 0;
};

// Files of one drop, read by DragQueryFileA.
struct DropFiles {
  std::vector<std::string> files;
};

struct DeviceContext {
  HWND hwnd = nullptr;  // null: the screen
};

struct XAtoms {
  Atom wmProtocols, wmDeleteWindow, wmName, netWmName, utf8String, netWmPid, motifWmHints;
  Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection, xdndTypeList,
      xdndActionCopy, textUriList, incr, dropProperty;
};

struct PlatformState {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<WindowObject>> windows;  // live windows only
  std::unordered_map<::Window, HWND> byXid;
  std::map<std::string, WindowClass> classes;  // keyed by the upper-cased name
  std::unordered_map<HDC, DeviceContext> dcs;
  std::unordered_map<HDROP, std::unique_ptr<DropFiles>> drops;
  Clock::duration dropTimeout = std::chrono::seconds(5);
};

// The process's platform state; never destroyed, so threads that outlive main
// still find it.
PlatformState& State();

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();

// The live window for `hwnd` (lock held), or null.
WindowObject* FindWindowLocked(HWND hwnd);
// The same for a call that takes a window handle: null, and the last error
// ERROR_INVALID_WINDOW_HANDLE, when there is no such window.
WindowObject* WindowForCallLocked(HWND hwnd);

// The state lock held for a scope with thread cancellation off (NoCancel)
// for the whole scope. unlock() and lock() release and retake the lock in
// between, around a window procedure say; cancellation stays off.
class StateLock {
 public:
  StateLock() : m_state(State()), m_lock(m_state.lock) {}
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  PlatformState& state() { return m_state; }
  void unlock() { m_lock.unlock(); }
  void lock() { m_lock.lock(); }
  // For the functions that take the held lock itself (PumpXEvents).
  std::unique_lock<std::mutex>& held() { return m_lock; }

 private:
  NoCancel m_noCancel;  // first in, last out: cancellation is off while the lock is held
  PlatformState& m_state;
  std::unique_lock<std::mutex> m_lock;
};

// The main X connection, opened on first use (XInitThreads and the error
// handlers first). Null without a display: the first failure prints
// "cannot open display" on standard error, later calls fail silently.
Display* MainDisplay();
// The main connection if it was opened, without trying to open it.
Display* MainDisplayIfOpen();
const XAtoms& Atoms();  // valid once MainDisplay() succeeded
bool MainDisplayLost();
// The exit status the process ends with when it asked for `status`: 1 in
// place of 0 once the main connection broke (the X server went, or the
// program's client was killed), with a line on standard error the first
// time; any other status as it is. Safe where the process ends at once.
int ExitStatusOfProcess(int status);

// Queues a message for the window's thread (lock held); false, and a drop in
// wParam of WM_DROPFILES released, when the thread has ended or its queue is full.
bool PostLocked(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
// Wakes the queue's thread for a message that has come (lock held).
void NotifyLocked(ThreadQueue& queue);
// Completes a sent message and wakes its sender (lock held).
void CompleteLocked(SentMessage& sent, LRESULT result);
// The window is going: wakes every sender waiting on it with 0 and drops the
// messages posted to it (lock held).
void ForgetMessagesLocked(WindowObject& window);
// Reads a batch of at most kEventBatch of the main connection's pending
// events without blocking and turns them into messages. `lock` holds the
// state lock; it is released while the events are read, so that other
// threads get in between batches. True when more events wait.
constexpr int kEventBatch = 1024;
bool PumpXEvents(std::unique_lock<std::mutex>& lock);

// Calls the window's procedure on this thread (lock not held); 0 when the
// window is gone.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Destroys the window on its own thread: WM_DESTROY, then the X window goes
// and the handle becomes invalid (the lock is taken and released inside).
BOOL DestroyWindowObject(HWND hwnd);
// Takes a window out of every table and destroys its X window, without any
// message (lock held).
void RemoveWindowLocked(HWND hwnd);
// Sets the caption and the X window's WM_NAME and _NET_WM_NAME (lock held).
void SetCaptionLocked(WindowObject& window, const char* text);

// The error that window calls leave when there is no X display: Windows'
// "The device is not connected".
constexpr DWORD kErrorNoDisplay = 1167;

// Window classes, in WindowClass.cpp (lock held).
// The class named `name` (or by its atom, MAKEINTATOM style), or null.
WindowClass* FindClassLocked(LPCSTR name);
// The background colour (0xRRGGBB) of a stock brush; false for no brush or a hollow one.
bool BrushColour(HBRUSH brush, unsigned long* rgb);
// An X cursor for a stock cursor handle on the main connection, or None.
Cursor CursorForLocked(HCURSOR cursor);

// XDND, in Drop.cpp (lock held).
void SetXdndAwareLocked(WindowObject& window, bool aware);
void HandleXdndMessageLocked(WindowObject& window, const XClientMessageEvent& event);
void HandleSelectionNotifyLocked(WindowObject& window, const XSelectionEvent& event);
void HandlePropertyNotifyLocked(WindowObject& window, const XPropertyEvent& event);
void CheckDropDeadlinesLocked();
void AbandonDragLocked(WindowObject& window);
HDROP NewDropLocked(std::vector<std::string> files);
void FreeDropLocked(HDROP drop);

}  // namespace tavrel::platform

// Test hooks: they let tests look at what the API keeps and build drops
// without a drag source.

// Copies the registered class `name` into `out` (its name pointers stay valid
// until the class is unregistered); false when there is none.
bool TavrelGetClassInfo(const char* name, WNDCLASSEXA* out);
// A drop holding `files`, as WM_DROPFILES would deliver it; release with DragFinish.
HDROP TavrelCreateDrop(const std::vector<std::string>& files);
// How many sent messages wait for `hwnd`'s thread to serve them.
std::size_t TavrelQueuedSends(HWND hwnd);
// How long a drop waits for the source's data before it gives up.
void TavrelSetDropTimeout(std::chrono::milliseconds timeout);
