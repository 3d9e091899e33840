#include "controls/Name.h"

#include <cstring>
#include <utility>

namespace tov {

CName& CName::operator=(const CName& other) {
    if (this != &other) *this = CName(other);
    return *this;
}

CName& CName::operator=(CName&& other) noexcept {
    std::swap(m_text, other.m_text);
    return *this;
}

void CName::Assign(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (text.empty()) return;
    m_text = new char[text.size() + 1];
    std::memcpy(m_text, text.data(), text.size());
    m_text[text.size()] = '\0';
}

}  // namespace tov
