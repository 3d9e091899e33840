/*
 * Checks the helpers that rewrite, search and format C strings within a size the caller states.
 * The rewriting ones work in place and return the buffer itself, or null when they refuse the
 * buffer or the result does not fit. The tests therefore look at the return value, at the text
 * left behind and, through Guarded, at the bytes beyond the capacity.
 */
#include "fs/TextHelpers.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using brask::CollapseSeparators;
using brask::FindLastChar;
using brask::FormatBounded;
using brask::NormalizePath;
using brask::ReplaceAll;

// A buffer of `capacity` bytes holding text, followed by guard bytes that no
// helper may touch.
struct Guarded {
  // Copies at most `capacity` bytes, so a text that fills them loses its NUL: abcdefgh with
  // capacity 4 leaves abcd running straight into the guard bytes.
  Guarded(const std::string& text, int capacity) : bytes(static_cast<size_t>(capacity) + 16, '#') {
    std::memcpy(bytes.data(), text.c_str(), std::min<size_t>(text.size() + 1, static_cast<size_t>(capacity)));
  }
  char* text() { return bytes.data(); }
  bool GuardIntact(int capacity) const {
    for (size_t i = static_cast<size_t>(capacity); i < bytes.size(); ++i) {
      if (bytes[i] != '#') return false;
    }
    return true;
  }
  std::vector<char> bytes;
};

// A .. removes the segment before it, and the drive counts as one: C:/../x becomes x. With nothing
// left to remove it stays, so x/../../y gives ..\y. A .. at the very end, with no separator behind
// it, stays as well.
TEST(NormalizePath, Table) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"C:/dir//sub", "C:\\dir\\sub"},
      {"a/b/../c", "a\\c"},
      {"a/b/c/../../d", "a\\d"},
      {"a/../b", "b"},
      {"x/../../y", "..\\y"},
      {"/../x", "\\..\\x"},
      {"C:/../x", "x"},
      {"a/./b", "a\\b"},
      {"a/../", ""},
      {"\\\\\\\\", "\\"},
      {"\\\\server\\share", "\\server\\share"},
      {"C:\\Windows\\", "C:\\Windows\\"},
      {"C:\\a\\b\\..", "C:\\a\\b\\.."},
      {"/a/../b", "\\b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.text);
    EXPECT_EQ(NormalizePath(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, c.result) << c.text;
  }
}

TEST(ReplaceAll, ReplacesAndResumesBehindTheReplacement) {
  char buffer[32] = "a--b--c";
  EXPECT_EQ(ReplaceAll(buffer, sizeof buffer, "--", "+"), buffer);
  EXPECT_STREQ(buffer, "a+b+c");
  std::strcpy(buffer, "xxxx");
  // Each of the four x is replaced once. A search that resumed inside the replacement would find x
  // again without end.
  EXPECT_EQ(ReplaceAll(buffer, sizeof buffer, "x", "xx"), buffer);
  EXPECT_STREQ(buffer, "xxxxxxxx");
  std::strcpy(buffer, "////");
  ReplaceAll(buffer, sizeof buffer, "//", "/");
  EXPECT_STREQ(buffer, "//") << "one pass halves a run";
  std::strcpy(buffer, "abc");
  // An empty search text matches nowhere, yet the call succeeds.
  EXPECT_EQ(ReplaceAll(buffer, sizeof buffer, "", "z"), buffer);
  EXPECT_STREQ(buffer, "abc");
}

TEST(ReplaceAll, StopsAtTheCapacity) {
  // Capacity 8: room for 7 characters. "a.b.c" with "." -> "..." would need 9.
  Guarded g("a.b.c", 8);
  // The first replacement gives seven characters and the NUL, exactly 8 bytes. The second is not
  // begun, so the text stays terminated.
  EXPECT_EQ(ReplaceAll(g.text(), 8, ".", "..."), nullptr);
  EXPECT_STREQ(g.text(), "a...b.c") << "earlier replacements stay";
  EXPECT_TRUE(g.GuardIntact(8));

  // Five characters and the NUL fill the six bytes to the last one.
  Guarded exact("a.b", 6);
  EXPECT_EQ(ReplaceAll(exact.text(), 6, ".", "..."), exact.text());
  EXPECT_STREQ(exact.text(), "a...b");
  EXPECT_TRUE(exact.GuardIntact(6));
}

TEST(ReplaceAll, RefusesBadBuffersWithoutWriting) {
  Guarded unterminated("abcdefgh", 4);  // no NUL within the 4 bytes
  EXPECT_EQ(ReplaceAll(unterminated.text(), 4, "a", "b"), nullptr);
  EXPECT_EQ(std::string(unterminated.text(), 4), "abcd");
  EXPECT_TRUE(unterminated.GuardIntact(4));
  char text[] = "abc";
  EXPECT_EQ(ReplaceAll(text, 0, "a", "b"), nullptr);
  EXPECT_EQ(ReplaceAll(text, -5, "a", "b"), nullptr);
  EXPECT_EQ(ReplaceAll(nullptr, 4, "a", "b"), nullptr);
  EXPECT_EQ(ReplaceAll(text, 4, nullptr, "b"), nullptr);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(NormalizePath(unterminated.text(), 4), nullptr);
  EXPECT_EQ(CollapseSeparators(unterminated.text(), 4), nullptr);
  EXPECT_TRUE(unterminated.GuardIntact(4));
}

TEST(CollapseSeparators, EveryRunBecomesOne) {
  // A run consists of one kind of separator: five backslashes become one and six slashes become
  // one, but the mixed pair before d stays.
  char buffer[32] = "a\\\\\\\\\\b//////c\\/d";
  EXPECT_EQ(CollapseSeparators(buffer, sizeof buffer), buffer);
  EXPECT_STREQ(buffer, "a\\b/c\\/d");
}

TEST(FindLastChar, LooksOnlyAtTheFirstCountCharacters) {
  const char text[] = "a/b/c\xff";
  EXPECT_EQ(FindLastChar(text, '/', 6), text + 3);
  // The first three characters are a/b, so the slash at index 3 is out of reach and the one at
  // index 1 is found.
  EXPECT_EQ(FindLastChar(text, '/', 3), text + 1);
  EXPECT_EQ(FindLastChar(text, '/', 1), nullptr);
  EXPECT_EQ(FindLastChar(text, '/', 0), nullptr);
  EXPECT_EQ(FindLastChar(text, '/', -1), nullptr);
  EXPECT_EQ(FindLastChar(text, 0xff, 6), text + 5);
  EXPECT_EQ(FindLastChar(text, -1, 6), text + 5) << "compared as an unsigned byte";
}

TEST(FormatBounded, CutsAndAlwaysTerminates) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The capacity includes the NUL, so 4 leaves room for three characters; a cut is reported by a
  // negative result.
  EXPECT_LT(FormatBounded(buffer, 4, "%s", "0123456789"), 0);
  EXPECT_STREQ(buffer, "012");
  EXPECT_EQ(buffer[4], '#');

  // Three digits and the NUL just fit, which is no cut, and the length comes back.
  EXPECT_EQ(FormatBounded(buffer, 4, "%d", 123), 3);
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(FormatBounded(buffer, 8, "%c:\\", 'C'), 3);
  EXPECT_STREQ(buffer, "C:\\");

  std::memset(buffer, '#', sizeof buffer);
  // Without room even for the NUL nothing is written, and the result is 0 rather than negative.
  EXPECT_EQ(FormatBounded(buffer, 0, "%s", "text"), 0);
  EXPECT_EQ(buffer[0], '#');
}

}  // namespace
