#pragma once

#include "tests/support/XvfbServer.h"

namespace tavrel::test {

// The test program's own 1920x1080 Xvfb, started on first use (which sets
// DISPLAY) and stopped when the program ends. Call it before anything opens
// the display; check ok() on the result.
XvfbServer& TestDisplay();

}  // namespace tavrel::test
