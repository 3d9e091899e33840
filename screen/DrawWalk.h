#pragma once

#include "controls/ControlBase.h"
#include "controls/Point.h"
#include "gfx/Canvas.h"

// What the draw walk passes down the tree without the tree's help: the
// screen's frame sets it up, the drawable controls (CPellamVisualControlBaseT)
// read and narrow it.
namespace kbt {

// The draw walk in progress on this thread: the canvas of the frame being
// drawn, and the library control whose subtree is being drawn together with
// its absolute position, which its children start from instead of walking up
// the tree again. CPellamScreen2::RunFrame sets the canvas, the library
// controls' DoDraw the rest, each for the time of its call.
struct DrawWalk {
  Canvas* canvas = nullptr;
  const tov::CControlBase* control = nullptr;
  tov::point origin;
  // The control counts as visual (ATTR_KIND 16), so its children's
  // positions are relative to `origin`.
  bool childrenAddOrigin = false;
};

inline constinit thread_local DrawWalk t_drawWalk{};

// Replaces this thread's draw walk for the time of a scope.
class DrawWalkScope {
 public:
  explicit DrawWalkScope(const DrawWalk& walk) : m_saved(t_drawWalk) { t_drawWalk = walk; }
  ~DrawWalkScope() { t_drawWalk = m_saved; }
  DrawWalkScope(const DrawWalkScope&) = delete;
  DrawWalkScope& operator=(const DrawWalkScope&) = delete;

 private:
  DrawWalk m_saved;
};

// The canvas of the frame being drawn for the screen `control` is registered
// below (ATTR_SCREEN, then the screen's graphics manager), or null when
// there is no screen or nothing to draw into. Frame thread. Defined with the
// screen (PellamScreen2.cpp), which this header does not need to know.
Canvas* FrameCanvasOf(const tov::CControlBase& control);

}  // namespace kbt
