#pragma once

#include <string>
#include <string_view>

namespace tov {

// Adds a text to a control class: narrow, NUL-terminated, in the system code
// page (UTF-8 on Linux).
template <class Base>
class CTextBaseT : public Base {
 public:
  CTextBaseT() = default;
  CTextBaseT(const CTextBaseT& other) = default;
  ~CTextBaseT() override = default;

  // Copies `text` up to its NUL; null sets the empty text. Throws only what
  // std::string throws when it cannot grow.
  void SetText(const char* text) {
    if (text != nullptr)
      m_text.assign(text);
    else
      m_text.clear();
  }
  // The text last set, never null; valid until the next SetText or the
  // control's destruction.
  const char* GetText() const { return m_text.c_str(); }
  // The same text with its length.
  std::string_view GetTextView() const { return m_text; }

 protected:
  std::string m_text;
};

}  // namespace tov
