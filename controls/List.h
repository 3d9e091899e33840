#pragma once

#include <list>

namespace tov {

// The framework's list: the standard doubly linked list, whose elements never move
// while they are stored.
template <class T>
using list = std::list<T>;

}  // namespace tov
