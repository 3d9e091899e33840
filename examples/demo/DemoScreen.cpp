/*
 * Builds a small scene and reports pointer events on standard output. OnCreateWindow fills in the
 * window's size and title, OnInit registers and places the controls and connects the pointer
 * handlers through m_mouse, and OnScreenFrame then rewrites the frame-rate text.
 */
#include "examples/demo/DemoScreen.h"

#include <cstdio>

CDemoScreen::CDemoScreen() = default;

CDemoScreen::~CDemoScreen() = default;

void CDemoScreen::OnCreateWindow(WindowSpec& spec) {
  spec.width = 400;
  spec.height = 300;
  spec.title = "kbt demo";
}

bool CDemoScreen::OnInit() {
  SetColor(0xFF202830);
  // Siblings are drawn in address (declaration) order, so the text lies on the panel.
  RegistControl(&m_sqPanel);
  RegistControl(&m_txtGreeting);
  RegistControl(&m_imgFolder);
  RegistControl(&m_txtFrameRate);
  RegistControl(&m_mouse);

  m_sqPanel.SetRect(20, 20, 180, 120);
  m_sqPanel.SetColor(0xFF3366CC);
  m_txtGreeting.SetPos(30, 60);
  m_txtGreeting.SetText("Hello from kbt");
  m_imgFolder.Load("folder.bmp");
  m_imgFolder.SetPos(220, 40);
  m_txtFrameRate.SetPos(320, 280);
  m_txtFrameRate.SetColor(0xFFC0C0C0);

  // The handlers share one signature, but the first argument differs: an x position for a click,
  // the delta for the wheel.
  m_mouse.RegistHandler(this, pellam_pointer::kClicks, pellam_pointer::kLeftClick, &CDemoScreen::OnClick);
  m_mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kHover, &CDemoScreen::OnHover);
  m_mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kWheel, &CDemoScreen::OnWheel);
  return true;
}

bool CDemoScreen::OnScreenFrame() {
  char text[32];
  // snprintf cuts the text to the buffer and terminates it.
  std::snprintf(text, sizeof text, "%.2f", m_fpsManager.GetAveFps());
  m_txtFrameRate.SetText(text);
  return true;
}

bool CDemoScreen::OnClick(int x, int y) {
  std::printf("click %d %d\n", x, y);
  // Flushed so that the line appears at once even when the output is a buffered pipe or file.
  std::fflush(stdout);
  return true;
}

bool CDemoScreen::OnHover(int, int) {
  const tov::point at = m_mouse.GetPosition();
  std::printf("hover %d %d\n", at.x, at.y);
  std::fflush(stdout);
  return true;
}

bool CDemoScreen::OnWheel(int delta, int) {
  std::printf("wheel %d\n", delta);
  std::fflush(stdout);
  return true;
}
