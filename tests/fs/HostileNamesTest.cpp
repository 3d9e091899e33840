// Names that break naive code, from listing to opening with the shell.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "fs/Listing.h"
#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"
#include "tests/support/XdgOpenStandIn.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;
using tavrel::test::XdgOpenStandIn;

const std::string kListedBackslash = "\xEF\x81\x9C";
// An even run of escapes before U+F05C, or none, stands for a backslash in the Linux name; an odd
// run stands for a real U+F05C. To keep the two apart, escapes that already stand before either
// are doubled: one escape and a backslash give two, one escape and a U+F05C give two plus one,
// three. Escapes before anything else stay as they are.
const std::string kEscape = "\xEF\x81\x9D";  // before a U+F05C of the name itself

// Linux name -> the name as listings show it.
std::map<std::string, std::string> HostileNames() {
  std::map<std::string, std::string> names = {
      {"with space.txt", "with space.txt"},
      {"a&b.txt", "a&b.txt"},
      {"semi;colon", "semi;colon"},
      {"quote'single", "quote'single"},
      {"quote\"double", "quote\"double"},
      {"$(touch pwned)", "$(touch pwned)"},
      {"`id`", "`id`"},
      {"-leading-dash", "-leading-dash"},
      {"--help", "--help"},
      {"new\nline", "new\nline"},
      {"bad\xff\xfe utf8", "bad\xff\xfe utf8"},
      {"star*and?mark", "star*and?mark"},
      {"percent %s %n", "percent %s %n"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
      {"back\\slash", "back" + kListedBackslash + "slash"},
      // Two names that look alike, and escapes next to either.
      {"a\\b.txt", "a" + kListedBackslash + "b.txt"},
      {"a" + kListedBackslash + "b.txt", "a" + kEscape + kListedBackslash + "b.txt"},
      {"e" + kEscape + "\\", "e" + kEscape + kEscape + kListedBackslash},
      {"f" + kEscape + kListedBackslash, "f" + kEscape + kEscape + kEscape + kListedBackslash},
      {"g" + kEscape + "g", "g" + kEscape + "g"},
      {"\\" + kListedBackslash + "\\", kListedBackslash + kEscape + kListedBackslash + kListedBackslash},
      {std::string(251, 'n') + ".txt", std::string(251, 'n') + ".txt"},
  };
  // A Linux file name usually holds at most 255 bytes. Each backslash grows to three bytes, so
  // this name is listed with 765, and a buffer sized for the Linux limit would be too short.
  std::string listed;
  for (int i = 0; i < 255; ++i) listed += kListedBackslash;
  names[std::string(255, '\\')] = listed;
  return names;
}

TEST(HostileNames, EachIsListedFoundAgainAndOpenedAsOneArgument) {
  TempDir dir;
  ScopedDrives drives("H=" + dir.path());
  XdgOpenStandIn standIn;
  const std::map<std::string, std::string> names = HostileNames();
  std::map<std::string, std::string> contentOf;  // listed path -> content
  std::map<std::string, std::string> linuxOf;    // listed path -> Linux path
  int n = 0;
  for (const auto& [linuxName, listedName] : names) {
    // Each file has its own content, so a path that leads to the wrong one of two similar names
    // shows up when it is read.
    const std::string content = "content " + std::to_string(++n);
    ASSERT_TRUE(dir.WriteFile(linuxName, content)) << linuxName;
    contentOf["H:\\" + listedName] = content;
    linuxOf["H:\\" + listedName] = dir / linuxName;
  }

  std::vector<brask::CFile> listed;
  ASSERT_TRUE(brask::ListDirectory(listed, "H:\\", 6));
  std::map<std::string, std::string> found;
  for (const brask::CFile& file : listed) found[file.GetPath()] = "";
  // The map merges equal paths, so a full count means that no two names were listed alike; with
  // the lookup below, the listing is exactly the expected set.
  ASSERT_EQ(found.size(), names.size());

  for (const brask::CFile& file : listed) {
    const std::string& path = file.GetPath();
    ASSERT_EQ(contentOf.count(path), 1u) << "unexpected entry " << path;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL) << path;

    // Built from the path text alone, so the listed name by itself must lead back to the file.
    brask::CFile reader(path);
    FILE* stream = reader.Open("rb");
    ASSERT_NE(stream, nullptr) << path;
    char buffer[64] = {};
    const size_t read = std::fread(buffer, 1, sizeof buffer - 1, stream);
    EXPECT_EQ(std::string(buffer, read), contentOf[path]) << path;
    EXPECT_EQ(reader.Close(), 0);

    const std::string record = standIn.NextRecord();
    // ShellExecuteA reports success with a value above 32.
    EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, 1)), 32)
        << path;
    std::vector<std::string> args;
    ASSERT_TRUE(XdgOpenStandIn::WaitForRecord(record, args)) << path;
    // Exactly one argument, the Linux path: spaces, quotes and line breaks must not split it, and
    // the listed spelling must have been turned back.
    EXPECT_EQ(args, std::vector<std::string>{linuxOf[path]}) << path;
  }
  // The children are waited for before the check, since one still running could create the file
  // after it.
  EXPECT_TRUE(XdgOpenStandIn::WaitUntilNoChildLeft());
  EXPECT_NE(access((dir / "pwned").c_str(), F_OK), 0) << "a name was run as a command";
}

}  // namespace
