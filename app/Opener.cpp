#include "app/Opener.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

// What the owner and the worker share; the last of them to let go frees it.
struct COpener::Shared {
  std::mutex lock;  // guards everything below
  std::condition_variable work;
  std::deque<std::string> asked;
  std::vector<Answer> ready;
  std::size_t waiting = 0;  // asked and not taken
  bool lateCame = false;    // the system's opener has answers for the worker
  bool stopped = false;     // the owner has gone
  bool started = false;     // the worker runs (or could not be started)
  std::function<void()> wake;

  void Ready(Answer answer) {
    std::lock_guard<std::mutex> hold(lock);
    ready.push_back(std::move(answer));
    if (wake) wake();
  }

  static void LateCame(void* context) {
    auto* shared = static_cast<Shared*>(context);
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->lateCame = true;
    shared->work.notify_one();
  }

  // The late answers of the system's opener are kept per thread: the
  // worker's are its own, taken here.
  void TakeLate() {
    INT code = 0;
    for (DWORD length; (length = TavrelTakeLateShellAnswer(nullptr, 0, &code)) != 0;) {
      std::string file(length + 1, '\0');
      if (TavrelTakeLateShellAnswer(file.data(), length + 1, &code) != length) continue;
      file.resize(length);
      {
        std::lock_guard<std::mutex> hold(lock);
        ++waiting;
      }
      Ready(Answer{std::move(file), ErrorOfShellResult(code)});
    }
  }

  static Answer OpenNow(const std::string& path) {
    // The path goes to the default program as its one argument, no shell in
    // between. Where the file system failed, the error code says more than
    // the shell's few codes can.
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code > 32) return Answer{path, ERROR_SUCCESS};
    const DWORD error = GetLastError();
    const bool fileSystem = code == SE_ERR_FNF || code == SE_ERR_PNF || code == SE_ERR_ACCESSDENIED;
    return Answer{path, fileSystem && error != ERROR_SUCCESS ? error : ErrorOfShellResult(code)};
  }

  static DWORD WINAPI Main(LPVOID parameter) {
    const std::shared_ptr<Shared> shared = std::move(*static_cast<std::shared_ptr<Shared>*>(parameter));
    delete static_cast<std::shared_ptr<Shared>*>(parameter);
    TavrelSetLateShellAnswerWake(&LateCame, shared.get());
    // Handlers of some file types are reached through COM, which a thread
    // that calls ShellExecute initialises first.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    for (;;) {
      std::string path;
      bool asked = false;
      {
        std::unique_lock<std::mutex> hold(shared->lock);
        shared->work.wait(hold, [&] { return shared->stopped || shared->lateCame || !shared->asked.empty(); });
        if (shared->stopped) break;
        shared->lateCame = false;
        if (!shared->asked.empty()) {
          path = std::move(shared->asked.front());
          shared->asked.pop_front();
          asked = true;
        }
      }
      if (asked) shared->Ready(OpenNow(path));
      shared->TakeLate();
    }
    // Under the answers' own lock: no late answer calls LateCame after this.
    TavrelSetLateShellAnswerWake(nullptr, nullptr);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
  }
};

COpener::COpener() : m_shared(std::make_shared<Shared>()) {}

COpener::~COpener() {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  m_shared->stopped = true;
  m_shared->wake = nullptr;
  m_shared->work.notify_one();
}

void COpener::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  m_shared->wake = std::move(wake);
}

void COpener::Open(std::string path) {
  std::unique_lock<std::mutex> hold(m_shared->lock);
  ++m_shared->waiting;
  if (!m_shared->started) {
    m_shared->started = true;
    auto* handed = new std::shared_ptr<Shared>(m_shared);
    const HANDLE thread = CreateThread(nullptr, 0, &Shared::Main, handed, 0, nullptr);
    if (!thread) {
      delete handed;
      // No thread for it: the open fails as the system would without memory.
      m_shared->started = false;
      hold.unlock();
      m_shared->Ready(Answer{std::move(path), ERROR_NOT_ENOUGH_MEMORY});
      return;
    }
    CloseHandle(thread);
  }
  m_shared->asked.push_back(std::move(path));
  m_shared->work.notify_one();
}

bool COpener::Take(std::vector<Answer>& out) {
  out.clear();
  std::lock_guard<std::mutex> hold(m_shared->lock);
  if (m_shared->ready.empty()) return false;
  out.swap(m_shared->ready);
  m_shared->waiting -= out.size();
  return true;
}

std::size_t COpener::Waiting() const {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  return m_shared->waiting;
}

DWORD COpener::ErrorOfShellResult(std::intptr_t result) {
  switch (result) {
    case 0: return ERROR_OUTOFMEMORY;  // the system is out of memory or resources
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return static_cast<DWORD>(result);  // the others are error codes already
  }
}
