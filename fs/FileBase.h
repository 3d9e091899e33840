#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace brask {

// The holder of a path text: narrow, in the system code page, never with an
// embedded NUL. Declares the whole operation set of a path object; CFile
// carries it out. The order of the virtual operations is fixed.
class CFileBase {
 public:
  virtual ~CFileBase();

  // True when the path names a directory, and also when its attributes
  // cannot be read (a missing path counts as a directory).
  virtual bool IsDirectory() const = 0;
  virtual bool Exists() const = 0;
  virtual bool IsReadable() const = 0;
  virtual bool IsWritable() const = 0;
  // Reserved operations: not supported, they answer false or 0 and touch
  // neither the file system nor the object.
  virtual bool Reserved1() const = 0;
  virtual bool Reserved2(std::int32_t) const = 0;
  // Creates the directory Join(name), one level only; false when it exists
  // already, its parent is missing or access is denied.
  virtual bool MakeDirectory(const char* name) const = 0;
  // The size in bytes, or -1 when it cannot be read (also for 2 GiB and more).
  virtual std::int32_t GetSize() const = 0;
  virtual bool Reserved3(std::int32_t) const = 0;
  virtual bool Reserved4() const = 0;
  virtual bool Reserved5(std::int32_t) const = 0;
  virtual bool Reserved6(std::int32_t) const = 0;
  virtual bool Reserved7(std::int32_t, std::int32_t) const = 0;
  virtual bool Reserved8(std::int32_t, std::int32_t) const = 0;
  virtual std::int32_t Reserved9(std::int32_t, std::int32_t) const = 0;
  virtual std::int32_t Reserved10() const = 0;
  // Opens a stream on the path with an fopen mode and keeps it (the object
  // owns it); returns it, or null on failure.
  virtual FILE* Open(const char* mode) = 0;
  // Closes the kept stream: fclose's result, or 0 when none was open.
  virtual std::int32_t Close() = 0;

  const std::string& GetPath() const { return m_path; }

 protected:
  // The path is the text up to its first NUL; null gives the empty path.
  CFileBase(const char* path);
  CFileBase(const std::string& path);
  CFileBase(const CFileBase& other) = default;
  CFileBase(CFileBase&& other) noexcept = default;
  CFileBase& operator=(const CFileBase& other) = default;
  CFileBase& operator=(CFileBase&& other) noexcept = default;

  std::string m_path;
};

}  // namespace brask
