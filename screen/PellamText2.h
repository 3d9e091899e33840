#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "controls/VisualControlBase.h"
#include "unicode/DrawnText.h"
#include "screen/PellamVisualControlBaseT.h"
#include "screen/TextBaseT.h"

// A line of text drawn in the control's colour (the alpha byte scales the
// glyphs; 0 hides the text) with the top-left of its box at the control's
// absolute position. All text is drawn with the library's shared face at its
// default size (kbt::TextRenderer::Shared()). Draws on the frame thread;
// texts wholly outside the frame cost a bounds test.
//
// Kept small (the explorer holds 100,000 of these): the text, the alignment,
// and the other settings below in a block made when the first of them is set.
class CPellamText2 : public CPellamVisualControlBaseT<tov::CTextBaseT<tov::CVisualControlBase>> {
 public:
  enum Alignment : std::int8_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

  CPellamText2();
  CPellamText2(const CPellamText2& other);
  ~CPellamText2() override;

  // Needs nothing at registration (the shared face is looked up at the first
  // draw), so registering many texts stays cheap. Derived classes call it
  // first all the same.
  void OnRegist() override;
  // Draws the background (PaintBackground) over the control's rectangle,
  // then the text.
  void OnDraw() override;
  using tov::CVisualControlBase::SetColor;
  // The text's ARGB colour.
  void SetColor(std::uint32_t argb) override;

  // Records a face name for GetFontName; drawing keeps the shared face.
  virtual void SetFontName(const char* name);
  // Records a size in points for GetFontPoint; drawing keeps the shared size.
  virtual void SetFontPoint(int point);
  virtual void SetStr(const char* text);
  virtual const char* GetStr() const;
  // A word of options for the caller's own use; the library does not read it.
  virtual void SetOption(std::uint32_t option);
  virtual std::uint32_t GetOption() const;
  // Places the text within the control's width (when its rectangle has one):
  // kAlignLeft (the default), kAlignCentre or kAlignRight; other values are
  // taken as kAlignLeft.
  virtual void Align(int alignment);
  // Fills the control's rectangle with `argb` behind the text each frame;
  // alpha 0 (the default) paints nothing.
  virtual void PaintBackground(std::uint32_t argb);
  // Draws the text as a path (true) or as plain text (false, the default):
  // a path also marks the spaces and dots that end its parts, as the text
  // renderer draws a TextKind::kPath. The text itself stays as it is.
  void DrawAsPath(bool path);
  tavrel::unicode::TextKind DrawnKind() const;

  // The name last given to SetFontName, "" if none.
  const char* GetFontName() const;
  // The size last given to SetFontPoint, 0 if none.
  int GetFontPoint() const { return m_settings ? m_settings->fontPoint : 0; }
  int GetAlignment() const { return m_alignment; }
  std::uint32_t GetBackground() const { return m_settings ? m_settings->background : 0; }

 protected:
  // What OnDraw draws, asked only for a text that reaches into the frame:
  // the text itself here.
  virtual std::string_view DrawnText() { return GetTextView(); }

 private:
  struct Settings {
    // Names are kept once per process, so each block holds a pointer only.
    const std::string* fontName = nullptr;
    std::uint32_t option = 0;
    std::uint32_t background = 0;
    std::int32_t fontPoint = 0;
  };
  Settings& MadeSettings();

  std::unique_ptr<Settings> m_settings;
  std::int8_t m_alignment = kAlignLeft;
  bool m_path = false;
};
