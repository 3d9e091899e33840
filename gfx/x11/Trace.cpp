#include "gfx/Trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kbt {

namespace {

// The descriptor named by KBT_TRACE_FD, or -1 when it is unset or not a
// plain non-negative number.
int TraceFd() {
  static const int fd = [] {
    const char* text = std::getenv("KBT_TRACE_FD");
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 1 << 20) return -1;
    return static_cast<int>(value);
  }();
  return fd;
}

}  // namespace

void TraceEvent(const char* event) {
  const int fd = TraceFd();
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[128];
  const int length = std::snprintf(line, sizeof line, "kbt %s %lld\n", event,
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) return;
  // One write, so that lines from several threads never interleave.
  while (write(fd, line, static_cast<std::size_t>(length)) < 0 && errno == EINTR) {
  }
}

}  // namespace kbt
