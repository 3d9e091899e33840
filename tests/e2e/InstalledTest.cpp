// The program as installed (cmake --install into a fresh prefix): its
// desktop entry passes desktop-file-validate, its icon is in the hicolor
// theme at 16, 32 and 48 pixels, and started from a folder without its
// pictures it still draws them, with the WM_CLASS its desktop entry names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/ExplorerFixture.h"
#include "tests/e2e/ListPixels.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using namespace tavrel::test;
using namespace tavrel::test::explorer;

// Runs a shell command; its exit status, with standard output and error in
// `output`.
int RunShell(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char chunk[512];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output->append(chunk, got);
  return pclose(pipe);
}

// The value of `key` in a desktop entry's text, or "".
std::string EntryValue(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 2;
  return entry.substr(from, entry.find('\n', from) - from);
}

// The width and height a PNG file's header gives; 0 and 0 for anything else.
std::pair<unsigned, unsigned> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  const auto word = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

class InstalledE2eTest : public ExplorerFixture {};

TEST_F(InstalledE2eTest, StartedElsewhereItDrawsItsPicturesUnderItsOwnWindowClass) {
  TempDir prefix;
  std::string output;
  ASSERT_EQ(RunShell("cmake --install '" TAVREL_BUILD_DIR "' --prefix '" + prefix.path() + "'", &output), 0) << output;

  const std::string entryPath = prefix / "share/applications/tavrel-explorer.desktop";
  EXPECT_EQ(RunShell("desktop-file-validate '" + entryPath + "'", &output), 0);
  EXPECT_EQ(output, "") << "desktop-file-validate";
  const std::string entry = ReadWhole(entryPath);
  EXPECT_EQ(EntryValue(entry, "Icon"), "tavrel-explorer");
  for (const unsigned size : {16u, 32u, 48u}) {
    const std::string icon = prefix / ("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                       "/apps/tavrel-explorer.png");
    EXPECT_EQ(PngSize(ReadWhole(icon)), std::make_pair(size, size)) << icon;
  }

  TempDir root;
  ASSERT_TRUE(root.MakeDir("c"));
  ASSERT_TRUE(root.MakeDir("c/sub"));
  ASSERT_TRUE(root.WriteFile("c/notes.txt", "text"));
  ASSERT_TRUE(root.MakeDir("elsewhere"));  // no pictures here
  ScopedDrives drives("C=" + (root / "c"));
  m_programPath = prefix / "bin/tavrel-explorer";
  ASSERT_NO_FATAL_FAILURE(Start(root / "elsewhere"));
  ASSERT_TRUE(WaitForView(kTitle, 1));
  EXPECT_EQ(IconOf(m_image, 1), Icon::kFolder);
  ClickEntry(1);
  ASSERT_TRUE(WaitForView("C:\\", 3));
  Shot("installed-01-started-elsewhere");
  EXPECT_EQ(IconOf(m_image, 2), Icon::kFile);    // notes.txt
  EXPECT_EQ(IconOf(m_image, 3), Icon::kFolder);  // sub

  // The same class on every run: the program's name, and capitalised as the
  // desktop entry's StartupWMClass gives it.
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(m_x->display(), m_window, &hint));
  const std::string name = hint.res_name ? hint.res_name : "", windowClass = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  EXPECT_EQ(name, "tavrel-explorer");
  EXPECT_EQ(windowClass, "Tavrel-explorer");
  EXPECT_EQ(EntryValue(entry, "StartupWMClass"), windowClass);
  ExpectCleanClose("installed");
}

}  // namespace
