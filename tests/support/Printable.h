#pragma once

#include <sstream>
#include <string>

namespace tavrel::test {

// Bytes a reader can tell apart in a failure message: printable ASCII as it
// is, anything else (and the backslash) as \x escapes.
inline std::string Printable(const std::string& bytes) {
  std::ostringstream out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '\\') {
      out << c;
    } else {
      out << "\\x" << std::hex << static_cast<int>(u) << std::dec;
    }
  }
  return out.str();
}

}  // namespace tavrel::test
