#include "filelist/PathElision.h"

#include <cstddef>
#include <vector>

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// Whether byte `b` starts a character (is not a UTF-8 continuation byte).
bool StartsCharacter(unsigned char b) { return (b & 0xC0) != 0x80; }

// "…" and the longest end of `name` that fits, down to "…" alone.
std::string NameEnd(std::string_view name, int width, const std::function<int(std::string_view)>& measure) {
  // The character starts of the name, from its first to its end.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (StartsCharacter(static_cast<unsigned char>(name[i]))) starts.push_back(i);
  starts.push_back(name.size());
  const auto candidate = [&](std::size_t k) { return std::string(kEllipsis).append(name.substr(starts[k])); };
  if (measure(candidate(0)) <= width) return candidate(0);
  // The first start from which the end fits: fits is known to, misses not.
  std::size_t misses = 0, fits = starts.size() - 1;
  while (misses + 1 < fits) {
    const std::size_t k = misses + (fits - misses) / 2;
    (measure(candidate(k)) <= width ? fits : misses) = k;
  }
  return candidate(fits);
}

}  // namespace

std::string ElidedPath(std::string_view path, int width, const std::function<int(std::string_view)>& measure) {
  if (measure(path) <= width) return {};
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('\\', start);
    parts.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string_view name = parts.back();
  if (parts.size() >= 3 && !name.empty()) {
    const std::size_t middle = parts.size() - 2;
    // The path with `drop` middle components replaced by "…".
    const auto candidate = [&](std::size_t drop) {
      const std::size_t head = (middle - drop + 1) / 2;
      const std::size_t tail = middle - drop - head;
      std::string text(parts[0]);
      for (std::size_t i = 1; i <= head; ++i) text.append("\\").append(parts[i]);
      text.append("\\").append(kEllipsis);
      for (std::size_t i = parts.size() - 1 - tail; i < parts.size(); ++i) text.append("\\").append(parts[i]);
      return text;
    };
    // Each drop keeps a subset of what the one before kept, so the widths
    // fall as it grows: the fewest components dropped for the path to fit.
    if (measure(candidate(middle)) <= width) {
      std::size_t misses = 0, fits = middle;
      while (misses + 1 < fits) {
        const std::size_t drop = misses + (fits - misses) / 2;
        (measure(candidate(drop)) <= width ? fits : misses) = drop;
      }
      return candidate(fits);
    }
  }
  return NameEnd(name, width, measure);
}
