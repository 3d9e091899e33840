#pragma once

// Screens and controls that the library's tests build their trees with.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/OffscreenPresenter.h"
#include "screen/PellamMouseInput.h"
#include "screen/PellamScreen2.h"

namespace tavrel::test {

// A screen whose hooks run what the test puts in.
class CProbeScreen : public CPellamScreen2 {
 public:
  void OnCreateWindow(WindowSpec& spec) override {
    if (onCreateWindow) onCreateWindow(spec);
  }
  void OnCreatedWindow() override {
    createdWindows.fetch_add(1);
    CPellamScreen2::OnCreatedWindow();
  }
  void OnClosedWindow() override {
    CPellamScreen2::OnClosedWindow();
    closedWindows.fetch_add(1);
  }
  bool OnInit() override {
    frameThread = std::this_thread::get_id();
    inits.fetch_add(1);
    const bool answer = onInit ? onInit() : true;
    initDone.store(true);
    return answer;
  }
  bool OnScreenFrame() override {
    if (onFrame) onFrame();
    frames.fetch_add(1);
    // A test's frame hook counts on the frames coming whether or not they
    // change anything, unless the test says otherwise.
    if (onFrame && !restful.load()) KeepTicking();
    return true;
  }

  std::function<void(WindowSpec&)> onCreateWindow;
  std::function<bool()> onInit;   // frame thread
  std::function<void()> onFrame;  // frame thread
  // The loop may rest while onFrame is set.
  std::atomic<bool> restful{false};
  std::thread::id frameThread;
  std::atomic<int> createdWindows{0};
  std::atomic<int> closedWindows{0};
  std::atomic<int> inits{0};
  std::atomic<bool> initDone{false};
  std::atomic<int> frames{0};
};

// A screen whose mouse input logs its four handlers' calls and the thread each
// ran on: "click x y at px py" (px, py the input's position during the call),
// "back x y", "wheel delta", "hover x y".
class CPointerScreen : public CProbeScreen {
 public:
  CPointerScreen() {
    onInit = [this] {
      RegistControl(&mouse);
      mouse.RegistHandler(this, pellam_pointer::kClicks, pellam_pointer::kLeftClick, &CPointerScreen::OnClick);
      mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kHover, &CPointerScreen::OnHover);
      mouse.RegistHandler(this, pellam_pointer::kWithoutClick, pellam_pointer::kWheel, &CPointerScreen::OnWheel);
      mouse.RegistHandler(this, pellam_pointer::kClicks, pellam_pointer::kBackClick, &CPointerScreen::OnBack);
      return true;
    };
  }
  bool OnClick(int x, int y) {
    const tov::point at = mouse.GetPosition();
    Note("click " + std::to_string(x) + " " + std::to_string(y) + " at " + std::to_string(at.x) + " " +
         std::to_string(at.y));
    if (onClick) onClick();
    return true;
  }
  bool OnHover(int, int) {
    const tov::point at = mouse.GetPosition();
    Note("hover " + std::to_string(at.x) + " " + std::to_string(at.y));
    return true;
  }
  bool OnWheel(int delta, int) {
    Note("wheel " + std::to_string(delta));
    if (onWheel) onWheel();
    return true;
  }
  bool OnBack(int x, int y) {
    Note("back " + std::to_string(x) + " " + std::to_string(y));
    return true;
  }

  // Whether the log holds `call`; any thread.
  bool Saw(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }

  // Off-screen only: queues `events` as made now on the presenter's clock,
  // runs a frame and returns the calls it made.
  std::vector<std::string> Frame(const std::vector<kbt::PointerEvent>& events) {
    for (const kbt::PointerEvent& e : events) m_graphicsManager.QueuePointerEvent(e);
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.clear();
    }
    RunFrame();
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  kbt::OffscreenPresenter& Presenter() { return *m_graphicsManager.GetOffscreenPresenter(); }

  CPellamMouseInput mouse;
  std::function<void()> onClick;  // frame thread, after the call is logged
  std::function<void()> onWheel;  // frame thread, after the call is logged
  std::mutex mutex;
  std::vector<std::string> calls;        // guarded by mutex
  std::vector<std::thread::id> threads;  // guarded by mutex

 private:
  void Note(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
  }
};

}  // namespace tavrel::test
