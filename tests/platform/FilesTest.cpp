#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win32.h"
#include "tests/support/ScopedDrives.h"
#include "tests/support/TempDir.h"

namespace {

using tavrel::test::ScopedDrives;
using tavrel::test::TempDir;

// A drive T: on a fixture folder:
//   file.txt (5 bytes)  .hidden  readonly (mode 0444)  sub/  back\slash
//   link-to-sub -> sub  link-to-file -> file.txt  broken -> missing
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : m_drives("T=" + m_dir.path()) {
    m_dir.WriteFile("file.txt", "hello");
    m_dir.WriteFile(".hidden");
    m_dir.WriteFile("readonly");
    chmod((m_dir / "readonly").c_str(), 0444);
    m_dir.MakeDir("sub");
    m_dir.WriteFile("back\\slash", "b");
    symlink("sub", (m_dir / "link-to-sub").c_str());
    symlink("file.txt", (m_dir / "link-to-file").c_str());
    symlink("missing", (m_dir / "broken").c_str());
  }

  TempDir m_dir;
  ScopedDrives m_drives;
};

constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kLink = FILE_ATTRIBUTE_REPARSE_POINT;

TEST_F(FilesTest, AttributesOfEachKindOfEntry) {
  const struct {
    const char* path;
    DWORD attributes;
  } cases[] = {
      {"T:\\", kDir},
      {"T:\\sub", kDir},
      {"T:/sub/", kDir},
      {"T:\\file.txt", FILE_ATTRIBUTE_NORMAL},
      {"T:\\.hidden", FILE_ATTRIBUTE_HIDDEN},
      {"T:\\readonly", FILE_ATTRIBUTE_READONLY},
      {"T:\\link-to-sub", kDir | kLink},
      {"T:\\link-to-file", kLink},
      {"T:\\broken", kLink},
      {"T:\\back\xEF\x81\x9Cslash", FILE_ATTRIBUTE_NORMAL},
      {"T:\\sub\\..\\file.txt", FILE_ATTRIBUTE_NORMAL},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileAttributesA(c.path), c.attributes) << c.path;
}

