#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A file system that answers slowly or not at all, for the program started
// while the object lives: the preloaded library of tests/support/SlowStat.c
// and its settings in the environment, which is put back as it was after.
namespace tavrel::test::explorer {

class ScopedSlowFileSystem {
 public:
  struct Settings {
    std::string slowStatNamed;        // stat of names that start with this waits ...
    long long slowStatUs = 0;         // ... this long
    std::string blockedReaddirNamed;  // readdir of folders named so never answers
    std::string slowStatWhile;        // instead of slowStatUs: while this file exists
  };

  explicit ScopedSlowFileSystem(const Settings& settings) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizer runtimes must not insist on being loaded first.
    Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    Set("LD_PRELOAD", TAVREL_SLOW_STAT_PATH);
    Set("TAVREL_SLOW_STAT_NAMED", settings.slowStatNamed);
    Set("TAVREL_SLOW_STAT_US", std::to_string(settings.slowStatUs));
    Set("TAVREL_BLOCKED_READDIR_NAMED", settings.blockedReaddirNamed);
    Set("TAVREL_SLOW_STAT_WHILE", settings.slowStatWhile);
  }
  ~ScopedSlowFileSystem() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  ScopedSlowFileSystem(const ScopedSlowFileSystem&) = delete;
  ScopedSlowFileSystem& operator=(const ScopedSlowFileSystem&) = delete;

 private:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace tavrel::test::explorer
