#pragma once

#include "screen/PellamText2.h"

// A line of text that is drawn only between its rectangle's left and right
// edges: whatever of the text runs past the right edge is cut off, so that a
// long text cannot reach what lies beside it. Frame thread.
class CMessageLine : public CPellamText2 {
 public:
  void OnDraw() override;
};
