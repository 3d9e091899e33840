/*
 * Passes a native window's creation, close and drop events to the control that owns it. Both
 * handle attributes are set before OnCreatedWindow runs, so that hook can already read them.
 */
#include "host/QuorWindow_DnxTovCallback.h"

#include <cstdint>

#include "controls/Attributes.h"

CQuorWindow_DnxTovCallback::CQuorWindow_DnxTovCallback(tov::CWindowBase* owner) : m_owner(owner) {}

void CQuorWindow_DnxTovCallback::OnCreated() {
  const auto handle = reinterpret_cast<std::uintptr_t>(GetHwnd());
  m_owner->SetAttribute(tov::ATTR_HWND, handle);
  m_owner->SetAttribute(tov::ATTR_HWND_SHARED, handle);
  m_owner->OnCreatedWindow();
}

bool CQuorWindow_DnxTovCallback::CanClose() { return m_owner->OnClose(); }

bool CQuorWindow_DnxTovCallback::OnDropFiles(const std::list<std::string>& files) {
  return m_owner->OnDropFiles(files);
}
