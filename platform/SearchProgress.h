// How far a thread's directory search has got before its first entry.
//
// On Linux FindFirstFileA reads and sorts a whole folder before it delivers
// the first entry (see Files.cpp), which takes a while for a big folder; a
// thread that waits for another's search learns from this how many names
// that search has read so far. On Windows the search delivers entries as it
// finds them, so there is nothing to tell before the first: it answers 0.
#pragma once

#include <cstddef>

#include "platform/win32.h"

#if defined(_WIN32)
inline std::size_t TavrelSearchProgress(HANDLE) { return 0; }
#else
// The names read so far by the search that `thread` (a handle from
// CreateThread) is in or was last in, updated every few thousand names; 0
// before its first search, and for a handle that is none. Any thread.
std::size_t TavrelSearchProgress(HANDLE thread);
#endif
