#include "host/DnxQenThreadBase.h"

#include <cstdlib>

namespace {
constexpr DWORD kKilledExitCode = 0xFFFFFFFF;
}  // namespace

CDnxQenThreadBase::CDnxQenThreadBase() : m_manager(std::make_unique<CQuorThreadManager>()) {}

CDnxQenThreadBase::~CDnxQenThreadBase() = default;

DWORD WINAPI CDnxQenThreadBase::ThreadRoutine(LPVOID parameter) {
  const ThreadPair* pair = static_cast<const ThreadPair*>(parameter);
  return pair->self->ThreadFunc(pair->arg) ? 1 : 0;
}

bool CDnxQenThreadBase::StartThread(int arg) {
  // The running thread may still be reading the pair; leave it alone. The
  // manager would refuse to start a second thread anyway.
  if (m_manager->IsRunning()) return true;
  m_pair.arg = arg;
  m_pair.self = this;
  m_manager->Start(&CDnxQenThreadBase::ThreadRoutine, &m_pair, nullptr, 0, 0);
  return true;
}

bool CDnxQenThreadBase::IsThreadAlive() { return m_manager->IsRunning(); }

bool CDnxQenThreadBase::WaitThreadEnd(DWORD milliseconds) { return m_manager->Wait(milliseconds); }

bool CDnxQenThreadBase::KillThread() { return m_manager->Terminate(kKilledExitCode) != FALSE; }

void CDnxQenThreadBase::EndProcessNow() {
  // ExitProcess (or exit) would still run the libraries' detach code and
  // the static destructors, which may wait for a lock the worker holds.
  TerminateProcess(GetCurrentProcess(), 0);
  std::_Exit(0);  // should it ever return
}
