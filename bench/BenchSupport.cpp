/*
 * Gives the benchmarks their clocks, their statistics, their output lines and the folders of empty
 * files they open. Results leave a benchmark process as tab-separated lines on standard output,
 * which the runner splits again. FixtureFolder belongs to one run and is removed by its
 * destructor, while DiskFolder leaves its folder in place and finds it again by a marker file.
 * EnterFixture ties the two together by naming both places in one environment variable; it changes
 * the environment and working directory of the whole process.
 */
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double TimeOnce(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const std::size_t mid = samples.size() / 2;
  // Afterwards nothing before mid is larger than the value at mid, so for an even count the lower
  // middle is the largest of the first half. For 4, 1, 3, 2 the upper is 3, the lower 2 and the
  // median 2.5.
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(mid), samples.end());
  const double upper = samples[mid];
  if (samples.size() % 2 == 1) return upper;
  const double lower = *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // The rank counts from 1: ten samples at p 0.95 give 9.5, rounded up to 10, so index 9. A p of 0
  // takes the smallest sample, and the min keeps a p above 1 on the last.
  const double rank = std::ceil(p * static_cast<double>(samples.size()));
  const std::size_t index = rank < 1 ? 0 : std::min(samples.size() - 1, static_cast<std::size_t>(rank) - 1);
  return samples[index];
}

double FewestFramesInASecond(const std::vector<double>& frames, double from, double to) {
  if (to - from < 1) {
    double count = 0;
    for (double at : frames) count += at > from && at <= to;
    return to > from ? count / (to - from) : 0;
  }
  // The count only changes where a window's start or end meets a frame, so
  // windows starting at `from` and just after each frame cover every case.
  std::vector<double> starts{from};
  for (double at : frames)
    if (at >= from && at + 1 <= to) starts.push_back(at);
  double fewest = static_cast<double>(frames.size());
  for (double start : starts) {
    double count = 0;
    // A frame at the start is left out and one at the end counts, which makes a window that starts
    // at a frame begin just after it. Frames at 0.2, 0.4 and 1.5 between 0 and 2 give counts of 2,
    // 1 and 0, so the answer is 0.
    for (double at : frames) count += at > start && at <= start + 1;
    fewest = std::min(fewest, count);
  }
  return fewest;
}

std::size_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void Emit(const Row& row) {
  // No field may hold a tab or a newline, since the runner accepts only lines of exactly six
  // fields. The flush sends the row at once, though output to a pipe is otherwise buffered.
  std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(), row.value.c_str(), row.floor.c_str(), row.target.c_str(),
              row.verdict.c_str());
  std::fflush(stdout);
}

void Note(const std::string& text) {
  std::printf("NOTE\t%s\n", text.c_str());
  std::fflush(stdout);
}

namespace {

// The format must take an int precision and then a double, in that order, as "%.*f" does.
std::string Format(const char* format, double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, format, digits, value);
  return text;
}

}  // namespace

std::string Ms(double seconds, int digits) { return Format("%.*f ms", seconds * 1e3, digits); }

std::string Us(double seconds, int digits) { return Format("%.*f us", seconds * 1e6, digits); }

std::string Ratio(double ratio) { return Format("%.*fx", ratio, ratio < 10 ? 2 : 1); }

std::string Verdict(bool met) { return met ? "met" : "MISSED"; }

std::string Thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 100000 gets one at index 3
    // and becomes 100,000.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

FixtureFolder::FixtureFolder(std::size_t files) {
  // tmpfs, so that the figures measure the program and not a disk.
  char pattern[] = "/dev/shm/tavrel-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  const std::string root = pattern;
  if (mkdir((root + "/big").c_str(), 0755) != 0 || mkdir((root + "/empty").c_str(), 0755) != 0) {
    rmdir((root + "/big").c_str());
    rmdir(root.c_str());
    return;
  }
  // Set only once both subfolders exist, and before the files are made, so the destructor also
  // clears a folder that was only partly filled.
  m_path = root;
  m_files = files;
  const int big = open((root + "/big").c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (big < 0) return;
  for (std::size_t i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%06zu.txt", i);
    const int fd = openat(big, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  close(big);
}

FixtureFolder::~FixtureFolder() {
  if (m_path.empty()) return;
  const std::string big = m_path + "/big";
  if (const int dir = open(big.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC); dir >= 0) {
    // Names as made above; nothing else is put there.
    for (std::size_t i = 0; i < m_files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file-%06zu.txt", i);
      unlinkat(dir, name, 0);
    }
    close(dir);
  }
  // rmdir takes only empty folders, so the files go first, then the two subfolders, then the root.
  rmdir(big.c_str());
  rmdir((m_path + "/empty").c_str());
  rmdir(m_path.c_str());
}

bool EnterFixture(const std::string& fixture) {
  if (setenv("TAVREL_DRIVES", ("C=/;D=" + fixture + ";E=" + DiskDataRoot()).c_str(), 1) != 0) return false;
  return chdir(PictureFolder()) == 0;
}

std::string DiskDataRoot() {
  const char* root = std::getenv("TAVREL_BENCH_DATA");
  return root != nullptr && *root != '\0' ? root : TAVREL_BENCH_DATA_DEFAULT;
}

std::string DiskFolder(const std::string& name, std::size_t files, int digits) {
  const std::string root = DiskDataRoot();
  const std::string folder = root + "/" + name;
  const std::string done = folder + ".done";
  // The marker alone decides: the file count and name width of an existing folder are not
  // compared, so new values for either need a new name or the marker removed.
  if (access(done.c_str(), F_OK) == 0) return folder;
  mkdir(root.c_str(), 0755);
  // A folder without its marker comes from a run that stopped early. It is filled again from the
  // start, and files already there are simply opened.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return "";
  const int dir = open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (dir < 0) return "";
  for (std::size_t i = 0; i < files; ++i) {
    char file[32];
    // The width comes from digits: 5 digits and index 42 give f00042.
    std::snprintf(file, sizeof file, "f%0*zu", digits, i);
    const int fd = openat(dir, file, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      close(dir);
      return "";
    }
    close(fd);
  }
  close(dir);
  // Made last, so that it exists only after every file was created.
  const int mark = open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (mark < 0) return "";
  close(mark);
  return folder;
}

const char* PictureFolder() { return TAVREL_BENCH_PICTURES; }

const char* ExplorerProgram() { return TAVREL_BENCH_EXPLORER; }

}  // namespace bench
