/*
 * Holds at most one thread handle and learns the thread's state by waiting on it, with no running
 * flag to keep in step. An ended thread's handle stays held until the next Start or the
 * destructor, so Wait still answers true after the end.
 */
#include "host/QuorThreadManager.h"

CQuorThreadManager::~CQuorThreadManager() {
  if (m_thread != nullptr) CloseHandle(m_thread);
}

bool CQuorThreadManager::Start(LPTHREAD_START_ROUTINE routine, LPVOID parameter, LPSECURITY_ATTRIBUTES attributes,
                               SIZE_T stackSize, DWORD creationFlags) {
  if (IsRunning()) return false;
  if (m_thread != nullptr) {
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
  }
  m_thread = CreateThread(attributes, stackSize, routine, parameter, creationFlags, &m_threadId);
  if (m_thread == nullptr) {
    m_threadId = 0;
    return false;
  }
  return true;
}

bool CQuorThreadManager::IsRunning() const {
  // A zero time-out polls without blocking; a failed wait counts as not running.
  return m_thread != nullptr && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

bool CQuorThreadManager::Wait(DWORD milliseconds) const {
  if (m_thread == nullptr) return false;
  return WaitForSingleObject(m_thread, milliseconds) == WAIT_OBJECT_0;
}

BOOL CQuorThreadManager::Terminate(DWORD exitCode) {
  if (m_thread == nullptr) return FALSE;
  return TerminateThread(m_thread, exitCode);
}
