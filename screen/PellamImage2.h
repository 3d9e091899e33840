#pragma once

#include <memory>

#include "controls/VisualControlBase.h"
#include "gfx/Picture.h"
#include "screen/PellamVisualControlBaseT.h"

// A picture drawn with its top-left pixel at the control's absolute
// position, with the alpha byte of the control's colour as its opacity
// (0 hides it). Pictures come from the process's picture cache, so a
// thousand controls showing one file share one decoded picture. Draws on the
// frame thread; a picture wholly outside the frame costs a bounds test.
class CPellamImage2 : public CPellamVisualControlBaseT<tov::CVisualControlBase> {
 public:
  CPellamImage2();
  // Shares the source's picture.
  CPellamImage2(const CPellamImage2& other);
  ~CPellamImage2() override;

  void OnDraw() override;

  // Shows the BMP file `fileName` (relative to the working directory): read
  // and decoded the first time the process asks for that name, shared after.
  // The control's rectangle takes the picture's size, its left-top kept.
  // True when the file gave a picture; a missing, unreadable or malformed
  // file (or a null name) leaves the control empty: it draws nothing and
  // its rectangle is unchanged. Any thread before the frame thread starts, or
  // the frame thread.
  virtual bool Load(const char* fileName);

  // The picture shown, or null before the first Load.
  const kbt::Picture* GetPicture() const { return m_picture.get(); }

 private:
  std::shared_ptr<const kbt::Picture> m_picture;
};
