#pragma once

#include "controls/ControlList.h"

namespace tov {

// The control container that applications derive from (for example the file list).
template <class T>
class CControlArray : public CControlList<T> {};

}  // namespace tov
