#include "gfx/PictureCache.h"

#include <algorithm>
#include <utility>
#include <cstdint>
#include <vector>

#include "gfx/BmpReader.h"
#include "gfx/RegularFile.h"

namespace kbt {

namespace {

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

bool IsRelative(const std::string& name) {
  const bool drive = name.size() >= 2 && name[1] == ':';
  return !name.empty() && name[0] != '/' && name[0] != '\\' && !drive;
}

}  // namespace

PictureCache& PictureCache::Shared() {
  static PictureCache cache(kMaxFileSize, true);
  return cache;
}

std::shared_ptr<const Picture> PictureCache::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_pictures.find(name);
  if (found != m_pictures.end()) return found->second;

  ++m_reads;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const Picture> picture;
  // A relative name not found in the working directory may be one of the
  // program's installed pictures, when it runs from somewhere else.
  bool read = ReadWholeFile(name, m_maxFileSize, bytes);
  if (!read && IsRelative(name)) {
    const std::string folder = ProgramDataFolder();
    read = !folder.empty() && ReadWholeFile(folder + name, m_maxFileSize, bytes);
  }
  Picture decoded = read ? DecodeBmp(bytes.data(), bytes.size()) : Picture{};
  decoded.lasting = m_lasting;
  picture = std::make_shared<const Picture>(std::move(decoded));
  m_pictures.emplace(name, picture);
  return picture;
}

std::size_t PictureCache::ReadCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

}  // namespace kbt
