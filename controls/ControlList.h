#pragma once

#include "controls/ControlArrayT.h"
#include "controls/List.h"

namespace tov {

// A control container over tov::list.
template <class T>
class CControlList : public CControlArrayT<T, tov::list<T>, int> {
 public:
  CControlList() = default;
  ~CControlList() override = default;
};

}  // namespace tov
