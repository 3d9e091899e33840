#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tavrel::test {

// Sets TAVREL_DRIVES for the object's lifetime (std::nullopt unsets it) and
// puts back what was there before.
class ScopedDrives {
 public:
  explicit ScopedDrives(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("TAVREL_DRIVES")) m_old = old;
    if (value) {
      setenv("TAVREL_DRIVES", value->c_str(), 1);
    } else {
      unsetenv("TAVREL_DRIVES");
    }
  }
  ~ScopedDrives() {
    if (m_old) {
      setenv("TAVREL_DRIVES", m_old->c_str(), 1);
    } else {
      unsetenv("TAVREL_DRIVES");
    }
  }
  ScopedDrives(const ScopedDrives&) = delete;
  ScopedDrives& operator=(const ScopedDrives&) = delete;

 private:
  std::optional<std::string> m_old;
};

}  // namespace tavrel::test
