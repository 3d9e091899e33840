/*
 * Passes settings as plain strings, with nullptr for one that is not set, and checks which of them
 * decides the scale and how its value is rounded and bounded. No environment or display is
 * involved, so the rows do not affect one another.
 */
#include <gtest/gtest.h>

#include "platform/Dpi.h"

namespace tavrel::test {
namespace {

using platform::ScaleFromSettings;

TEST(Dpi, TheScaleComesFromTheFirstSettingThatHoldsOne) {
  struct Case {
    const char* tavrelScale;
    const char* gdkScale;
    const char* resources;
    double scale;
  };
  // A value that cannot be used hands over to the next setting: "0.5" with a gdkScale of "2" gives
  // 2.0. With nothing usable left the scale is 1.0, as for "9" alone.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 1.0},
      {nullptr, nullptr, "Xft.dpi:\t192\n", 2.0},
      {nullptr, nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
      {nullptr, nullptr, "Xft.dpi: 120", 1.25},
      {nullptr, nullptr, "Xft.dpi:\t110\n", 1.25},                  // 1.146: the nearest quarter
      {nullptr, nullptr, "Xft.dpi:\t72\n", 1.0},                    // never below 1
      {nullptr, nullptr, "Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},     // the last line wins
      {nullptr, nullptr, "*Xft.dpi:\t192\nXft.dpix:\t192\n", 1.0},  // other names
      {nullptr, nullptr, "Xft.dpi:\tlarge\n", 1.0},
      {nullptr, "2", "Xft.dpi:\t144\n", 2.0},    // GDK_SCALE before Xft.dpi
      {nullptr, "1.5", "Xft.dpi:\t144\n", 1.5},  // not a whole number: passed over
      {nullptr, "0", nullptr, 1.0},
      {nullptr, "-2", nullptr, 1.0},
      {"1.5", "2", "Xft.dpi:\t192\n", 1.5},  // TAVREL_SCALE before all
      {" 1.75 ", nullptr, nullptr, 1.75},
      {"0.5", "2", nullptr, 2.0},  // below 1: passed over
      {"9", nullptr, nullptr, 1.0},
      {"1e1", nullptr, nullptr, 1.0},
      {"inf", nullptr, nullptr, 1.0},
      {"", "3", nullptr, 3.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ScaleFromSettings(c.tavrelScale, c.gdkScale, c.resources), c.scale)
        << (c.tavrelScale ? c.tavrelScale : "-") << " / " << (c.gdkScale ? c.gdkScale : "-") << " / "
        << (c.resources ? c.resources : "-");
  }
  // The way back from scale to dots per inch: 1.5 * 96 = 144, matching the row where 144 gives
  // 1.5.
  EXPECT_EQ(platform::DpiOfScale(1.5), 144u);
  EXPECT_EQ(platform::DpiOfScale(1.0), 96u);
}

}  // namespace
}  // namespace tavrel::test
