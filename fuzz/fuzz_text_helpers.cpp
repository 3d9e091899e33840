// Fuzzes the narrow-text helpers that edit caller buffers in place, and the
// path arithmetic of the path object.
//
// Input: the text, then optionally a NUL and parameters: one signed byte
// that sets the capacity to the text's length + 1 + that byte (less than the
// length leaves the buffer unterminated), one byte for FindLastChar, then
// pattern NUL replacement NUL name. A plain path is a complete input.
//
// Every helper runs on a heap buffer of exactly `capacity` bytes, so that
// any write (or read) past it is caught; the bytes behind the text are
// filled with a guard that must stay as it was.
//
// Checked: a text not terminated within its capacity is refused, nothing
// written. NormalizePath and CollapseSeparators never lengthen the text,
// whatever the capacity; NormalizePath leaves no '/' and no doubled '\', and
// treats both separators alike; CollapseSeparators leaves no doubled
// separator and equals a run-by-run reference. ReplaceAll equals a
// std::string reference, null and partial result included. FindLastChar
// equals a reference scan. FormatBounded("%s") keeps what fits, always
// terminated. GetParent is empty or a prefix of the path ending with its
// last separator in 1..n-2; Join is path + '\' + name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fs/File.h"
#include "fs/TextHelpers.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr char kGuard = '\xA5';

struct Input {
  std::string text;
  int capacity = 0;
  int ch = '\\';
  std::string pattern = "/";
  std::string replacement = "\\\\";
  std::string name = "x";
};

// The next NUL-terminated field of [p, end), or the rest when no NUL is left.
std::string Field(const std::uint8_t*& p, const std::uint8_t* end) {
  const std::uint8_t* nul = std::find(p, end, 0);
  std::string field(p, nul);
  p = nul == end ? end : nul + 1;
  return field;
}

Input Parse(const std::uint8_t* data, std::size_t size) {
  Input in;
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  in.text = Field(p, end);
  int delta = 0;
  if (p < end) delta = static_cast<std::int8_t>(*p++);
  in.capacity = std::max(0, static_cast<int>(in.text.size()) + 1 + delta);
  if (p < end) in.ch = *p++;
  if (p < end) {
    in.pattern = Field(p, end);
    in.replacement = Field(p, end);
    in.name = Field(p, end);
  }
  return in;
}

// A heap buffer of exactly `capacity` bytes: the text and its terminator as
// far as they fit, then guard bytes.
class Buffer {
 public:
  Buffer(const std::string& text, int capacity)
      : m_size(static_cast<std::size_t>(capacity)), m_bytes(new char[m_size]) {
    std::memset(m_bytes, kGuard, m_size);
    std::memcpy(m_bytes, text.c_str(), std::min(text.size() + 1, m_size));
  }
  ~Buffer() { delete[] m_bytes; }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  char* data() { return m_bytes; }
  int capacity() const { return static_cast<int>(m_size); }
  bool Terminated() const { return std::memchr(m_bytes, 0, m_size) != nullptr; }
  std::string Text() const { return std::string(m_bytes); }
  // Every byte from `from` on is still the guard.
  bool GuardFrom(std::size_t from) const {
    for (std::size_t i = from; i < m_size; ++i)
      if (m_bytes[i] != kGuard) return false;
    return true;
  }
  bool Equals(const Buffer& other) const {
    return m_size == other.m_size && std::memcmp(m_bytes, other.m_bytes, m_size) == 0;
  }

 private:
  std::size_t m_size;
  char* m_bytes;
};

bool HasDoubled(std::string_view s, char c) {
  const char pair[2] = {c, c};
  return s.find(std::string_view(pair, 2)) != std::string_view::npos;
}

// A helper given an unterminated text answers null and writes nothing.
template <typename Call>
void CheckRefusesUnterminated(const Input& in, Call call) {
  Buffer buffer(in.text, in.capacity);
  Buffer untouched(in.text, in.capacity);
  FUZZ_CHECK(call(buffer) == nullptr);
  FUZZ_CHECK(buffer.Equals(untouched));
}

void CheckNormalizePath(const Input& in) {
  Buffer buffer(in.text, in.capacity);
  FUZZ_CHECK(brask::NormalizePath(buffer.data(), buffer.capacity()) == buffer.data());
  const std::string out = buffer.Text();
  FUZZ_CHECK(out.size() <= in.text.size());
  FUZZ_CHECK(buffer.GuardFrom(in.text.size() + 1));
  FUZZ_CHECK(out.find('/') == std::string::npos);
  FUZZ_CHECK(!HasDoubled(out, '\\'));

  // The capacity plays no part, since nothing grows; nor does the kind of
  // separator, since all are made one kind first.
  Buffer tight(in.text, static_cast<int>(in.text.size()) + 1);
  brask::NormalizePath(tight.data(), tight.capacity());
  FUZZ_CHECK(tight.Text() == out);
  std::string slashes = in.text;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  Buffer other(slashes, static_cast<int>(slashes.size()) + 1);
  brask::NormalizePath(other.data(), other.capacity());
  FUZZ_CHECK(other.Text() == out);
}

