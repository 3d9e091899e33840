#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Nanoseconds of CLOCK_MONOTONIC, the clock the library's trace lines carry.
std::int64_t MonotonicNs();

// Seconds that `work` takes, measured once.
double TimeOnce(const std::function<void()>& work);

// The median of `samples` (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> samples);
// The value below which a share `p` (0..1) of `samples` lie, nearest rank; 0 for none.
double Percentile(std::vector<double> samples, double p);

// The fewest of `frames` (times in seconds, ascending) that fall in any one
// second of [from, to]: the frames a person sees in the worst second. For a
// span shorter than a second, the frames in it scaled to a second.
double FewestFramesInASecond(const std::vector<double>& frames, double from, double to);

// Resident memory of this process in bytes (/proc/self/statm); 0 when unreadable.
std::size_t ResidentBytes();

// Figures as the runner prints them, one table row each: what was measured,
// the figure, its floor (or what it is compared with), and the target with
// whether it was met. Written to standard output as a tab-separated line that
// the runner (RunAll) collects from every benchmark process.
struct Row {
  std::string figure;
  std::string value;
  std::string floor;
  std::string target;
  // "met", "MISSED", or "" for a figure without a target.
  std::string verdict;
};
void Emit(const Row& row);
// A line of explanation under the table.
void Note(const std::string& text);

// Formatting helpers for the rows.
std::string Ms(double seconds, int digits = 2);
std::string Us(double seconds, int digits = 2);
std::string Ratio(double ratio);
std::string Verdict(bool met);
std::string Thousands(std::size_t n);

// A folder in tmpfs for one run: `files` empty files in big/, and an empty
// folder empty/. Made by the runner; benchmark processes find it by path.
class FixtureFolder {
 public:
  static constexpr std::size_t kFiles = 100000;

  // Creates the folder; path() is empty when that failed.
  explicit FixtureFolder(std::size_t files = kFiles);
  // Removes everything it created.
  ~FixtureFolder();
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;

  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::size_t m_files = 0;
};

// Makes drive D: the fixture folder, E: the disk folders' root (DiskFolder)
// and C: the root, and the picture folder the working directory, as the
// explorer's entries need. False when either fails.
bool EnterFixture(const std::string& fixture);

// The root of the folders that stay on the disk between runs: the
// environment's TAVREL_BENCH_DATA, or bench-data/ in the build folder.
std::string DiskDataRoot();
// The folder <root>/<name> of `files` empty files f<digits>, made on the
// first run (and marked done by <root>/<name>.done); its path, or "" when it
// cannot be made. On the disk, not tmpfs: opening it measures what a user's
// folder costs, with the disk's cache warm.
std::string DiskFolder(const std::string& name, std::size_t files, int digits);

// The folder with the explorer's two pictures, made the working directory
// of the benchmarks (the entries read them by relative name).
const char* PictureFolder();
// The explorer program built beside the benchmarks.
const char* ExplorerProgram();

}  // namespace bench
