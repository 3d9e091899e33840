#pragma once

#include "controls/ControlBase.h"
#include "controls/VisualControlBase.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrel::test {

// What the probes saw, in order: "frame a", "regist a", "draw a", ...
using Log = std::vector<std::string>;

// A non-visual control that logs its hooks and can run a test's action in OnFrame.
class CProbe : public tov::CControlBase {
 public:
  explicit CProbe(std::string id = "", Log* log = nullptr, std::uint32_t kind = 0)
      : CControlBase(kind), id(std::move(id)), log(log) {}

  bool OnFrame() override {
    Note("frame");
    const std::function<void()> hook = onFrame;  // the hook may replace onFrame
    if (hook) hook();
    return frameAnswer;
  }
  void OnRegist() override {
    ++regists;
    Note("regist");
  }

  void Note(const char* what) {
    if (log) log->push_back(std::string(what) + " " + id);
  }

  std::string id;
  Log* log;
  bool frameAnswer = true;
  int regists = 0;
  std::function<void()> onFrame;
};

// A visual control that logs frames and draws, and shows its drag state.
class CVisualProbe : public tov::CVisualControlBase {
 public:
  explicit CVisualProbe(std::string id = "", Log* log = nullptr) : id(std::move(id)), log(log) {}

  bool OnFrame() override {
    Note("frame");
    const std::function<void()> hook = onFrame;  // the hook may replace onFrame
    if (hook) hook();
    return true;
  }
  void OnDraw() override { Note("draw"); }

  void Note(const char* what) {
    if (log) log->push_back(std::string(what) + " " + id);
  }
  tov::point DragAnchor() const { return GetDragAnchor(); }

  std::string id;
  Log* log;
  std::function<void()> onFrame;
};

}  // namespace tavrel::test
