#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "gfx/Picture.h"

namespace kbt {

// Decoded BMP pictures by file name, so that a list of 100,000 entries with
// the same icon reads and decodes the file once. A name is looked up exactly
// as given (relative names are relative to the working directory at the
// first Get); a relative name that cannot be read there is read from the
// program's installed data folder (ProgramDataFolder) instead. A picture is
// never reloaded: a missing, unreadable, oversized or malformed file is
// remembered as an empty picture too.
//
// Meant for the frame thread; a mutex makes it safe from any thread anyway.
class PictureCache {
 public:
  // Files larger than this are not read by the shared cache; they give an
  // empty picture.
  static constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

  explicit PictureCache(std::size_t maxFileSize = kMaxFileSize) : m_maxFileSize(maxFileSize) {}

  // The cache every control of the process shares.
  static PictureCache& Shared();

  // The picture of the file `name`, never null: reads and decodes the file
  // on the first call for that name, and returns the same picture on later
  // calls without touching the disk. Failure gives an empty picture.
  std::shared_ptr<const Picture> Get(const std::string& name);

  // How many times Get has gone to the disk.
  std::size_t ReadCount() const;

 private:
  // The shared cache's: its pictures are marked lasting (Picture::lasting).
  PictureCache(std::size_t maxFileSize, bool lasting) : m_maxFileSize(maxFileSize), m_lasting(lasting) {}

  const std::size_t m_maxFileSize;
  const bool m_lasting = false;
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, std::shared_ptr<const Picture>> m_pictures;  // guarded by m_mutex
  std::size_t m_reads = 0;                                                     // guarded by m_mutex
};

}  // namespace kbt
