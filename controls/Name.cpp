/*
 * Replaces a name's text by building the new value first and then swapping words, so a failed
 * allocation leaves the old text in place.
 */
#include "controls/Name.h"

#include <cstring>
#include <utility>

namespace tov {

CName& CName::operator=(const CName& other) {
  if (this != &other) *this = CName(other);
  return *this;
}

// The old word moves into other, whose destructor frees it if owned.
CName& CName::operator=(CName&& other) noexcept {
  std::swap(m_bits, other.m_bits);
  return *this;
}

void CName::Assign(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // Leaves m_bits at 0, which relies on the constructors being the callers.
  if (text.empty()) return;
  char* const owned = new char[text.size() + 1];
  std::memcpy(owned, text.data(), text.size());
  owned[text.size()] = '\0';
  m_bits = reinterpret_cast<std::uintptr_t>(owned);
}

}  // namespace tov
