// TempDir's calls that both systems share; the folder itself is made and
// removed in TempDirPosix.cpp or TempDirWindows.cpp.
#include "tests/support/TempDir.h"

#include <cstdio>

namespace tavrel::test {

bool TempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  FILE* f = std::fopen((*this / name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace tavrel::test
