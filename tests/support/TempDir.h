#pragma once

#include <string>

namespace tavrel::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes, whatever the names or permissions inside.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name.
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  // Creates a file with the given bytes (relative to the folder); true on success.
  bool WriteFile(const std::string& name, const std::string& bytes = "") const;
  bool MakeDir(const std::string& name) const;

 private:
  std::string m_path;
};

}  // namespace tavrel::test
