#pragma once

#include <map>

#include "platform/win32.h"

// An ordered map from window handle to a value (for CQuorWindow*: the object
// that serves the window; the objects are not owned). Not locked: the
// program's one map is used only on the thread that runs the window.
template <typename T>
class CQuorHwndMap {
 public:
  CQuorHwndMap() = default;
  virtual ~CQuorHwndMap() = default;
  CQuorHwndMap(const CQuorHwndMap&) = delete;
  CQuorHwndMap& operator=(const CQuorHwndMap&) = delete;

  // The value entered for `hwnd`, or a value-initialised T (null) when there is none.
  T Find(HWND hwnd) const {
    const auto it = m_map.find(hwnd);
    return it == m_map.end() ? T() : it->second;
  }

  // The slot for `hwnd`, made (value-initialised) when missing.
  T& operator[](HWND hwnd) { return m_map[hwnd]; }

  std::size_t Size() const { return m_map.size(); }

 private:
  std::map<HWND, T> m_map;
};
