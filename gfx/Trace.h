#pragma once

namespace kbt {

// An opt-in trace of the library's milestones, for benchmarks that time a
// running program from outside: when the environment variable KBT_TRACE_FD
// holds the number of an open file descriptor, TraceEvent writes one line
// "kbt <event> <ns>\n" to it, with the CLOCK_MONOTONIC time in nanoseconds.
// Without the variable it writes nothing; the variable is read once per
// process. Write errors are ignored. Any thread.
//
// Linux only; on Windows it does nothing.
//
// Events: "first-frame" when a window's first frame has been handed to the
// window system, then "frame" for it and every frame after it that presents
// something (a frame that changes nothing presents nothing); "tick" for
// every frame the loop runs, presented or not, and "rest" when the loop
// begins to wait because nothing moves; the explorer adds "folder-built"
// when the last entry of a folder view is in, "folder-changed <entries>"
// when a change of the shown folder has gone into its view, with the number
// of entries the view holds then, and "folder-relist" when the shown folder
// is listed again (changes the view could not follow one by one).
void TraceEvent(const char* event);

}  // namespace kbt
