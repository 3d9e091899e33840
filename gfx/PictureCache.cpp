#include "gfx/PictureCache.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "gfx/BmpReader.h"

namespace kbt {

namespace {

// A file opened for reading only when it is a regular file. Opening never
// waits: a FIFO or a device under a picture's name would otherwise hold the
// frame thread in the open (or the first read) until a writer came.
class RegularFile {
 public:
  explicit RegularFile(const std::string& name) {
#ifdef _WIN32
    m_handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle != INVALID_HANDLE_VALUE && GetFileType(m_handle) != FILE_TYPE_DISK) Close();
#else
    m_fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) Close();
#endif
  }
  ~RegularFile() { Close(); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool IsOpen() const {
#ifdef _WIN32
    return m_handle != INVALID_HANDLE_VALUE;
#else
    return m_fd >= 0;
#endif
  }

  // Up to `size` bytes into `into`: the count read, 0 at the end, -1 on an error.
  long long Read(std::uint8_t* into, std::size_t size) {
#ifdef _WIN32
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    return ReadFile(m_handle, into, asked, &got, nullptr) ? static_cast<long long>(got) : -1;
#else
    for (;;) {
      const ssize_t got = ::read(m_fd, into, std::min<std::size_t>(size, 1u << 30));
      if (got >= 0 || errno != EINTR) return got;
    }
#endif
  }

 private:
  void Close() {
#ifdef _WIN32
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
#else
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
#endif
  }

#ifdef _WIN32
  HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
  int m_fd = -1;
#endif
};

// The whole file, or false when it cannot be opened or read, is not a
// regular file, or is larger than `limit`. Reads in blocks rather than
// trusting a size asked for first, so a file that changes while it is read
// cannot mislead it.
bool ReadWholeFile(const std::string& name, std::size_t limit, std::vector<std::uint8_t>& bytes) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  RegularFile file(name);
  if (!file.IsOpen()) return false;
  bool ok = true;
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) {
        ok = false;
        break;
      }
      // One byte past the limit is enough to tell that the file is too big.
      bytes.resize(std::min(limit + 1, std::max<std::size_t>(64 * 1024, used * 2)));
    }
    const long long got = file.Read(bytes.data() + used, bytes.size() - used);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(ok ? used : 0);
  return ok;
}

}  // namespace

PictureCache& PictureCache::Shared() {
  static PictureCache cache;
  return cache;
}

std::shared_ptr<const Picture> PictureCache::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_pictures.find(name);
  if (found != m_pictures.end()) return found->second;

  ++m_reads;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const Picture> picture;
  if (ReadWholeFile(name, m_maxFileSize, bytes))
    picture = std::make_shared<const Picture>(DecodeBmp(bytes.data(), bytes.size()));
  else
    picture = std::make_shared<const Picture>();
  m_pictures.emplace(name, picture);
  return picture;
}

std::size_t PictureCache::ReadCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

}  // namespace kbt
