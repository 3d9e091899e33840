/*
 * Gives the window hooks neutral defaults, so a control overrides just those it needs; closing is
 * agreed to.
 */
#include "host/WindowBase.h"

namespace tov {

void CWindowBase::OnCreateWindow(WindowSpec&) {}

void CWindowBase::ReservedHook(std::int32_t) {}

void CWindowBase::OnCreatedWindow() {}

bool CWindowBase::OnClose() { return true; }

void CWindowBase::OnClosedWindow() {}

bool CWindowBase::OnDropFiles(const std::list<std::string>&) { return false; }

}  // namespace tov
