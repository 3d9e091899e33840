/*
 * Turns each batch of pointer events into handler calls and keeps this input on at most one
 * screen's list. Clicks and wheel steps go out inside the loop, in event order; motion is only
 * noted there and reported once afterwards. The press state outlives a batch, so a click may span
 * frames.
 */
#include "gfx/PellamMouseInput.h"

#include "gfx/PellamScreen2.h"

namespace {

constexpr std::uint16_t kPointerEvents = 2;
constexpr std::uint16_t kClick = 17;
constexpr std::uint16_t kMoveEvents = 9;
constexpr std::uint16_t kHover = 0;
constexpr std::uint16_t kWheel = 19;

constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;

}  // namespace

CPellamMouseInput::CPellamMouseInput() = default;

CPellamMouseInput::~CPellamMouseInput() { LeaveScreen(); }

void CPellamMouseInput::OnRegist() {
  CPellamScreen2* screen = CPellamScreen2::Of(*this);
  // Registering again under the same screen must not add a second list entry.
  if (screen == m_screen) return;
  LeaveScreen();
  if (screen == nullptr) return;
  screen->AddMouseInput(this);
  m_screen = screen;
}

void CPellamMouseInput::OnUnregist() {
  LeaveScreen();
  tov::CControlBase::OnUnregist();
}

void CPellamMouseInput::LeaveScreen() {
  if (m_screen == nullptr) return;
  m_screen->RemoveMouseInput(this);
  m_screen = nullptr;
}

tov::point CPellamMouseInput::GetPosition() const { return m_position; }

void CPellamMouseInput::HandleEvents(std::span<const kbt::PointerEvent> events, int width, int height) {
  bool moved = false;
  for (const kbt::PointerEvent& event : events) {
    m_position = tov::point{event.x, event.y};
    switch (event.kind) {
      case kbt::PointerEvent::Kind::Motion:
        moved = true;
        break;
      case kbt::PointerEvent::Kind::Press:
        if (event.button == kLeftButton) {
          // A press outside stores false, so a later release inside is no click. With width 100, x
          // = 99 counts and x = 100 does not.
          m_leftPressed = event.x >= 0 && event.y >= 0 && event.x < width && event.y < height;
        } else if (event.button == kWheelUp) {
          Dispatch(kMoveEvents, kWheel, 1, 0);
        } else if (event.button == kWheelDown) {
          Dispatch(kMoveEvents, kWheel, -1, 0);
        }
        break;
      case kbt::PointerEvent::Kind::Release:
        if (event.button == kLeftButton && m_leftPressed) {
          // Cleared before the bounds test, so a release outside also uses up the press.
          m_leftPressed = false;
          if (event.x >= 0 && event.y >= 0 && event.x < width && event.y < height)
            Dispatch(kPointerEvents, kClick, event.x, event.y);
        }
        break;
    }
  }
  if (moved) Dispatch(kMoveEvents, kHover, m_position.x, m_position.y);
}
