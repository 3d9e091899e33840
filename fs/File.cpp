/*
 * Carries out a path object's operations by handing the stored text to Windows and C runtime
 * calls, which look at the file system afresh each time. After construction only Open and Close
 * change the stream pointer, and the destructor closes whatever it still holds; the queries work
 * from the path alone. GetParent and Join compute new objects from the text without asking whether
 * anything exists there.
 */
#include "fs/File.h"

#include "platform/win32.h"

namespace brask {

CFile::CFile() : CFileBase("") {}
CFile::CFile(const char* path) : CFileBase(path) {}
CFile::CFile(const std::string& path) : CFileBase(path) {}
CFile::CFile(const CFile& other) : CFileBase(other) {}
CFile::CFile(CFile&& other) noexcept : CFileBase(std::move(other)) {}

CFile& CFile::operator=(const CFile& other) {
  CFileBase::operator=(other);
  return *this;
}

// Moving a string onto itself may lose its text, hence the check. m_fp is left alone, so a stream
// already open still belongs to the earlier path.
CFile& CFile::operator=(CFile&& other) noexcept {
  if (this != &other) CFileBase::operator=(std::move(other));
  return *this;
}

CFile::~CFile() {
  if (m_fp) std::fclose(m_fp);
}

bool CFile::IsDirectory() const {
  // A drive root is a folder whether or not its drive is ready, so that it
  // opens as one and says why it cannot be listed.
  const std::string& p = m_path;
  if (p.size() == 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
      (p[2] == '\\' || p[2] == '/')) {
    return true;
  }
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included:
  // it must not count.
  const DWORD attributes = GetFileAttributesA(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CFile::Exists() const { return _access(m_path.c_str(), 0) == 0; }
bool CFile::IsReadable() const { return _access(m_path.c_str(), 4) == 0; }
// Mode 2 looks at the read-only attribute, not at access rights, so opening for writing can still
// fail.
bool CFile::IsWritable() const { return _access(m_path.c_str(), 2) == 0; }

bool CFile::MakeDirectory(const char* name) const { return _mkdir(Join(name).m_path.c_str()) == 0; }

std::int32_t CFile::GetSize() const {
  struct _stat32 status;
  return _stat32(m_path.c_str(), &status) == 0 ? status.st_size : -1;
}

bool CFile::Reserved1() const { return false; }
bool CFile::Reserved2(std::int32_t) const { return false; }
bool CFile::Reserved3(std::int32_t) const { return false; }
bool CFile::Reserved4() const { return false; }
bool CFile::Reserved5(std::int32_t) const { return false; }
bool CFile::Reserved6(std::int32_t) const { return false; }
bool CFile::Reserved7(std::int32_t, std::int32_t) const { return false; }
bool CFile::Reserved8(std::int32_t, std::int32_t) const { return false; }
std::int32_t CFile::Reserved9(std::int32_t, std::int32_t) const { return 0; }
std::int32_t CFile::Reserved10() const { return 0; }

FILE* CFile::Open(const char* mode) {
  Close();
  if (fopen_s(&m_fp, m_path.c_str(), mode) != 0) m_fp = nullptr;
  return m_fp;
}

std::int32_t CFile::Close() {
  if (!m_fp) return 0;
  const int result = std::fclose(m_fp);
  // Cleared even when fclose reports an error: the stream is gone either way, and the destructor
  // would otherwise close it again.
  m_fp = nullptr;
  return result;
}

CFile CFile::GetParent() const {
  // For "C:\a\" n is 5: k starts at 3 ('a'), stops at 2 and gives "C:\". With n below 2, k starts
  // at 0 and the loop is skipped.
  const std::size_t n = m_path.size();
  // Positions n-2 down to 1: the last and the first character never count.
  for (std::size_t k = n >= 2 ? n - 2 : 0; k >= 1; --k) {
    if (m_path[k] == '/' || m_path[k] == '\\') return CFile(m_path.substr(0, k + 1));
  }
  return CFile();
}

CFile CFile::Join(const char* name) const {
  std::string joined;
  joined.reserve(m_path.size() + 1 + (name ? std::char_traits<char>::length(name) : 0));
  joined += m_path;
  joined += '\\';
  if (name) joined += name;
  return CFile(joined);
}

}  // namespace brask
