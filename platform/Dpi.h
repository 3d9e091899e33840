// The screen's scale on Linux, which GetDpiForWindow and GetDpiForSystem
// answer as 96 dots an inch a unit.
#pragma once

namespace tavrel::platform {

// The scale the settings ask for, each null when unset: `tavrelScale` (the
// platform's own TAVREL_SCALE, a number from 1 to 8) first; then
// `gdkScale` (GDK_SCALE, a whole number from 1 to 8); then the Xft.dpi line
// of `resources` (the X server's resource database, as
// XResourceManagerString gives it), at 96 a unit, rounded to the nearest
// quarter and at least 1; else 1. A setting that is not a number in its
// range is passed over for the next.
double ScaleFromSettings(const char* tavrelScale, const char* gdkScale, const char* resources);

// The dots an inch for a scale: 96 * scale, rounded.
unsigned DpiOfScale(double scale);

}  // namespace tavrel::platform
