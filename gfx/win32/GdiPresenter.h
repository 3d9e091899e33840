#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Presenter.h"
#include "gfx/win32/PointerHook.h"

namespace kbt {

// Presents frames to one window with GDI: the canvas draws straight into a
// 32-bit top-down DIB section (0x00RRGGBB words, the canvas's own format),
// and Present copies it into the window's client area with BitBlt through a
// cache DC of its own, so that the window's class DC stays the window
// thread's. The pointer events come from a PointerHook on the window's
// thread.
//
// Threads: as for every Presenter (made on the window's thread, then used by
// the frame thread alone).
class GdiPresenter final : public Presenter {
 public:
  // A presenter for `window` with frames of width by height (its client
  // size when either is not positive); null when the window is not a live
  // window, the size is empty, or GDI refuses the bitmap.
  static std::unique_ptr<GdiPresenter> Create(HWND window, int width, int height);
  ~GdiPresenter() override;

  Canvas& GetCanvas() override { return m_canvas; }
  // Nothing to wait for: Present has finished with the pixels when it returns.
  void BeginFrame() override {}
  bool Present() override;
  // BitBlt of each rectangle.
  bool PresentParts(const std::vector<Rect>& rects) override;
  // True once the window was painted (uncovered, restored or resized).
  bool TakeLostFrame() override { return m_pointer.TakePainted(); }
  void TakePointerEvents(std::vector<PointerEvent>& events) override;
  void SetSurround(std::uint32_t argb) override;
  // The Shown mark is the tick count right after the frame was copied.
  void MarkShown(std::uint32_t mark) override;
  // The pointer hook wakes it too.
  void SetWake(FrameWake* wake) override {
    Presenter::SetWake(wake);
    m_pointer.SetWake(wake);
  }

  // Whether pointer events reach this presenter.
  bool ReadsPointer() const { return m_pointer.IsActive(); }

 private:
  explicit GdiPresenter(HWND window);
  bool Init(int width, int height);

  HWND m_window;
  int m_width = 0;
  int m_height = 0;
  HDC m_memoryDc = nullptr;  // holds m_bitmap for BitBlt
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previousBitmap = nullptr;
  bool m_dead = false;
  HBRUSH m_surroundBrush = nullptr;  // null until SetSurround
  std::uint32_t m_surround = 0;      // 0xRRGGBB of m_surroundBrush
  Canvas m_canvas;
  PointerHook m_pointer;
};

}  // namespace kbt
