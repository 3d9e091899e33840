#include "gfx/Trace.h"

namespace kbt {

// The trace is a benchmark aid of the Linux build, whose benchmarks read it
// from an inherited descriptor; the Windows build traces nothing.
void TraceEvent(const char*) {}

}  // namespace kbt
