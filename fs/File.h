#pragma once

#include "fs/FileBase.h"

namespace brask {

// A path object: the path text plus, optionally, one stream opened on it,
// which the object owns and closes. Every operation hands the path to one
// platform call and reports failure only through its result.
//
// Copies (by construction or assignment, moves alike) take the path text
// only: a new object starts without a stream, an assigned one keeps its own.
// A stream is therefore never shared, and never changes owner.
//
// Used by one thread at a time.
class CFile : public CFileBase {
 public:
  CFile();
  // The path is the text up to its first NUL; null gives the empty path.
  CFile(const char* path);
  CFile(const std::string& path);
  CFile(const CFile& other);
  CFile(CFile&& other) noexcept;
  CFile& operator=(const CFile& other);
  CFile& operator=(CFile&& other) noexcept;
  // Closes the stream if one is open.
  ~CFile() override;

  // True for a drive root ("X:\" or "X:/") and for a path whose
  // attributes have the directory bit; false when they cannot be read.
  bool IsDirectory() const override;
  bool Exists() const override;
  bool IsReadable() const override;
  bool IsWritable() const override;
  bool Reserved1() const override;
  bool Reserved2(std::int32_t) const override;
  bool MakeDirectory(const char* name) const override;
  std::int32_t GetSize() const override;
  bool Reserved3(std::int32_t) const override;
  bool Reserved4() const override;
  bool Reserved5(std::int32_t) const override;
  bool Reserved6(std::int32_t) const override;
  bool Reserved7(std::int32_t, std::int32_t) const override;
  bool Reserved8(std::int32_t, std::int32_t) const override;
  std::int32_t Reserved9(std::int32_t, std::int32_t) const override;
  std::int32_t Reserved10() const override;
  // A stream already open is closed first, so that none is leaked.
  FILE* Open(const char* mode) override;
  std::int32_t Close() override;

  // The path up to and including its last separator, a separator at the very
  // end and one at the very start not counted; empty when there is none
  // ("C:\a\b" gives "C:\a\", "C:\" gives ""). Separators stay as they are.
  CFile GetParent() const;
  // The path, one backslash, then name, with nothing normalised ("C:\" and
  // "x" give "C:\\x"); a null name counts as empty.
  CFile Join(const char* name) const;

  // The open stream, or null; still owned by this object.
  FILE* GetStream() const { return m_fp; }

 private:
  FILE* m_fp = nullptr;
};

}  // namespace brask
