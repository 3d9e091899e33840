/*
 * Opens files for reading, keeping only regular ones, and derives the program's data folder from
 * the running executable's path.
 */
#include "gfx/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace kbt {

RegularFile::RegularFile(const std::string& name) {
  // O_NONBLOCK: opening a FIFO or a device does not wait for the other side.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // Stored before the type check, so that Close can release a rejected descriptor.
  m_handle = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Close();
}

RegularFile::~RegularFile() { Close(); }

long long RegularFile::Read(std::uint8_t* into, std::size_t size) {
  if (!IsOpen()) return -1;
  for (;;) {
    // At most 1 GiB per call, so a larger request comes back short.
    const ssize_t got = ::read(static_cast<int>(m_handle), into, std::min<std::size_t>(size, 1u << 30));
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::string ProgramDataFolder() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink truncates silently, so a full buffer counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
  const std::string executable(path, static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return "";
  // /opt/bin/app gives /opt/bin/../share/app/.
  return executable.substr(0, slash) + "/../share/" + executable.substr(slash + 1) + "/";
}

void RegularFile::Close() {
  if (IsOpen()) ::close(static_cast<int>(m_handle));
  // Keeps the destructor from closing the same descriptor again after the constructor rejected it.
  m_handle = -1;
}

}  // namespace kbt
