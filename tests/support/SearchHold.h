#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Cancel.h"

namespace tavrel::test {

// Holds the platform's directory search (Linux) at its second check for a
// cancel, a few thousand names into a big folder, until released: while the
// object lives, through g_tavrelCancelCheckHook. One at a time per process.
class SearchHold {
 public:
  SearchHold() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_checks = 0;
    s_go = false;
    g_tavrelCancelCheckHook = &Check;
  }
  // Lets the search go on.
  ~SearchHold() {
    Release();
    g_tavrelCancelCheckHook = nullptr;
  }
  SearchHold(const SearchHold&) = delete;
  SearchHold& operator=(const SearchHold&) = delete;

  // Whether a search is held now (waits for one, with a generous deadline).
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> guard(s_lock);
    return s_changed.wait_for(guard, std::chrono::seconds(30), [] { return s_checks >= 2; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_go = true;
    s_changed.notify_all();
  }

 private:
  static void Check() {
    std::unique_lock<std::mutex> guard(s_lock);
    if (++s_checks == 2) {
      s_changed.notify_all();
      s_changed.wait(guard, [] { return s_go; });
    }
  }

  static inline std::mutex s_lock;
  static inline std::condition_variable s_changed;
  static inline int s_checks = 0;
  static inline bool s_go = false;
};

}  // namespace tavrel::test
