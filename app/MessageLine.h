#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "screen/PellamText2.h"

// A line of text that is drawn only between its rectangle's left and right
// edges: whatever of the text runs past the right edge is cut off, so that a
// long text cannot reach what lies beside it. Frame thread.
class CMessageLine : public CPellamText2 {
 public:
  void OnDraw() override;

  // Sets the text "<entry>: <reason>". When that is wider than the
  // rectangle, the entry's middle gives way to "...", as much as needed for
  // the whole to fit, so that its start (the drive) and its end (the name)
  // still show; a reason too wide on its own is cut at the right edge.
  void SetAbout(std::string_view entry, std::string_view reason);

  // The line a folder view shows while its search has found `entries` so
  // far and none has come yet, in UTF-8: "Reading… 412,000 entries"
  // (an ellipsis, U+2026, after the word).
  static std::string ReadingText(std::size_t entries);
};
