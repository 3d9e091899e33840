/*
 * Opens a disk file for reading through a Win32 handle kept as an integer, hands out its bytes in
 * order, and closes it at the latest on destruction.
 */
#include "gfx/RegularFile.h"

#include <algorithm>

#include "platform/win32.h"

namespace kbt {

namespace {
HANDLE HandleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
}  // namespace

RegularFile::RegularFile(const std::string& name) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  // Stored before the type check, because Close works on m_handle.
  m_handle = reinterpret_cast<std::intptr_t>(handle);
  // Pipes, consoles and devices such as NUL are not read.
  if (GetFileType(handle) != FILE_TYPE_DISK) Close();
}

RegularFile::~RegularFile() { Close(); }

long long RegularFile::Read(std::uint8_t* into, std::size_t size) {
  if (!IsOpen()) return -1;
  DWORD got = 0;
  // ReadFile counts in 32 bits, so a 3 GiB request is cut to 1 GiB and the caller must read on.
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  return ReadFile(HandleOf(m_handle), into, asked, &got, nullptr) ? static_cast<long long>(got) : -1;
}

void RegularFile::Close() {
  if (IsOpen()) CloseHandle(HandleOf(m_handle));
  m_handle = -1;
}

std::string ProgramDataFolder() { return ""; }

}  // namespace kbt
