#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace tov {

// A narrow text that takes one pointer inside its owner: none while it is
// empty, otherwise a heap block of exactly its characters and a NUL, or a
// reference to a string that someone else keeps (Borrowing). Controls keep
// their type tag and instance name in it, so that a tree of 300,000 controls,
// most of them unnamed, spends a word on each instead of a string, and a list
// entry can name itself by the path it already holds.
// Text is taken up to its first NUL. Assigning and copying allocate (and may
// throw std::bad_alloc); a copy of a borrowing name holds its own characters,
// so nothing is shared between two names.
class CName {
 public:
  CName() = default;
  CName(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
  CName(std::string_view text) { Assign(text); }
  CName(const std::string& text) { Assign(text); }
  CName(const CName& other) { Assign(other.view()); }
  CName(CName&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
  CName& operator=(const CName& other);
  CName& operator=(CName&& other) noexcept;
  CName& operator=(const char* text) { return *this = CName(text); }
  CName& operator=(std::string_view text) { return *this = CName(text); }
  CName& operator=(const std::string& text) { return *this = CName(text); }
  ~CName() {
    if (!Borrowed()) delete[] reinterpret_cast<char*>(m_bits);
  }

  // A name that reads `text` whenever it is asked, without a copy: `text`
  // must outlive the name (or its next assignment). Allocates nothing.
  static CName Borrowing(const std::string& text) {
    CName name;
    name.m_bits = reinterpret_cast<std::uintptr_t>(&text) | kBorrowedBit;
    return name;
  }

  // Never null; valid until the name changes or goes (for a borrowing name,
  // also until the string it reads changes).
  const char* c_str() const {
    if (Borrowed()) return reinterpret_cast<const std::string*>(m_bits & ~kBorrowedBit)->c_str();
    return m_bits ? reinterpret_cast<const char*>(m_bits) : "";
  }
  std::string_view view() const { return c_str(); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return *c_str() == '\0'; }
  std::size_t size() const { return view().size(); }

  friend bool operator==(const CName& a, const CName& b) { return a.view() == b.view(); }
  friend bool operator==(const CName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CName& a, const char* b) { return a.view() == std::string_view(b ? b : ""); }
  friend bool operator==(const CName& a, const std::string& b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const CName& name) { return out << name.view(); }

 private:
  // Set on the address of a borrowed std::string, which is never odd; the
  // characters of an owned name come from new[] and so are aligned.
  static constexpr std::uintptr_t kBorrowedBit = 1;
  static_assert(alignof(std::string) > 1);

  bool Borrowed() const { return (m_bits & kBorrowedBit) != 0; }
  void Assign(std::string_view text);

  // The owned characters (null for the empty text), or a borrowed string's
  // address with kBorrowedBit.
  std::uintptr_t m_bits = 0;
};

}  // namespace tov
