// The main X connection, the process-wide X error handling and the x11.h API.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/EventReader.h"
#include "platform/WindowInternal.h"
#include "platform/x11.h"

namespace tavrel::platform {
namespace {

struct MainConnection {
  Display* display = nullptr;
  XAtoms atoms{};
};

std::mutex g_errorLock;                                      // guards the two tables below
std::map<Display*, TavrelX11ErrorInfo>* g_errors = nullptr;  // never freed: handlers may run at exit
std::set<Display*>* g_lost = nullptr;

std::atomic<MainConnection*> g_main{nullptr};
// Set once the main connection broke: the X server went, or another client
// had the program's connection killed.
std::atomic<bool> g_mainLost{false};

// A request that loses the race with a window's destruction (or any other
// protocol error) is recorded and otherwise ignored.
int OnXError(Display* display, XErrorEvent* event) {
  RecordXError(display, *event);
  return 0;
}

// Called when a connection breaks. Xlib would end the process after it;
// OnXIOErrorExit, installed on every connection the platform opens, keeps it
// alive, and Xlib turns later calls on that connection into no-ops.
// True on a thread while XOpenDisplay runs there: a connection that breaks
// before it returns still has Xlib's own exit handler, which ends the process
// with status 1.
thread_local bool t_opening = false;

// The one line on standard error that says the X connection was lost, the
// first time only. write(2) alone: this runs where the process ends at once.
void SayConnectionLost() {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  static constexpr char kLine[] = "lost the connection to the X server\n";
  const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  static_cast<void>(written);
}

int OnXIOError(Display* display) {
  RecordConnectionLost(display);
  if (t_opening) SayConnectionLost();  // Xlib ends the process next
  return 0;
}

void OnXIOErrorExit(Display* display, void*) { RecordConnectionLost(display); }

Display* OpenConnection(const char* name) {
  TavrelX11Init();
  t_opening = true;
  Display* display = XOpenDisplay(name);
  t_opening = false;
  if (display != nullptr) XSetIOErrorExitHandler(display, OnXIOErrorExit, nullptr);
  return display;
}

MainConnection* OpenMain() {
  Display* display = OpenConnection(nullptr);
  if (display == nullptr) {
    std::fputs("cannot open display\n", stderr);
    std::fflush(stderr);
    return nullptr;
  }
  auto* main = new MainConnection;  // lives as long as the process
  main->display = display;
  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_NAME",       "_NET_WM_NAME", "UTF8_STRING",
                         "_NET_WM_PID",  "_MOTIF_WM_HINTS",  "XdndAware",     "XdndEnter",    "XdndPosition",
                         "XdndStatus",   "XdndLeave",        "XdndDrop",      "XdndFinished", "XdndSelection",
                         "XdndTypeList", "XdndActionCopy",   "text/uri-list", "INCR",         "TAVREL_XDND_DATA"};
  constexpr int count = sizeof(names) / sizeof(names[0]);
  Atom atoms[count];
  XInternAtoms(display, const_cast<char**>(names), count, False, atoms);
  XAtoms& a = main->atoms;
  Atom* slots[] = {&a.wmProtocols,  &a.wmDeleteWindow, &a.wmName,      &a.netWmName,    &a.utf8String,
                   &a.netWmPid,     &a.motifWmHints,   &a.xdndAware,   &a.xdndEnter,    &a.xdndPosition,
                   &a.xdndStatus,   &a.xdndLeave,      &a.xdndDrop,    &a.xdndFinished, &a.xdndSelection,
                   &a.xdndTypeList, &a.xdndActionCopy, &a.textUriList, &a.incr,         &a.dropProperty};
  static_assert(sizeof(slots) / sizeof(slots[0]) == count);
  for (int i = 0; i < count; ++i) *slots[i] = atoms[i];
  // Only what PumpXEvents acts on is kept, and no more of it than the most a
  // thread's queue holds on Windows, but the close request; in place before
  // any thread can read.
  EventFilterRules filter;
  filter.clientMessageTypes = {a.wmProtocols, a.xdndEnter, a.xdndPosition, a.xdndLeave, a.xdndDrop};
  filter.eventTypes = {SelectionNotify, SelectionRequest, PropertyNotify};
  filter.maxQueued = 10000;
  filter.alwaysKeptMessageType = a.wmProtocols;
  filter.alwaysKeptProtocol = a.wmDeleteWindow;
  FilterEvents(display, filter);
  g_main.store(main);
  return main;
}

MainConnection* Main() {
  static MainConnection* main = OpenMain();
  return main;
}

}  // namespace

