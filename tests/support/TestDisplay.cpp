/*
 * Keeps one shared server in a function-local static, built on first use.
 */
#include "tests/support/TestDisplay.h"

namespace tavrel::test {

XvfbServer& TestDisplay() {
  static XvfbServer server(1920, 1080);
  return server;
}

}  // namespace tavrel::test
