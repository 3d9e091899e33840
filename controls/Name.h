#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace tov {

// A narrow text that takes one pointer inside its owner: none while it is
// empty, otherwise a heap block of exactly its characters and a NUL. Controls
// keep their type tag and instance name in it, so that a tree of 300,000
// controls, most of them unnamed, spends a word on each instead of a string.
// Text is taken up to its first NUL. Assigning and copying allocate (and may
// throw std::bad_alloc); nothing is shared between two names.
class CName {
public:
    CName() = default;
    CName(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    CName(std::string_view text) { Assign(text); }
    CName(const std::string& text) { Assign(text); }
    CName(const CName& other) { Assign(other.view()); }
    CName(CName&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    CName& operator=(const CName& other);
    CName& operator=(CName&& other) noexcept;
    CName& operator=(const char* text) { return *this = CName(text); }
    CName& operator=(std::string_view text) { return *this = CName(text); }
    CName& operator=(const std::string& text) { return *this = CName(text); }
    ~CName() { delete[] m_text; }

    // Never null; valid until the name changes or goes.
    const char* c_str() const { return m_text ? m_text : ""; }
    std::string_view view() const { return c_str(); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return m_text == nullptr; }
    std::size_t size() const { return view().size(); }

    friend bool operator==(const CName& a, const CName& b) { return a.view() == b.view(); }
    friend bool operator==(const CName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CName& a, const char* b) { return a.view() == std::string_view(b ? b : ""); }
    friend bool operator==(const CName& a, const std::string& b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const CName& name) { return out << name.view(); }

private:
    void Assign(std::string_view text);

    char* m_text = nullptr;  // owned; null for the empty text
};

}  // namespace tov