void RecordXError(Display* display, const XErrorEvent& error) {
  std::lock_guard<std::mutex> guard(g_errorLock);
  TavrelX11ErrorInfo& info = (*g_errors)[display];
  ++info.count;
  info.serial = error.serial;
  info.errorCode = error.error_code;
  info.requestCode = error.request_code;
  info.minorCode = error.minor_code;
  info.resourceId = error.resourceid;
}

void RecordConnectionLost(Display* display) {
  {
    std::lock_guard<std::mutex> guard(g_errorLock);
    g_lost->insert(display);
  }
  const MainConnection* main = g_main.load();
  if (main != nullptr && main->display == display) g_mainLost.store(true);
}

Display* MainDisplay() {
  MainConnection* main = Main();
  return main ? main->display : nullptr;
}

Display* MainDisplayIfOpen() {
  MainConnection* main = g_main.load();
  return main ? main->display : nullptr;
}

const XAtoms& Atoms() { return g_main.load()->atoms; }

bool MainDisplayLost() {
  Display* display = MainDisplayIfOpen();
  return display != nullptr && TavrelX11ConnectionLost(display);
}

int ExitStatusOfProcess(int status) {
  if (status != 0 || !g_mainLost.load()) return status;
  SayConnectionLost();
  return 1;
}

}  // namespace tavrel::platform

using namespace tavrel::platform;

void TavrelX11Init() {
  static const bool done = [] {
    XInitThreads();
    {
      std::lock_guard<std::mutex> guard(g_errorLock);
      g_errors = new std::map<Display*, TavrelX11ErrorInfo>;
      g_lost = new std::set<Display*>;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    return true;
  }();
  (void)done;
}

unsigned long TavrelX11WindowOf(HWND hwnd) {
  StateLock lock;
  WindowObject* window = FindWindowLocked(hwnd);
  return window ? window->xid : 0;
}

const char* TavrelX11DisplayName() {
  Display* display = MainDisplayIfOpen();
  return display ? XDisplayString(display) : nullptr;
}

Display* TavrelX11OpenDisplay() { return OpenConnection(TavrelX11DisplayName()); }

void TavrelX11CloseDisplay(Display* display) {
  if (display == nullptr) return;
  XCloseDisplay(display);
  // A later connection may get the same address.
  ForgetEventFilter(display);
  std::lock_guard<std::mutex> guard(g_errorLock);
  g_errors->erase(display);
  g_lost->erase(display);
}

TavrelX11ErrorInfo TavrelX11Errors(Display* display) {
  TavrelX11Init();
  std::lock_guard<std::mutex> guard(g_errorLock);
  const auto it = g_errors->find(display);
  return it == g_errors->end() ? TavrelX11ErrorInfo{} : it->second;
}

void TavrelX11KeepOnlyEvents(Display* display, const int* types, int count, int maxQueued, Atom alwaysKeptProperty) {
  EventFilterRules filter;
  filter.eventTypes.assign(types, types + count);
  filter.maxQueued = maxQueued;
  filter.alwaysKeptProperty = alwaysKeptProperty;
  FilterEvents(display, filter);
}

int TavrelX11ReadEvents(Display* display, XEvent* events, int max, bool* more) {
  return ReadEvents(display, events, max, more);
}

void TavrelX11Sync(Display* display) { SyncEvents(display); }

bool TavrelX11ConnectionLost(Display* display) {
  TavrelX11Init();
  std::lock_guard<std::mutex> guard(g_errorLock);
  return g_lost->count(display) != 0;
}
