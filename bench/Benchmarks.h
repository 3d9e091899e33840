#pragma once

#include <string>

namespace bench {

// Each benchmark runs in a process of its own and Emits its rows; `fixture`
// is the path of the run's FixtureFolder.

// Opening the folder of 100,000 files, the memory its entries take, and how
// often the two pictures are read.
void OpenBenchmark(const std::string& fixture);
// Frames with those entries in the list, against an empty list and a bare
// loop over as many objects.
void FrameBenchmark(const std::string& fixture);
// The explorer program itself under an Xvfb of its own: process start to the
// first frame presented, and its processor use while idle in the drive view.
void ProgramBenchmark();
// The explorer under Xvfb while 100,000 files are made in its shown folder
// and then removed: its frames meanwhile and its view after.
void FollowBenchmark();
// The explorer under openbox: from the window manager's close request to the
// program's end, after a file went to the desktop's real xdg-open.
void CloseBenchmark();

}  // namespace bench
