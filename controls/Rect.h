#pragma once

#include <cstdint>

namespace tov {

// A rectangle with inclusive bounds: it contains (x, y) when
// left <= x <= right and top <= y <= bottom. Nothing normalises it: a rectangle
// whose right is left of its left simply contains no point.
struct rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend bool operator==(const rect&, const rect&) = default;
};

// Coordinate arithmetic wraps around in two's complement instead of overflowing,
// so that no sequence of moves, however long, is undefined behaviour.
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace tov
