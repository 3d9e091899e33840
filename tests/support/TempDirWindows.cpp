// The Windows half of TempDir (tests/support/TempDir.h): a fresh folder under
// the system's temporary folder. The portable calls are in TempDir.cpp.
#include "tests/support/TempDir.h"

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tavrel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = base / ("tavrel-test-" + std::to_string(random() % 1000000000000ULL));
    if (fs::create_directory(path, error)) {
      m_path = path.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  if (m_path.empty()) return;
  // Read-only files and folders (a test's doing) cannot be removed as they are.
  std::error_code error;
  for (fs::recursive_directory_iterator it(m_path, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error))
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, error);
  fs::remove_all(m_path, error);
}

bool TempDir::MakeDir(const std::string& name) const {
  std::error_code error;
  return fs::create_directory(*this / name, error);
}

}  // namespace tavrel::test
