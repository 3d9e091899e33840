// open: the folder views of 10,000, 100,000 and 1,000,000 files on the disk
// built as the program builds them (ShowFolder, then frames at 60 Hz until the
// last entry is in), against readdir plus one stat per entry in the same process;
// the first screenful, the frames while the view builds, leaving the view,
// and the close of a screen in the middle of a build. memory: resident memory
// added per entry at 100,000 entries with 15-character paths. pictures: opens
// of the two picture files, counted by the kernel (inotify) and by the
// library.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MyFrame.h"
#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"
#include "bench/Forked.h"
#include "fs/Listing.h"
#include "gfx/PictureCache.h"

namespace bench {

namespace {

// The floor: what any program must do to show a folder's entries with their
// kinds, one directory search and one attribute query per entry. Returns a
// sum of what it found, so that nothing is optimised away.
std::size_t ReaddirAndStat(const std::string& folder, bool withStat) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::string path = folder + "/";
  const std::size_t base = path.size();
  std::size_t found = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (!withStat) {
      found += entry->d_type == DT_DIR ? 2 : 1;
      continue;
    }
    path.resize(base);
    path += name;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) found += S_ISDIR(status.st_mode) ? 2 : 1;
  }
  closedir(dir);
  return found;
}

// Counts the opens of files in one folder, as the kernel reports them.
class OpenCounter {
 public:
  explicit OpenCounter(const char* folder) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && inotify_add_watch(m_fd, folder, IN_OPEN) < 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~OpenCounter() {
    if (m_fd >= 0) close(m_fd);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  bool ok() const { return m_fd >= 0; }
  // Opens of `name` since the last call for it; -1 when the kernel dropped events.
  long Take(const std::string& name) {
    Drain();
    const long count = m_seen[name];
    m_seen[name] = 0;
    return m_overflowed ? -1 : count;
  }

 private:
  void Drain() {
    if (m_fd < 0) return;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = read(m_fd, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_Q_OVERFLOW) m_overflowed = true;
        if (event->len > 0) ++m_seen[event->name];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int m_fd = -1;
  bool m_overflowed = false;
  std::map<std::string, long> m_seen;
};

// The program's frame period, and the entries that fill its window below "..".
constexpr auto kFramePeriod = std::chrono::nanoseconds(1000000000LL / 60);
constexpr std::size_t kScreenful = 35;

// What one repetition measures, in a fresh process.
enum Figure : std::size_t {
  kFloor,         // readdir + stat
  kOpen,          // ShowFolder, then frames until the last entry is in
  kFirstScreen,   // from ShowFolder to the end of the frame that filled the window
  kFirstEntries,  // entries in the list after that frame
  kFrames,        // frames drawn while the view was building, the first included
  kLongestFrame,  // the longest of them
  kFewestFrames,  // the fewest of them in any one second of the build
  kResident,      // resident bytes added by the whole open
  kEntries,       // entries in the list then
  kLeave,         // ShowDrives from the full folder view
  kCloseMidway,   // from a close request halfway through a build to the screen destroyed
  kLibraryReads,  // PictureCache reads in the process
  kFigureCount
};

// The screen's frame loop ends after the frame in progress; the entry point
// then destroys the screen with the entries built so far.
double CloseMidway(const std::string& drivePath, double open) {
  auto frame = std::make_unique<CMyFrame>();
  frame->InitOffscreen(800, 600);
  frame->RunFrame();
  const Clock::time_point start = Clock::now();
  frame->ShowFolder(drivePath.c_str());
  while (frame->IsBuilding() && std::chrono::duration<double>(Clock::now() - start).count() < open / 2)
    frame->RunFrame();
  return TimeOnce([&] {
    frame->RunFrame();  // the frame in progress when the request comes
    frame.reset();
  });
}

std::vector<double> MeasureOnce(const std::string& folder, const std::string& drivePath) {
  std::vector<double> figures(kFigureCount);
  auto frame = std::make_unique<CMyFrame>();
  frame->InitOffscreen(800, 600);
  frame->RunFrame();  // the drive view: fonts and the folder picture loaded

  figures[kFloor] = TimeOnce([&] { ReaddirAndStat(folder, true); });
  const std::size_t before = ResidentBytes();
  std::vector<double> frames;  // how long each took
  std::vector<double> ends;    // when each ended, from the start of ShowFolder
  figures[kOpen] = TimeOnce([&] {
    const Clock::time_point start = Clock::now();
    frame->ShowFolder(drivePath.c_str());
    frame->RunFrame();
    const double clickFrame = std::chrono::duration<double>(Clock::now() - start).count();
    frames.push_back(clickFrame);
    ends.push_back(clickFrame);
    // The search runs on its own thread meanwhile; frames come at 60 Hz, as
    // in the program, one that overruns its tick delaying the next.
    Clock::time_point next = start;
    while (frame->IsBuilding()) {
      next = std::max(next + kFramePeriod, Clock::now());
      std::this_thread::sleep_until(next);
      frames.push_back(TimeOnce([&] { frame->RunFrame(); }));
      const double end = std::chrono::duration<double>(Clock::now() - start).count();
      ends.push_back(end);
      if (figures[kFirstScreen] == 0 && frame->GetFileList().GetCount() >= kScreenful) {
        figures[kFirstScreen] = end;
        figures[kFirstEntries] = static_cast<double>(frame->GetFileList().GetCount());
      }
    }
  });
  figures[kFewestFrames] = FewestFramesInASecond(ends, 0, figures[kOpen]);
  figures[kResident] = static_cast<double>(ResidentBytes()) - static_cast<double>(before);
  figures[kEntries] = static_cast<double>(frame->GetFileList().GetCount());
  figures[kFrames] = static_cast<double>(frames.size());
  figures[kLongestFrame] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
  figures[kLeave] = TimeOnce([&] { frame->ShowDrives(); });
  frame.reset();
  figures[kCloseMidway] = CloseMidway(drivePath, figures[kOpen]);
  figures[kLibraryReads] = static_cast<double>(kbt::PictureCache::Shared().ReadCount());
  return figures;
}

std::vector<double> Column(const std::vector<std::vector<double>>& runs, Figure figure) {
  std::vector<double> column;
  for (const std::vector<double>& run : runs) column.push_back(run[figure]);
  return column;
}

struct Size {
  const char* name;  // the folder under the disk root, and drive E:
  std::size_t files;
  int digits;  // of the file names: f and that many digits
  int repetitions;
  double firstScreen;  // target for the first screenful, in seconds; 0 for none
};

}  // namespace

void OpenBenchmark(const std::string& fixture) {
  if (!EnterFixture(fixture)) {
    Note("open: cannot enter the fixture folder or the picture folder");
    return;
  }
  const Size sizes[] = {{"10k", 10000, 6, 5, 0}, {"100k", 100000, 6, 5, 0.1}, {"1m", 1000000, 7, 3, 1.0}};
  OpenCounter opens(PictureFolder());
  long processes = 0;
  std::vector<double> libraryReads;
  for (const Size& size : sizes) {
    const std::string folder = DiskFolder(size.name, size.files, size.digits);
    if (folder.empty()) {
      Note(std::string("open: cannot make the folder ") + size.name + " under " + DiskDataRoot());
      continue;
    }
    ReaddirAndStat(folder, true);  // the disk's cache warm, as for a folder looked at before
    const std::string drivePath = std::string("E:\\") + size.name;
    const std::vector<std::vector<double>> runs =
        Forked(size.repetitions, [&] { return MeasureOnce(folder, drivePath); });
    if (runs.empty()) {
      Note(std::string("open: no repetition finished for ") + size.name);
      continue;
    }
    processes += static_cast<long>(runs.size());
    for (double reads : Column(runs, kLibraryReads)) libraryReads.push_back(reads);
    const double entries = Median(Column(runs, kEntries));
    const double floor = Median(Column(runs, kFloor));
    const double open = Median(Column(runs, kOpen));
    const std::string files = Thousands(size.files) + " files";
    Emit({"open " + files + " (until the last entry is in)", Ms(open), "readdir+stat " + Ms(floor),
          "<= 1.5x floor: " + Ratio(open / floor), Verdict(open <= 1.5 * floor)});
    const double first = Median(Column(runs, kFirstScreen));
    char firstEntries[64];
    std::snprintf(firstEntries, sizeof firstEntries, "%.0f entries in it", Median(Column(runs, kFirstEntries)));
    Emit({"  first screenful (ShowFolder to the frame that fills it)", Ms(first), firstEntries,
          size.firstScreen > 0 ? "<= " + Ms(size.firstScreen, 0) : "",
          size.firstScreen > 0 ? Verdict(first <= size.firstScreen && Median(Column(runs, kFirstEntries)) >= 35) : ""});
    const double frames = Median(Column(runs, kFrames));
    const double fewest = Median(Column(runs, kFewestFrames));
    const double longest = Median(Column(runs, kLongestFrame));
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.1f in the worst second", fewest);
    char longestText[64];
    std::snprintf(longestText, sizeof longestText, "%.0f frames, longest %.1f ms", frames, longest * 1e3);
    Emit({"  frames while it builds (the click's included)", frames > 1 ? rate : "(built in the first)", longestText,
          ">= 55/s", Verdict(frames <= 1 || fewest >= 55)});
    Emit({"  leave it (ShowDrives, " + Thousands(static_cast<std::size_t>(entries)) + " entries freed)",
          Ms(Median(Column(runs, kLeave))), "", "", ""});
    const double close = Median(Column(runs, kCloseMidway));
    Emit(
        {"  close halfway through the build (frame + screen gone)", Ms(close), "", "<= 200 ms", Verdict(close <= 0.2)});
    if (size.files == 100000) {
      const double perEntry = Median(Column(runs, kResident)) / entries;
      char memory[64];
      std::snprintf(memory, sizeof memory, "%.0f B", perEntry);
      char total[64];
      std::snprintf(total, sizeof total, "RSS +%.1f MB", Median(Column(runs, kResident)) / 1e6);
      Emit({"memory per entry (15-character paths)", memory, total, "<= 600 B", Verdict(perEntry <= 600)});
    }
  }

  const long folderOpens = opens.Take("folder.bmp");
  const long fileOpens = opens.Take("file.bmp");
  const double reads = Median(libraryReads);
  char pictures[96];
  std::snprintf(pictures, sizeof pictures, "folder %ld, file %ld", folderOpens, fileOpens);
  char library[64];
  std::snprintf(library, sizeof library, "library reads %.0f/run", reads);
  const bool once = opens.ok() && folderOpens == processes && fileOpens == processes && reads == 2;
  Emit({"picture file opens (inotify), " + std::to_string(processes) + " runs", pictures, library, "1 per file per run",
        Verdict(once)});
}

}  // namespace bench
