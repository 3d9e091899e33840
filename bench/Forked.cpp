/*
 * Runs a measurement in forked children, one at a time, and carries each child's doubles back over
 * a pipe as raw bytes. The child writes and exits; the parent reads to end of file, then reaps it
 * and uses the exit status to decide whether the figures count.
 */
#include "bench/Forked.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// Everything the child wrote, until it closes its end.
std::vector<double> ReadAll(int fd) {
  std::vector<char> bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // Integer division drops a trailing partial double: 20 bytes give 2 figures.
  std::vector<double> figures(bytes.size() / sizeof(double));
  for (std::size_t i = 0; i < figures.size(); ++i)
    std::memcpy(&figures[i], bytes.data() + i * sizeof(double), sizeof(double));
  return figures;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // A pipe may take only part of the data, so the loop resumes after the bytes already accepted.
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

std::vector<std::vector<double>> Forked(int repetitions, const std::function<std::vector<double>()>& measure) {
  std::vector<std::vector<double>> results;
  std::fflush(nullptr);  // nothing buffered may be written twice
  for (int i = 0; i < repetitions; ++i) {
    int fds[2];
    if (pipe(fds) != 0) break;
    const pid_t child = fork();
    if (child < 0) {
      close(fds[0]);
      close(fds[1]);
      break;
    }
    if (child == 0) {
      close(fds[0]);
      const std::vector<double> figures = measure();
      const bool ok = WriteAll(fds[1], figures.data(), figures.size() * sizeof(double));
      // _exit does not flush stdio, so output that `measure` left buffered would be lost without
      // this.
      std::fflush(nullptr);
      _exit(ok ? 0 : 1);  // no destructors: the parent owns what they would undo
    }
    // While the parent holds a write end open, ReadAll would never see end of file.
    close(fds[1]);
    // Read before waitpid: a child with more figures than the pipe holds blocks in write until
    // they are drained.
    std::vector<double> figures = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The first accepted run sets the count, so callers can index every row alike.
    if (ok && !figures.empty() && (results.empty() || results.front().size() == figures.size()))
      results.push_back(std::move(figures));
  }
  return results;
}

}  // namespace bench