TEST_F(FilesTest, AttributeFailuresSetTheError) {
  const struct {
    const char* path;
    DWORD error;
  } cases[] = {
      {"T:\\missing", ERROR_FILE_NOT_FOUND},
      {"T:\\file.txt\\below", ERROR_PATH_NOT_FOUND},
      {"Q:\\file.txt", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\file.txt", ERROR_BAD_NETPATH},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(c.path), INVALID_FILE_ATTRIBUTES) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

std::map<std::string, DWORD> Search(const char* pattern) {
  std::map<std::string, DWORD> found;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found[data.cFileName] = data.dwFileAttributes;
  } while (FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  return found;
}

TEST_F(FilesTest, SearchDeliversEveryEntryWithItsAttributes) {
  const std::map<std::string, DWORD> expected = {
      {".", kDir},
      {"..", kDir},
      {"file.txt", FILE_ATTRIBUTE_NORMAL},
      {".hidden", FILE_ATTRIBUTE_HIDDEN},
      // Only entries that needed a stat report READONLY (see Files.cpp).
      {"readonly", FILE_ATTRIBUTE_NORMAL},
      {"sub", kDir},
      {"back\xEF\x81\x9Cslash", FILE_ATTRIBUTE_NORMAL},
      {"link-to-sub", kDir | kLink},
      {"link-to-file", kLink},
      {"broken", kLink},
  };
  EXPECT_EQ(Search("T:\\*"), expected);
  EXPECT_EQ(Search("t:/*.*"), expected);
  EXPECT_EQ(Search("T:*"), expected);
}

TEST_F(FilesTest, SearchReportsTheSizeOfLinkedFiles) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA("T:\\link-to-*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int seen = 0;
  do {
    ++seen;
    if (std::string(data.cFileName) == "link-to-file") {
      EXPECT_EQ(data.nFileSizeLow, 5u);
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);
  EXPECT_EQ(seen, 2);
}

TEST_F(FilesTest, SearchPatternsMatchNames) {
  auto names = [](const char* pattern) {
    std::string joined;
    for (const auto& [name, attributes] : Search(pattern)) joined += name + " ";
    return joined;
  };
  EXPECT_EQ(names("T:\\*.txt"), "file.txt ");
  EXPECT_EQ(names("T:\\?ile.t?t"), "file.txt ");
  EXPECT_EQ(names("T:\\link*"), "link-to-file link-to-sub ");
  EXPECT_EQ(names("T:\\file.txt"), "file.txt ");
  EXPECT_EQ(names("T:\\back\xEF\x81\x9C*"), "back\xEF\x81\x9Cslash ");
  EXPECT_EQ(names("T:\\back?slash"), "back\xEF\x81\x9Cslash ");  // '?' is one character, not one byte
}

TEST_F(FilesTest, SearchFailuresSetTheError) {
  const struct {
    const char* pattern;
    DWORD error;
  } cases[] = {
      {"T:\\*.none", ERROR_FILE_NOT_FOUND}, {"T:\\missing\\*", ERROR_PATH_NOT_FOUND},
      {"T:\\file.txt\\*", ERROR_DIRECTORY}, {"T:\\sub\\", ERROR_FILE_NOT_FOUND},
      {"Q:\\*", ERROR_PATH_NOT_FOUND},      {"\\\\server\\share\\*", ERROR_BAD_NETPATH},
  };
  WIN32_FIND_DATAA data;
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(FindFirstFileA(c.pattern, &data), INVALID_HANDLE_VALUE) << c.pattern;
    EXPECT_EQ(GetLastError(), c.error) << c.pattern;
  }
  EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FilesTest, ALongNameOfBackslashesFillsTheNameField) {
  const std::string name(255, '\\');
  ASSERT_TRUE(m_dir.WriteFile(name, "x"));
  std::string listed;
  for (int i = 0; i < 255; ++i) listed += "\xEF\x81\x9C";
  const std::map<std::string, DWORD> found = Search("T:\\*");
  ASSERT_EQ(found.count(listed), 1u);
  EXPECT_EQ(GetFileAttributesA(("T:\\" + listed).c_str()), FILE_ATTRIBUTE_NORMAL);
}

// A name that really holds U+F05C is listed with U+F05D before it, so that
// it lists apart from the name with a backslash, and each names its own file.
TEST_F(FilesTest, NamesThatLookAlikeListApartAndNameTheirOwnFiles) {
  ASSERT_TRUE(m_dir.WriteFile("a\\b.txt", "backslash"));
  ASSERT_TRUE(
      m_dir.WriteFile("a\xEF\x81\x9C"
                      "b.txt",
                      "private"));
  const std::string backslash =
      "a\xEF\x81\x9C"
      "b.txt";
  const std::string literal =
      "a\xEF\x81\x9D\xEF\x81\x9C"
      "b.txt";
  const std::map<std::string, DWORD> found = Search("T:\\a*");
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(found.count(backslash), 1u);
  EXPECT_EQ(found.count(literal), 1u);
  for (const auto& [listed, content] : {std::pair{backslash, "backslash"}, std::pair{literal, "private"}}) {
    FILE* stream = nullptr;
    ASSERT_EQ(fopen_s(&stream, ("T:\\" + listed).c_str(), "rb"), 0);
    char buffer[16] = {};
    EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer, stream)), content);
    std::fclose(stream);
  }
  EXPECT_EQ(GetFileAttributesA("T:\\missing\xEF\x81\x9Cname"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Every name a search of `pattern` delivers, in its order.
std::vector<std::string> SearchAll(const char* pattern) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back(data.cFileName);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return found;
}

// The order of a search: "." and "..", then names compared as their
// upper-cased characters' 16-bit units; equal ones by their bytes. Each row
// sorts before the next one.
TEST(SearchOrder, NamesComeInNameIndexOrder) {
  const std::vector<std::string> order = {
      ".",
      "..",
      "!bang",  // '!' is below '.'; "." and ".." still lead
      "1",
      "10",  // digits are characters: no number order
      "2",
      "A",
      "a",  // the same key as "A": its bytes decide
      "apple",
      "back\\slash",        // the backslash counts as U+F05C
      "back\xEF\x81\x9Cz",  // a real U+F05C, then 'z'
      "Banana",
      "cherry",
      "Quarterly report 2024 (final).txt",
      "quarterly report 2024 (final).txt",   // the same 33-byte key: 'Q' is below 'q'
      "quarterly report 2024 (final).txt~",  // a longer key
      "QUARTERLY REPORT 2024 (FINAL)A",      // 'A' is above '.'
      "zebra",
      "_under",  // '_' sorts after 'Z', since case folds upward
      "\xC3\xA9"
      "a",  // e acute, a: upper-cased "\u00c9A"
      "\xC3\x89"
      "b",                                 // E acute, b
      "\xC3\x9F",                          // sharp s has no single upper case
      "\xCE\xB1\xCE\xB2",                  // Greek alpha beta
      "\xCE\x93",                          // Greek capital gamma
      "\xD0\xB6\xD1\x83\xD0\xBA",          // Cyrillic "zhuk"
      "\xD0\x97\xD0\xB8\xD0\xBC\xD0\xB0",  // Cyrillic "Zima"
      "\xE6\x97\xA5\xE6\x9C\xAC",          // Japanese "nihon"
      "\xF0\x9F\x98\x80",                  // U+1F600, the 16-bit units D83D DE00
      "\x80",                              // bytes that do not decode: U+DC00 + byte
      "\xC0\xAF",                          // an overlong '/'
      "\xE6\x97",                          // a sequence cut short
      "\xED\xA0\x80",                      // an encoded surrogate
      "\xFF",
      "\xEF\xBD\x86\xEF\xBD\x95",  // fullwidth "fu", U+FF46 U+FF55, above U+E000
  };
  TempDir dir;
  ScopedDrives drives("T=" + dir.path());
  // Made in reverse, so that creation order cannot pass for the answer.
  for (auto name = order.rbegin(); name != order.rend(); ++name) {
    if (*name != "." && *name != "..") {
      ASSERT_TRUE(dir.WriteFile(*name)) << *name;
    }
  }
  std::vector<std::string> listed = order;
  listed[9] = "back\xEF\x81\x9Cslash";
  listed[10] = "back\xEF\x81\x9D\xEF\x81\x9Cz";
  EXPECT_EQ(SearchAll("T:\\*"), listed);

  // The comparison of listed names puts every pair in the search's order.
  for (std::size_t i = 2; i < listed.size(); ++i) {
    for (std::size_t j = 2; j < listed.size(); ++j) {
      const int order = TavrelCompareListedNames(listed[i].data(), static_cast<DWORD>(listed[i].size()),
                                                 listed[j].data(), static_cast<DWORD>(listed[j].size()));
      EXPECT_EQ(order, i < j ? -1 : i > j ? 1 : 0) << listed[i] << " against " << listed[j];
    }
  }
}

// A folder of numbered files starts at the first one, whatever order the
// disk keeps them in.
TEST(SearchOrder, NumberedFilesComeInTheirOrder) {
  TempDir dir;
  ScopedDrives drives("T=" + dir.path());
  std::vector<std::string> expected = {".", ".."};
  for (int i = 1; i <= 5000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%05d", i);
    expected.push_back(name);
  }
  // Made in a scrambled order: 1237 is prime to 5000.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(dir.WriteFile(expected[2 + (i * 1237) % 5000]));
  EXPECT_EQ(SearchAll("T:\\*"), expected);
}

// A pattern picks names out of the same order.
TEST_F(FilesTest, APatternKeepsTheOrder) {
  EXPECT_EQ(SearchAll("T:\\*i*"), (std::vector<std::string>{".hidden", "file.txt", "link-to-file", "link-to-sub"}));
}

TEST(LogicalDrives, MaskFollowsTheTable) {
  ScopedDrives drives("A=/;C=/;Z=/tmp");
  EXPECT_EQ(GetLogicalDrives(), (1u << 0) | (1u << 2) | (1u << 25));
}

}  // namespace
