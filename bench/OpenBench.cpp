// open: ShowFolder of a folder of 100,000 files (listing, entries built and
// registered, one frame drawn) against readdir plus one stat per entry;
// memory: resident memory added per entry; pictures: opens of the two
// picture files, counted by the kernel (inotify) and by the library.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MyFrame.h"
#include "bench/BenchSupport.h"
#include "bench/Benchmarks.h"
#include "bench/Forked.h"
#include "fs/Listing.h"
#include "gfx/PictureCache.h"

namespace bench {

namespace {

constexpr int kRepetitions = 5;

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

// What one repetition measures, in a fresh process.
enum Figure : std::size_t {
  kFloor,        // readdir + stat
  kOpen,         // ShowFolder + one frame, the first time in the process
  kResident,     // resident bytes added by that
  kEntries,      // entries in the list then
  kLeave,        // ShowDrives from the big folder
  kOpenAgain,    // the same open once more, on a heap that has held the list
  kListing,      // ListDirectory alone
  kReaddir,      // readdir alone
  kLibraryReads, // PictureCache reads in the process
  kFigureCount
};

std::vector<double> MeasureOnce(const std::string& fixture) {
  const std::string big = fixture + "/big";
  std::vector<double> figures(kFigureCount);
  auto frame = std::make_unique<CMyFrame>();
  frame->InitOffscreen(800, 600);
  frame->RunFrame();  // the drive view: fonts and the folder picture loaded

  const std::size_t before = ResidentBytes();
  figures[kFloor] = TimeOnce([&] { ReaddirAndStat(big, true); });
  figures[kOpen] = TimeOnce([&] {
    frame->ShowFolder("D:\\big");
    frame->RunFrame();
  });
  figures[kResident] = static_cast<double>(ResidentBytes()) - static_cast<double>(before);
  figures[kEntries] = static_cast<double>(frame->GetFileList().GetCount());
  figures[kLeave] = TimeOnce([&] { frame->ShowDrives(); });
  figures[kOpenAgain] = TimeOnce([&] {
    frame->ShowFolder("D:\\big");
    frame->RunFrame();
  });
  figures[kListing] = TimeOnce([&] {
    std::vector<brask::CFile> entries;
    brask::ListDirectory(entries, "D:\\big", brask::LIST_DIRECTORIES);
  });
  figures[kReaddir] = TimeOnce([&] { ReaddirAndStat(big, false); });
  figures[kLibraryReads] = static_cast<double>(kbt::PictureCache::Shared().ReadCount());
  return figures;
}

std::vector<double> Column(const std::vector<std::vector<double>>& runs, Figure figure) {
  std::vector<double> column;
  for (const std::vector<double>& run : runs) column.push_back(run[figure]);
  return column;
}

}  // namespace

void OpenBenchmark(const std::string& fixture) {
  if (!EnterFixture(fixture)) {
    Note("open: cannot enter the fixture folder or the picture folder");
    return;
  }
  OpenCounter opens(PictureFolder());
  const std::vector<std::vector<double>> runs = Forked(kRepetitions, [&] { return MeasureOnce(fixture); });
  if (runs.empty()) {
    Note("open: no repetition finished");
    return;
  }
  const double entries = Median(Column(runs, kEntries));
  const double floor = Median(Column(runs, kFloor));
  const double open = Median(Column(runs, kOpen));
  const double again = Median(Column(runs, kOpenAgain));
  const double perEntry = Median(Column(runs, kResident)) / entries;
  const std::string folder = Thousands(static_cast<std::size_t>(entries) - 1) + " files";

  Emit({"open " + folder + " (ShowFolder + 1 frame)", Ms(open), "readdir+stat " + Ms(floor),
        "<= 3x floor: " + Ratio(open / floor), Verdict(open <= 3 * floor)});
  Emit({"open it again in the same process", Ms(again), "readdir+stat " + Ms(floor),
        "<= 3x floor: " + Ratio(again / floor), Verdict(again <= 3 * floor)});
  Emit({"  of which the listing (ListDirectory)", Ms(Median(Column(runs, kListing))),
        "readdir " + Ms(Median(Column(runs, kReaddir))), "", ""});
  Emit({"leave it (ShowDrives, " + Thousands(static_cast<std::size_t>(entries)) + " entries freed)",
        Ms(Median(Column(runs, kLeave))), "", "", ""});

  char memory[64];
  std::snprintf(memory, sizeof memory, "%.0f B", perEntry);
  char total[64];
  std::snprintf(total, sizeof total, "RSS +%.1f MB", Median(Column(runs, kResident)) / 1e6);
  Emit({"memory per entry", memory, total, "<= 1024 B", Verdict(perEntry <= 1024)});

  const long folderOpens = opens.Take("folder.bmp");
  const long fileOpens = opens.Take("file.bmp");
  const double libraryReads = Median(Column(runs, kLibraryReads));
  const long processes = static_cast<long>(runs.size());
  char pictures[96];
  std::snprintf(pictures, sizeof pictures, "folder %ld, file %ld", folderOpens, fileOpens);
  char library[64];
  std::snprintf(library, sizeof library, "library reads %.0f/run", libraryReads);
  const bool once = opens.ok() && folderOpens == processes && fileOpens == processes && libraryReads == 2;
  Emit({"picture file opens (inotify), " + std::to_string(processes) + " runs of " + folder, pictures, library,
        "1 per file per run", Verdict(once)});
}

}  // namespace bench
