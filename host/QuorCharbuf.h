#pragma once

#include "host/QuorDynamicArray.h"

// A zero-filled char buffer of a fixed length, released by its destructor.
class CQuorCharbuf : public CQuorDynamicArray<char> {
 public:
  explicit CQuorCharbuf(std::size_t length) : CQuorDynamicArray<char>(length) {}
};
