#pragma once

#include <string>
#include <string_view>

#include "controls/Name.h"

namespace tov {

// Adds a text to a control class: narrow, NUL-terminated, in the system code
// page (UTF-8 on Linux). Takes one pointer in the control.
template <class Base>
class CTextBaseT : public Base {
 public:
  CTextBaseT() = default;
  CTextBaseT(const CTextBaseT& other) = default;
  ~CTextBaseT() override = default;

  // Copies `text` up to its NUL; null sets the empty text. Throws only
  // std::bad_alloc, when there is no room for the copy.
  void SetText(const char* text) { m_text = text; }
  // The text last set, never null; valid until the next SetText or the
  // control's destruction.
  const char* GetText() const { return m_text.c_str(); }
  // The same text with its length.
  std::string_view GetTextView() const { return m_text.view(); }

 protected:
  // Shows `text` without a copy of its own (see CName::Borrowing): for a
  // control that holds the string itself, which must outlive the control or
  // its next SetText. A copy of the control holds its own copy of the text.
  void BorrowText(const std::string& text) { m_text = CName::Borrowing(text); }

  CName m_text;
};

}  // namespace tov
