#pragma once

// Screens and controls that the library's tests build their trees with.

#include <atomic>
#include <functional>
#include <thread>

#include "gfx/PellamScreen2.h"

namespace kbt::test {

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
    return true;
  }

  std::function<void(WindowSpec&)> onCreateWindow;
  std::function<bool()> onInit;  // frame thread
  std::function<void()> onFrame;  // frame thread
  std::thread::id frameThread;
  std::atomic<int> createdWindows{0};
  std::atomic<int> closedWindows{0};
  std::atomic<int> inits{0};
  std::atomic<bool> initDone{false};
  std::atomic<int> frames{0};
};

}  // namespace kbt::test
