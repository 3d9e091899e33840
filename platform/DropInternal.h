// Reading text/uri-list data of dropped files (RFC 2483, file URIs of RFC 8089).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform {

// The most uri-list data one drop may bring (1 MiB, some thousands of
// files); a longer list is refused whole, so that a drop cannot hold up the
// loop that reads it.
constexpr std::size_t kMaxDropBytes = std::size_t{1} << 20;

// The local path of a file URI: "file:///p", "file://localhost/p",
// "file://<thisHost>/p" or "file:/p", percent-decoded. False for any other
// scheme or host, a relative or empty path, a broken %-escape or an encoded NUL.
bool FileUriToLinuxPath(std::string_view uri, const std::string& thisHost, std::string& path);

// The local paths of a uri-list, in its order: lines end with CRLF or LF,
// lines starting with '#' are comments, lines that are not local file URIs
// are skipped; a NUL ends the data.
std::vector<std::string> ParseUriList(std::string_view data, const std::string& thisHost);

}  // namespace tavrel::platform
