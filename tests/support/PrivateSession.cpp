// Compiled into every test program that links the support library (it is an
// interface source of it): before main, the program leaves the session of the
// user who runs it for one of its own, so that what a test sees does not
// depend on the user's desktop and the user's files are not touched.
//
// - HOME and the XDG base folders (config, data, cache, state, runtime) are
//   fresh folders under a temporary one, removed when the program ends:
//   fontconfig reads no fonts or settings of the user's and writes no cache
//   into the user's home; xdg-open finds no MIME handler of the user's; openbox keeps
//   its files there.
// - No display and no session bus of the user's: DISPLAY is unset (a test
//   uses its own Xvfb, which sets it) and DBUS_SESSION_BUS_ADDRESS names a
//   socket nobody listens on (a test that wants a bus starts its own, see
//   DesktopSession), so that no program started by a test reaches the user's bus
//   or starts one of its own (libdbus would otherwise start one for the
//   display, which outlives the test).
// - The variables that tell programs which desktop runs are unset, as are
//   those that add the user's folders to the system's search paths and the
//   explorer's own setting (TAVREL_DRIVES), which a test sets where it wants
//   one.
// - The file mode mask is a fresh login's, 022: a test's files must be
//   readable by the other user it may run the explorer as.
// - fontconfig reads the system's configuration with DejaVu Sans (which
//   scripts/install-deps.sh installs) first for sans-serif: the system's
//   own order puts other fonts first where they are installed (Noto Sans,
//   which has no Hebrew), and the text tests expect the face they measure
//   with to be proportional and to cover the scripts they draw.
//
// The test program's children (a test that runs its program again, the
// explorer) inherit the session: TAVREL_TEST_SESSION says they are in one.
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/DesktopSession.h"
#include "tests/support/TempDir.h"

namespace tavrel::test {
namespace {

constexpr const char* kUserSession[] = {
    // the user's display and bus
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SESSION_MANAGER",
    // which desktop runs, and what xdg-open would use for it
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
    "MATE_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "BROWSER",
    // the user's additions to the system's folders and font settings
    "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "FONTCONFIG_FILE", "FONTCONFIG_PATH",
    // the desktop's scale, and the explorer's own settings
    "GDK_SCALE", "TAVREL_DRIVES", "TAVREL_SCALE"};

class PrivateSession {
 public:
  PrivateSession() {
    if (std::getenv("TAVREL_TEST_SESSION") != nullptr) return;
    m_dir.emplace();
    if (m_dir->path().empty()) return;
    for (const char* name : kUserSession) unsetenv(name);
    umask(022);
    UseSessionFolders(*m_dir);
    m_dir->WriteFile(
        "fonts.conf",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        "  <alias binding=\"strong\"><family>sans-serif</family>"
        "<prefer><family>DejaVu Sans</family></prefer></alias>\n"
        "</fontconfig>\n");
    setenv("FONTCONFIG_FILE", (*m_dir / "fonts.conf").c_str(), 1);
    setenv("TAVREL_TEST_SESSION", m_dir->path().c_str(), 1);
  }

 private:
  std::optional<TempDir> m_dir;
};

const PrivateSession g_session;

}  // namespace
}  // namespace tavrel::test
