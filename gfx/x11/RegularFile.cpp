#include "gfx/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kbt {

RegularFile::RegularFile(const std::string& name) {
  // O_NONBLOCK: opening a FIFO or a device does not wait for the other side.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  m_handle = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Close();
}

RegularFile::~RegularFile() { Close(); }

long long RegularFile::Read(std::uint8_t* into, std::size_t size) {
  if (!IsOpen()) return -1;
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(m_handle), into, std::min<std::size_t>(size, 1u << 30));
    if (got >= 0 || errno != EINTR) return got;
  }
}

void RegularFile::Close() {
  if (IsOpen()) ::close(static_cast<int>(m_handle));
  m_handle = -1;
}

}  // namespace kbt
