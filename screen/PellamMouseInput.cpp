/*
 * Turns each frame's batch of raw pointer events into handler calls, dropping clicks and wheel
 * steps aimed at a picture the user had not yet seen. A handler that changes the view or moves the
 * list calls a Mark method, which asks the screen for a mark and sets an awaiting flag. The flag
 * already holds for the rest of the same batch, since every event is tested in turn. The Shown
 * event carrying that mark turns the flag into a time guard, which a late enough button event
 * ends.
 */
#include "screen/PellamMouseInput.h"

#include "platform/win32.h"
#include "screen/PellamScreen2.h"

namespace {

using namespace pellam_pointer;

constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;
constexpr std::uint8_t kBackButton = 8;

}  // namespace

CPellamMouseInput::CPellamMouseInput() = default;

CPellamMouseInput::~CPellamMouseInput() { LeaveScreen(); }

// Registering again under the same screen keeps the input's place in the list; under another
// screen it leaves the old list before joining the new one.
void CPellamMouseInput::OnRegist() {
  CPellamScreen2* screen = CPellamScreen2::Of(*this);
  if (screen == m_screen) return;
  LeaveScreen();
  if (screen == nullptr) return;
  screen->GetPointerInputs().Add(this);
  m_screen = screen;
}

void CPellamMouseInput::OnUnregist() {
  LeaveScreen();
  tov::CControlBase::OnUnregist();
}

void CPellamMouseInput::LeaveScreen() {
  if (m_screen == nullptr) return;
  m_screen->GetPointerInputs().Remove(this);
  m_screen = nullptr;
}

// Only forgets the pointer: calling Remove here would reach into a list that is going away.
void CPellamMouseInput::OnInputsGone() { m_screen = nullptr; }

bool CPellamMouseInput::IsInScreensTree() const {
  for (const tov::CControlBase* c = GetRegistrar(); c != nullptr; c = c->GetRegistrar())
    if (c == m_screen) return true;
  return false;
}

tov::point CPellamMouseInput::GetPosition() const { return m_position; }

void CPellamMouseInput::MarkViewChange() {
  m_awaitingShown = true;
  m_awaitedMark = m_screen != nullptr ? m_screen->RequestShownMark() : 0;
  m_leftPressed = false;
  m_backPressed = false;
}

void CPellamMouseInput::MarkListMoved() {
  m_awaitingMoveShown = true;
  m_awaitedMoveMark = m_screen != nullptr ? m_screen->RequestShownMark() : 0;
  // What a pending press was made on has moved away from under it.
  m_leftPressed = false;
  m_backPressed = false;
}

bool CPellamMouseInput::IsBeforeMoveShown(const kbt::PointerEvent& event) const {
  return m_awaitingMoveShown || (m_moveGuarding && kbt::EarlierThan(event.time, m_moveShownAt));
}

bool CPellamMouseInput::IsStale(const kbt::PointerEvent& event) const {
  return m_awaitingShown || (m_guarding && kbt::EarlierThan(event.time, m_shownAt));
}

// With a view shown at 1000 and a double-click time of 500, a press at 1499 is too soon and one at
// 1500 counts.
bool CPellamMouseInput::IsTooSoon(const kbt::PointerEvent& event) const {
  return m_guarding && kbt::EarlierThan(event.time, m_shownAt + GetDoubleClickTime());
}

void CPellamMouseInput::HandleEvents(std::span<const kbt::PointerEvent> events, int width, int height) {
  if (m_screen != nullptr && !IsInScreensTree()) return;
  const auto inside = [&](const kbt::PointerEvent& e) { return e.x >= 0 && e.y >= 0 && e.x < width && e.y < height; };
  bool moved = false;
  for (const kbt::PointerEvent& event : events) {
    // A handler may have run long; a close asked for meanwhile is not kept
    // waiting by the rest of the frame's events.
    if (m_screen != nullptr && m_screen->IsStopRequested()) return;
    if (event.kind == kbt::PointerEvent::Kind::Shown) {
      // Marks rise by one, so while 5 is awaited, a Shown event with 4 is for an earlier frame and
      // changes nothing; 5 or 6 ends the wait.
      if (m_awaitingShown && !kbt::EarlierThan(event.mark, m_awaitedMark)) {
        m_awaitingShown = false;
        m_guarding = true;
        m_shownAt = event.time;
      }
      if (m_awaitingMoveShown && !kbt::EarlierThan(event.mark, m_awaitedMoveMark)) {
        m_awaitingMoveShown = false;
        m_moveGuarding = true;
        m_moveShownAt = event.time;
      }
      continue;
    }
    m_position = tov::point{event.x, event.y};
    if (event.kind == kbt::PointerEvent::Kind::Motion) {
      moved = true;
      continue;
    }
    m_eventTime = event.time;
    const bool press = event.kind == kbt::PointerEvent::Kind::Press;
    // Comes before the stale test, so that a drag is ended even by a release the new view must
    // ignore.
    if (event.button == kLeftButton && !press) Dispatch(kWithoutClick, kLeftRelease, event.x, event.y);
    if (IsStale(event)) continue;
    // Events come in time order from here on: once one is past the
    // double-click time, the guard has done its work.
    const bool tooSoon = IsTooSoon(event);
    if (!tooSoon) m_guarding = false;
    // A click's press or release aimed at what the list showed before it moved.
    const bool beforeMove = (event.button == kLeftButton || event.button == kBackButton) && IsBeforeMoveShown(event);
    // Cleared only after beforeMove was worked out for this event, which still needs the guard.
    if (m_moveGuarding && !kbt::EarlierThan(event.time, m_moveShownAt)) m_moveGuarding = false;
    switch (event.button) {
      case kLeftButton:
        if (press) {
          m_leftPressed = !tooSoon && !beforeMove && inside(event);
          m_pressedAt = tov::point{event.x, event.y};
          if (inside(event)) Dispatch(kWithoutClick, kLeftPress, event.x, event.y);
        } else if (m_leftPressed) {
          m_leftPressed = false;
          if (!beforeMove && inside(event)) Dispatch(kClicks, kLeftClick, event.x, event.y);
        }
        break;
      case kBackButton:
        if (press) {
          m_backPressed = !tooSoon && !beforeMove && inside(event);
          m_pressedAt = tov::point{event.x, event.y};
        } else if (m_backPressed) {
          m_backPressed = false;
          if (!beforeMove && inside(event)) Dispatch(kClicks, kBackClick, event.x, event.y);
        }
        break;
      case kWheelUp:
        // Only the press counts, so a step that comes as a press and a release scrolls once.
        if (press) Dispatch(kWithoutClick, kWheel, 1, 0);
        break;
      case kWheelDown:
        if (press) Dispatch(kWithoutClick, kWheel, -1, 0);
        break;
      default: break;
    }
  }
  // Many moves in a batch give one call, at the point of the batch's last pointer event, which may
  // be a button's.
  if (moved) Dispatch(kWithoutClick, kHover, m_position.x, m_position.y);
}
