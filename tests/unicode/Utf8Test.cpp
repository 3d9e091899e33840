/*
 * Checks the UTF-8 decoder on well-formed text, on ill-formed sequences and at the end of the
 * input. The decoder takes one character per call and advances the pointer it is given, so the
 * tests look at both the value and how far it moved. DecodeAll repeats the call over a whole
 * string for the table of cases.
 */
#include "unicode/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::test {
namespace {

using namespace tavrel::unicode;

// Decodes all of `bytes` from a buffer of exactly their size, so that a
// sanitizer build catches a read past the end.
std::u32string DecodeAll(const std::string& bytes) {
  const std::vector<char> buffer(bytes.begin(), bytes.end());
  std::u32string out;
  const char* p = buffer.data();
  const char* const end = p + buffer.size();
  while (p < end) {
    const char* before = p;
    out += DecodeUtf8Next(p, end);
    // A decoder that stood still would loop here forever, and one past the end would read outside
    // the buffer, so either ends the loop with a failure.
    if (p <= before || p > end) {
      ADD_FAILURE() << "moved " << (p - before) << " bytes";
      break;
    }
  }
  return out;
}

TEST(Utf8, DecodesAndReplacesEachIllFormedSequence) {
  constexpr char32_t R = kReplacementChar;
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
  };
  // One replacement stands for the longest start of a valid sequence, else for a single byte. E2
  // 82 could begin a character, so it gives one; in E0 80 80 the 80 may not follow E0, so each of
  // the three bytes gives its own. The first case passes its length because a plain literal would
  // end at the NUL.
  const Case cases[] = {
      {"ascii with a NUL", std::string("a\0b", 3), {U'a', 0, U'b'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"kanji", "\xE6\x97\xA5\xE6\x9C\xAC", {0x65E5, 0x672C}},
      {"stray continuation bytes", "\x80\xBF", {R, R}},
      {"overlong two bytes", "\xC0\x80", {R, R}},
      {"overlong C1", "\xC1\xBF", {R, R}},
      {"overlong three bytes", "\xE0\x80\x80", {R, R, R}},
      {"overlong three bytes at the edge", "\xE0\x9F\xBF", {R, R, R}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"last before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"lead F5", "\xF5\x80\x80\x80", {R, R, R, R}},
      {"byte FF", "\xFF", {R}},
      {"cut short by the end", "\xE2\x82", {R}},
      {"four bytes cut short by the end", "\xF0\x9F\x98", {R}},
      {"cut short by another character",
       "\xE2\x82"
       "A",
       {R, U'A'}},
      {"lead followed by a lead", "\xC3\xC3\xA9", {R, 0xE9}},
      {"Latin-1 name", "caf\xE9.txt", {U'c', U'a', U'f', R, U'.', U't', U'x', U't'}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.expected) << c.name;
}

TEST(Utf8, TellsAReplacedSequenceFromUPlusFFFDItself) {
  struct Case {
    std::string bytes;
    bool illFormed;
  };
  const Case cases[] = {{"\xEF\xBF\xBD", false}, {"\xEF\xBF", true}, {"\xF0\x9F\x98", true},
                        {"\xFF", true},          {"A", false},       {"\xF0\x9F\x98\x80", false}};
  for (const Case& c : cases) {
    const char* p = c.bytes.data();
    // Starts as the opposite of the expected answer, so a decoder that leaves the flag unwritten
    // fails in both directions.
    bool illFormed = !c.illFormed;
    DecodeUtf8Next(p, c.bytes.data() + c.bytes.size(), &illFormed);
    EXPECT_EQ(illFormed, c.illFormed) << testing::PrintToString(c.bytes);
    // Every case here is a single sequence, so one call must use up all its bytes, also when they
    // are cut short.
    EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
  }
}

TEST(Utf8, AtTheEndGivesReplacementWithoutMoving) {
  const char text[] = "x";
  // Points at the literal's terminating NUL, which lies outside the range: a decoder that read it
  // would return 0 and not the replacement.
  const char* p = text + 1;
  EXPECT_EQ(DecodeUtf8Next(p, text + 1), kReplacementChar);
  EXPECT_EQ(p, text + 1);
}

}  // namespace
}  // namespace tavrel::test
