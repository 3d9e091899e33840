// GetDpiForWindow and GetDpiForSystem: one scale for every window of the
// process, read once from the environment and the X server's resources.
#include "platform/Dpi.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/WindowInternal.h"

namespace tavrel::platform {
namespace {

constexpr double kMaxScale = 8.0;

// The number `text` holds whole (blanks around it allowed), or NAN.
double NumberOf(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || text.size() > 32) return NAN;
  char buffer[33];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  // Only plain decimals: no sign, exponent, hexadecimal or infinity.
  for (const char c : text)
    if (!(c >= '0' && c <= '9') && c != '.') return NAN;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(buffer, &end);
  if (errno != 0 || end != buffer + text.size()) return NAN;
  return value;
}

// The value of the resource line "Xft.dpi:" in `resources`, or NAN.
double XftDpi(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi";
  double found = NAN;
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    if (line.substr(0, kName.size()) != kName) continue;
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != ':') continue;
    line.remove_prefix(1);
    // As in a resource database, the last line for a name wins.
    found = NumberOf(line);
  }
  return found;
}

}  // namespace

double ScaleFromSettings(const char* tavrelScale, const char* gdkScale, const char* resources) {
  if (tavrelScale != nullptr) {
    const double scale = NumberOf(tavrelScale);
    if (scale >= 1.0 && scale <= kMaxScale) return scale;
  }
  if (gdkScale != nullptr) {
    const double scale = NumberOf(gdkScale);
    if (scale >= 1.0 && scale <= kMaxScale && scale == std::floor(scale)) return scale;
  }
  if (resources != nullptr) {
    const double dpi = XftDpi(resources);
    if (dpi > 0.0 && dpi <= 96.0 * kMaxScale) return std::max(1.0, std::round(dpi / 96.0 * 4.0) / 4.0);
  }
  return 1.0;
}

unsigned DpiOfScale(double scale) { return static_cast<unsigned>(std::lround(96.0 * scale)); }

namespace {

unsigned ProcessDpi() {
  static const unsigned dpi = [] {
    const char* resources = nullptr;
    if (Display* display = MainDisplay()) resources = XResourceManagerString(display);
    return DpiOfScale(ScaleFromSettings(std::getenv("TAVREL_SCALE"), std::getenv("GDK_SCALE"), resources));
  }();
  return dpi;
}

}  // namespace
}  // namespace tavrel::platform

using namespace tavrel::platform;

UINT WINAPI GetDpiForSystem() { return ProcessDpi(); }

UINT WINAPI GetDpiForWindow(HWND hwnd) {
  {
    StateLock lock;
    if (WindowForCallLocked(hwnd) == nullptr) return 0;
  }
  return ProcessDpi();
}
