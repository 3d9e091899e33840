/*
 * Tests the name string: which text it takes in, how copies and moves relate to their source, and
 * the borrowing form that reads a caller's std::string until it is assigned a text of its own.
 */
#include "controls/Name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using tov::CName;

TEST(Name, HoldsTextUpToItsFirstNulAndNothingWhenEmpty) {
  const struct {
    CName name;
    const char* expected;
  } cases[] = {
      {CName(), ""},
      {CName(static_cast<const char*>(nullptr)), ""},
      {CName(""), ""},
      {CName("qx/ol/tavrel/CFileItem"), "qx/ol/tavrel/CFileItem"},
      {CName(std::string("a\0b", 3)), "a"},
      {CName(std::string("\0b", 2)), ""},
  };
  // The std::string cases with a NUL inside are built with an explicit length, since the plain
  // literal would stop at the NUL and test nothing.
  for (const auto& c : cases) {
    EXPECT_STREQ(c.name.c_str(), c.expected);
    EXPECT_EQ(c.name.size(), std::string(c.expected).size());
    EXPECT_EQ(c.name.empty(), *c.expected == '\0');
    EXPECT_EQ(c.name, c.expected);
    EXPECT_EQ(c.name, std::string(c.expected));
  }
}

TEST(Name, CopiesAreIndependentAndMovesEmptyTheSource) {
  CName original = "C:\\Windows";
  CName copy = original;
  original = std::string("D:\\");
  EXPECT_EQ(copy, "C:\\Windows");
  EXPECT_EQ(original, "D:\\");

  copy = copy;  // self-assignment keeps the text
  EXPECT_EQ(copy, "C:\\Windows");

  CName moved = std::move(copy);
  EXPECT_EQ(moved, "C:\\Windows");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from name is empty

  EXPECT_NE(moved, original);
  EXPECT_NE(moved, "C:\\windows");  // case counts
  EXPECT_EQ(moved, CName("C:\\Windows"));
}

TEST(Name, BorrowingReadsTheStringAndCopiesHoldTheirOwn) {
  auto path = std::make_unique<std::string>("C:\\dir\\file.txt");
  CName name = CName::Borrowing(*path);
  EXPECT_EQ(name.c_str(), path->c_str());  // the same bytes, not a copy
  EXPECT_EQ(name, "C:\\dir\\file.txt");
  *path = "D:\\";
  EXPECT_EQ(name, "D:\\");

  // Both copies are taken while the borrowed string is alive, and both must survive its end.
  CName copy = name;
  CName assigned;
  assigned = name;
  path->clear();
  EXPECT_TRUE(name.empty());
  // From here until the next assignment the name refers to a destroyed string and must not be
  // read.
  path.reset();
  EXPECT_EQ(copy, "D:\\");
  EXPECT_EQ(assigned, "D:\\");
  name = "own";  // no longer reads the string that went
  EXPECT_EQ(name, "own");
}

}  // namespace
