#include "gfx/win32/PointerHook.h"

#include <algorithm>

namespace kbt {

namespace {

constexpr int kNotch = 120;  // WHEEL_DELTA: one wheel step

// The hooks of the process. One WH_GETMESSAGE hook per thread serves every
// PointerHook of that thread's windows, so that no message is queued twice.
struct Registry {
  struct ThreadHook {
    DWORD thread;
    HHOOK hook;
    int users;
  };
  std::mutex mutex;
  std::vector<PointerHook*> hooks;
  std::vector<ThreadHook> threads;
};

// Never destroyed: a hook may still run while the process exits.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

int LowX(LPARAM value) { return static_cast<short>(value & 0xFFFF); }
int HighY(LPARAM value) { return static_cast<short>((value >> 16) & 0xFFFF); }

}  // namespace

PointerHook::PointerHook(HWND window) : m_window(window) {
  const DWORD thread = IsWindow(window) ? GetWindowThreadProcessId(window, nullptr) : 0;
  if (thread == 0) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = std::find_if(registry.threads.begin(), registry.threads.end(),
                            [&](const Registry::ThreadHook& t) { return t.thread == thread; });
  if (found == registry.threads.end()) {
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &PointerHook::OnGetMessage, nullptr, thread);
    if (hook == nullptr) return;
    registry.threads.push_back(Registry::ThreadHook{thread, hook, 1});
  } else {
    ++found->users;
  }
  registry.hooks.push_back(this);
  m_thread = thread;
}

PointerHook::~PointerHook() {
  if (m_thread == 0) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.hooks.erase(std::remove(registry.hooks.begin(), registry.hooks.end(), this), registry.hooks.end());
  auto found = std::find_if(registry.threads.begin(), registry.threads.end(),
                            [&](const Registry::ThreadHook& t) { return t.thread == m_thread; });
  if (found != registry.threads.end() && --found->users == 0) {
    UnhookWindowsHookEx(found->hook);
    registry.threads.erase(found);
  }
}

void PointerHook::Take(std::vector<PointerEvent>& events) {
  if (m_thread == 0) return;
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  events.insert(events.end(), m_queue.begin(), m_queue.end());
  m_queue.clear();
}

bool PointerHook::TakePainted() {
  if (m_thread == 0) return false;
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  const bool painted = m_painted;
  m_painted = false;
  return painted;
}

void PointerHook::Mark(const PointerEvent& event) {
  if (m_thread == 0) return;
  {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    m_queue.push_back(event);
  }
  Wake();
}

LRESULT CALLBACK PointerHook::OnGetMessage(int code, WPARAM removal, LPARAM message) {
  // Only messages taken off the queue count: a peek that leaves one there
  // would see it again.
  if (code == HC_ACTION && removal == PM_REMOVE) {
    MSG& msg = *reinterpret_cast<MSG*>(message);
    if (msg.message == WM_PAINT && msg.hwnd != nullptr) {
      Registry& registry = TheRegistry();
      const auto hooked = [&] {
        std::lock_guard<std::mutex> lock(registry.mutex);
        return std::any_of(registry.hooks.begin(), registry.hooks.end(),
                           [&](const PointerHook* hook) { return hook->m_window == msg.hwnd; });
      };
      if (hooked()) {
        // Painted here, before the frames are told: the background the
        // system erases the window to comes first, the whole frame after it.
        PAINTSTRUCT paint{};
        if (BeginPaint(msg.hwnd, &paint) != nullptr) EndPaint(msg.hwnd, &paint);
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (PointerHook* hook : registry.hooks) {
          if (hook->m_window != msg.hwnd) continue;
          hook->m_painted = true;
          hook->Wake();
        }
        msg.message = WM_NULL;  // painted already
      }
    }
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) && msg.hwnd != nullptr) {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      for (PointerHook* hook : registry.hooks)
        if (hook->m_window == msg.hwnd && hook->Queue(msg)) hook->Wake();
    }
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

bool PointerHook::Queue(const MSG& msg) {
  using Kind = PointerEvent::Kind;
  if (m_queue.size() >= kMaxQueued) return false;
  const int x = LowX(msg.lParam);
  const int y = HighY(msg.lParam);
  // The time the system gave the input (GetMessageTime), on GetTickCount's clock.
  const DWORD time = msg.time;
  const auto button = [&](Kind kind, std::uint8_t number) {
    m_queue.push_back(PointerEvent{kind, number, x, y, time});
    return true;
  };
  // The side buttons share three messages; XBUTTON1 is back, XBUTTON2 forward.
  const auto sideButton = [&](Kind kind) {
    const WORD which = GET_XBUTTON_WPARAM(msg.wParam);
    if (which == XBUTTON1) return button(kind, 8);
    if (which == XBUTTON2) return button(kind, 9);
    return false;
  };
  switch (msg.message) {
    case WM_MOUSEMOVE:
      if (!m_queue.empty() && m_queue.back().kind == Kind::Motion) {
        m_queue.back().x = x;
        m_queue.back().y = y;
        m_queue.back().time = time;
      } else {
        m_queue.push_back(PointerEvent{Kind::Motion, 0, x, y, time});
      }
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return button(Kind::Press, 1);
    case WM_LBUTTONUP: return button(Kind::Release, 1);
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: return button(Kind::Press, 2);
    case WM_MBUTTONUP: return button(Kind::Release, 2);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: return button(Kind::Press, 3);
    case WM_RBUTTONUP: return button(Kind::Release, 3);
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK: return sideButton(Kind::Press);
    case WM_XBUTTONUP: return sideButton(Kind::Release);
    case WM_MOUSEWHEEL: {
      // The wheel's point is on the screen; the delta is signed, positive
      // away from the user (back towards the start of a list).
      POINT point{x, y};
      ScreenToClient(m_window, &point);
      m_wheelRest += static_cast<short>(HIWORD(msg.wParam));
      while (m_wheelRest >= kNotch || m_wheelRest <= -kNotch) {
        const std::uint8_t number = m_wheelRest > 0 ? 4 : 5;
        m_wheelRest += m_wheelRest > 0 ? -kNotch : kNotch;
        m_queue.push_back(PointerEvent{Kind::Press, number, point.x, point.y, time});
        m_queue.push_back(PointerEvent{Kind::Release, number, point.x, point.y, time});
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace kbt
