#pragma once

#include <cstdint>

namespace tov {

// A point in integer pixels.
struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const point&, const point&) = default;
};

// A position in float pixels, as GetPos reports it.
struct fpoint {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const fpoint&, const fpoint&) = default;
};

}  // namespace tov
