#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kbt {

// A file opened for reading only when it is a regular file. Opening never
// waits: a FIFO or a device under a picture's name would otherwise hold the
// calling thread in the open (or the first read) until a writer came.
// Defined by the platform backend (gfx/x11/, gfx/win32/). Any thread; one
// object from one thread at a time.
class RegularFile {
 public:
  // Opens `name` (a name the system's file calls take as it is); IsOpen()
  // is false when it cannot be opened or is not a regular file.
  explicit RegularFile(const std::string& name);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool IsOpen() const { return m_handle != -1; }
  // Up to `size` bytes into `into`: the count read, 0 at the end, -1 on an
  // error or when the file is not open.
  long long Read(std::uint8_t* into, std::size_t size);

 private:
  void Close();

  // The descriptor (on Windows the HANDLE's value); -1 when not open.
  std::intptr_t m_handle = -1;
};

// Where the running program's data is installed: the folder
// ../share/<the executable's file name>/ beside the folder that holds the
// executable (so /usr/local/share/tavrel-explorer/ for
// /usr/local/bin/tavrel-explorer), with a trailing separator; empty when the
// backend cannot tell. On Windows it is empty: the program's files travel
// beside it. Any thread.
std::string ProgramDataFolder();

}  // namespace kbt