void CheckCollapseSeparators(const Input& in) {
  Buffer buffer(in.text, in.capacity);
  FUZZ_CHECK(brask::CollapseSeparators(buffer.data(), buffer.capacity()) == buffer.data());
  const std::string out = buffer.Text();
  FUZZ_CHECK(buffer.GuardFrom(in.text.size() + 1));
  FUZZ_CHECK(!HasDoubled(out, '\\') && !HasDoubled(out, '/'));
  std::string expected;
  for (char c : in.text) {
    if ((c == '\\' || c == '/') && !expected.empty() && expected.back() == c) continue;
    expected += c;
  }
  FUZZ_CHECK(out == expected);
}

// ReplaceAll as plainly as it can be put; false when it stopped for room.
bool ReferenceReplaceAll(std::string& text, std::size_t capacity, const std::string& pattern,
                         const std::string& replacement) {
  if (pattern.empty()) return true;
  for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
    if (text.size() - pattern.size() + replacement.size() > capacity - 1) return false;
    text.replace(at, pattern.size(), replacement);
    at += replacement.size();
  }
  return true;
}

void CheckReplaceAll(const Input& in) {
  Buffer buffer(in.text, in.capacity);
  const char* result = brask::ReplaceAll(buffer.data(), buffer.capacity(), in.pattern.c_str(), in.replacement.c_str());
  std::string expected = in.text;
  const bool fits = ReferenceReplaceAll(expected, static_cast<std::size_t>(in.capacity), in.pattern, in.replacement);
  FUZZ_CHECK(result == (fits ? buffer.data() : nullptr));
  FUZZ_CHECK(buffer.Terminated());
  FUZZ_CHECK(buffer.Text() == expected);
  FUZZ_CHECK(buffer.GuardFrom(std::max(in.text.size(), expected.size()) + 1));
}

const char* ReferenceFindLastChar(const char* begin, int ch, int count) {
  for (int i = count - 1; i >= 0; --i)
    if (static_cast<unsigned char>(begin[i]) == static_cast<unsigned char>(ch)) return begin + i;
  return nullptr;
}

void CheckFindLastChar(const std::uint8_t* data, std::size_t size, int ch) {
  // Over the raw input, NULs included: the count alone bounds the scan.
  const char* begin = reinterpret_cast<const char*>(data);
  const int n = static_cast<int>(size);
  for (int count : {n, n / 2, n - 1, 1, 0, -1, -n}) {
    if (count > n) continue;
    FUZZ_CHECK(brask::FindLastChar(begin, ch, count) == ReferenceFindLastChar(begin, ch, count));
    // Only the low byte of ch counts, so a sign-extended char matches too.
    FUZZ_CHECK(brask::FindLastChar(begin, ch | 0x100, count) == ReferenceFindLastChar(begin, ch, count));
    FUZZ_CHECK(brask::FindLastChar(begin, ch - 256, count) == ReferenceFindLastChar(begin, ch, count));
  }
}

void CheckFormatBounded(const Input& in) {
  Buffer buffer(in.text, in.capacity);
  const unsigned size = static_cast<unsigned>(in.capacity);
  const int result = brask::FormatBounded(buffer.data(), size, "%s", in.text.c_str());
  if (size == 0) {
    FUZZ_CHECK(result == 0);
    return;
  }
  const std::size_t room = size - 1;
  FUZZ_CHECK(buffer.Terminated());
  FUZZ_CHECK(buffer.Text() == in.text.substr(0, room));
  FUZZ_CHECK(in.text.size() <= room ? result == static_cast<int>(in.text.size()) : result < 0);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CheckPathObject(const std::uint8_t* data, std::size_t size, const Input& in) {
  // Built from text with NULs in it, the path is the text before the first.
  const brask::CFile file(std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(file.GetPath() == in.text);
  FUZZ_CHECK(brask::CFile(in.text.c_str()).GetPath() == in.text);

  const std::string& path = file.GetPath();
  const std::string parent = file.GetParent().GetPath();
  const std::size_t n = path.size();
  // The last separator among positions 1..n-2 decides.
  std::size_t k = 0;
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (IsSeparator(path[i])) k = i;
  if (k == 0) {
    FUZZ_CHECK(parent.empty());
  } else {
    FUZZ_CHECK(parent == path.substr(0, k + 1));
  }
  FUZZ_CHECK(parent.empty() || IsSeparator(parent.back()));
  FUZZ_CHECK(file.GetPath() == in.text);

  FUZZ_CHECK(file.Join(in.name.c_str()).GetPath() == path + "\\" + in.name);
  FUZZ_CHECK(file.Join(nullptr).GetPath() == path + "\\");
  FUZZ_CHECK(file.Join(in.name.c_str()).GetStream() == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = Parse(data, size);
  const bool terminated = in.capacity > static_cast<int>(in.text.size());

  if (terminated) {
    CheckNormalizePath(in);
    CheckCollapseSeparators(in);
    CheckReplaceAll(in);
  } else {
    CheckRefusesUnterminated(in, [](Buffer& b) { return brask::NormalizePath(b.data(), b.capacity()); });
    CheckRefusesUnterminated(in, [](Buffer& b) { return brask::CollapseSeparators(b.data(), b.capacity()); });
    CheckRefusesUnterminated(in, [&](Buffer& b) {
      return brask::ReplaceAll(b.data(), b.capacity(), in.pattern.c_str(), in.replacement.c_str());
    });
  }
  CheckFormatBounded(in);
  CheckFindLastChar(data, size, in.ch);
  CheckPathObject(data, size, in);
  return 0;
}
