#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tavrel::test {

// Sets the environment variable `name` for the object's lifetime
// (std::nullopt unsets it) and puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value) {
      setenv(m_name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Sets TAVREL_DRIVES for the object's lifetime, as ScopedEnv.
class ScopedDrives : public ScopedEnv {
 public:
  explicit ScopedDrives(const std::optional<std::string>& value) : ScopedEnv("TAVREL_DRIVES", value) {}
};

}  // namespace tavrel::test
