#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "filelist/PathElision.h"
#include "gfx/TextRenderer.h"

namespace {

// One pixel a character (UTF-8 continuation bytes are no characters).
int Characters(std::string_view text) {
  int n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(PathElision, DropsTheMiddleComponentsFirstThenTheNamesStart) {
  struct Case {
    const char* path;
    int width;
    const char* drawn;  // "" when the path is drawn whole
  };
  const Case cases[] = {
      {"C:\\photos\\cat.bmp", 17, ""},
      {"C:\\photos\\2024\\cat.bmp", 22, ""},
      {"C:\\photos\\2024\\cat.bmp", 21, "C:\\photos\\…\\cat.bmp"},
      {"C:\\photos\\2024\\cat.bmp", 12, "C:\\…\\cat.bmp"},
      // the fewest components go, from the middle, those near the drive kept first
      {"C:\\a\\b\\c\\d\\e\\name", 16, "C:\\a\\b\\…\\e\\name"},
      {"C:\\a\\b\\c\\d\\e\\name", 14, "C:\\a\\…\\e\\name"},
      {"C:\\a\\b\\c\\d\\e\\name", 12, "C:\\a\\…\\name"},
      {"C:\\a\\b\\c\\d\\e\\name", 10, "C:\\…\\name"},
      // the name alone is too long: its end, after "…"
      {"C:\\a\\b\\a-very-long-name.txt", 10, "…-name.txt"},
      {"D:\\x\\y\\z", 4, "…z"},
      {"D:\\only-a-long-name.txt", 6, "…e.txt"},
      {"D:\\ab", 1, "…"},
      // characters are never split
      {"D:\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", 6, "…\xE8\xAA\x9E.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ElidedPath(c.path, c.width, Characters), c.drawn) << c.path << " in " << c.width;
}

// With the shaper's widths, for scripts of every direction: the drawn text
// fits, and keeps the drive and the name whenever "C:\…\name" fits.
TEST(PathElision, FitsWithTheShapersWidthsInEveryScript) {
  kbt::TextRenderer& renderer = kbt::TextRenderer::Shared();
  if (!renderer.Ready()) GTEST_SKIP() << "no face";
  const auto measure = [&](std::string_view t) { return renderer.MeasureText(t); };
  const std::string names[] = {"cat.bmp", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt",        // Hebrew
                               "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7.txt",           // Arabic
                               "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE.txt"};  // Japanese
  for (const std::string& name : names) {
    std::string path = "C:";
    for (int level = 0; level < 14; ++level) path += "\\level-" + std::to_string(level) + "-of-the-tree";
    path += "\\" + name;
    const std::string drawn = ElidedPath(path, 400, measure);
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(measure(drawn), 400) << drawn;
    EXPECT_EQ(drawn.rfind("C:\\level-0-of-the-tree\\", 0), 0u) << drawn;
    EXPECT_EQ(drawn.substr(drawn.size() - name.size()), name) << drawn;

    const std::string longName = "C:\\photos\\" + std::string(120, 'n') + name;
    const std::string end = ElidedPath(longName, 400, measure);
    EXPECT_LE(measure(end), 400) << end;
    EXPECT_EQ(end.rfind("…", 0), 0u) << end;
    EXPECT_EQ(end.substr(end.size() - name.size()), name) << end;
  }
}

}  // namespace
