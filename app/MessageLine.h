#pragma once

#include <cstddef>
#include <string>

#include "screen/PellamText2.h"

// A line of text that is drawn only between its rectangle's left and right
// edges: whatever of the text runs past the right edge is cut off, so that a
// long text cannot reach what lies beside it. Frame thread.
class CMessageLine : public CPellamText2 {
 public:
  void OnDraw() override;

  // The line a folder view shows while its search has found `entries` so
  // far and none has come yet, in UTF-8: "Reading… 412,000 entries"
  // (an ellipsis, U+2026, after the word).
  static std::string ReadingText(std::size_t entries);
};
