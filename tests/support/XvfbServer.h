#pragma once

#include <string>
#include <sys/types.h>

namespace tavrel::test {

// An Xvfb server of the test's own, on a display number Xvfb picks itself
// (-displayfd), so parallel test programs never collide. The constructor
// returns once the server accepts connections and sets DISPLAY to it; the
// destructor stops the server and reaps it. The server is tied to this
// process (see SpawnTied): it ends with it, however it ends.
class XvfbServer {
 public:
  explicit XvfbServer(int width = 1920, int height = 1080);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // False when Xvfb could not be started; display() is then empty.
  bool ok() const { return !m_display.empty(); }
  // The display name, e.g. ":93".
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace tavrel::test
