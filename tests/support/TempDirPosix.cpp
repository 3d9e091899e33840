// The POSIX half of TempDir (tests/support/TempDir.h); the portable calls are
// in TempDir.cpp.
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrel-test-XXXXXX";
  if (mkdtemp(pattern.data())) m_path = pattern;
}

namespace {
int MakeWritable(const char* path, const struct stat* st, int type, FTW*) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | S_IRWXU);
  return 0;
}
int RemoveOne(const char* path, const struct stat*, int, FTW*) {
  std::remove(path);
  return 0;
}
}  // namespace

TempDir::~TempDir() {
  if (m_path.empty()) return;
  // First open every folder up (a test may have taken rights away), then
  // remove depth first without following links.
  nftw(m_path.c_str(), MakeWritable, 16, FTW_PHYS);
  nftw(m_path.c_str(), RemoveOne, 16, FTW_PHYS | FTW_DEPTH);
}

bool TempDir::MakeDir(const std::string& name) const { return mkdir((*this / name).c_str(), 0755) == 0; }

}  // namespace tavrel::test
