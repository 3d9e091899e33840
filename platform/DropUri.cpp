/*
 * Turns uri-list text from a drag source into local paths. ParseUriList cuts the data into lines
 * and hands each candidate to FileUriToLinuxPath, which checks scheme and host before it decodes
 * the path; a line it refuses is dropped without ending the list. No state is kept between calls,
 * and the caller passes in the host name.
 */
#include <strings.h>

#include "platform/DropInternal.h"

namespace tavrel::platform {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool FileUriToLinuxPath(std::string_view uri, const std::string& thisHost, std::string& path) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() || !EqualsNoCase(uri.substr(0, kScheme.size()), kScheme)) return false;
  std::string_view rest = uri.substr(kScheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    // With an empty thisHost, just an empty host and localhost are accepted.
    if (!host.empty() && !EqualsNoCase(host, "localhost") && !(!thisHost.empty() && EqualsNoCase(host, thisHost)))
      return false;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;

  std::string decoded;
  decoded.reserve(rest.size());
  // Decodes once, left to right: "%20" gives 2 * 16 + 0 = 32, a space, while "%2541" gives the
  // text "%41".
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
      continue;
    }
    // Both digits must lie inside the text, so "/a%4" is refused here.
    if (i + 2 >= rest.size()) return false;
    const int high = HexValue(rest[i + 1]);
    const int low = HexValue(rest[i + 2]);
    if (high < 0 || low < 0) return false;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return false;
    decoded += byte;
    i += 2;
  }
  // Set only on success; a refusal leaves the caller's path as it was.
  path = std::move(decoded);
  return true;
}

std::vector<std::string> ParseUriList(std::string_view data, const std::string& thisHost) {
  if (const std::size_t nul = data.find('\0'); nul != std::string_view::npos) data = data.substr(0, nul);
  std::vector<std::string> paths;
  while (!data.empty()) {
    const std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    // The CR goes first, since the blank trimming below does not strip it and would stop there.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string path;
    if (FileUriToLinuxPath(line, thisHost, path)) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace tavrel::platform
