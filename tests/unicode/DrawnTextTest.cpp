/*
 * Checks how DrawnForm and VisibleCaption show text that could mislead a reader: controls,
 * invisible or reordering characters, ill-formed bytes and letters of a foreign script. Both tests
 * walk a table of inputs and expected results. DrawnForm yields a list of items, which Spelled
 * flattens into one string so that a row can be compared at a glance; VisibleCaption already
 * returns a string.
 */
#include "unicode/DrawnText.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "unicode/Utf8.h"

namespace tavrel::unicode {
namespace {

using Kind = DrawnChar::Kind;

// The drawn form written as text: a character as itself, a code point's box
// as [U+XXXX], a byte's as [XX], the backslash mark as [\].
std::string Spelled(std::string_view utf8, TextKind kind) {
  std::vector<DrawnChar> drawn;
  DrawnForm(utf8, kind, drawn);
  std::string out;
  // The longest form, [U+10FFFF], takes 10 characters and a terminator, so it fits.
  char buffer[16];
  for (const DrawnChar& item : drawn) {
    switch (item.kind) {
      case Kind::kChar: AppendUtf8(item.value, out); break;
      case Kind::kCodePoint:
        // At least four digits, so 0x7 is spelled [U+0007].
        std::snprintf(buffer, sizeof buffer, "[U+%04X]", static_cast<unsigned>(item.value));
        out += buffer;
        break;
      case Kind::kByte:
        std::snprintf(buffer, sizeof buffer, "[%02X]", static_cast<unsigned>(item.value));
        out += buffer;
        break;
      case Kind::kBackslash: out += "[\\]"; break;
    }
  }
  return out;
}

TEST(DrawnText, MarksWhatWouldDrawAsNothingAlikeOrReorderTheLine) {
  // Some literals are split because a hex escape swallows every hex digit after it: "\x8B"
  // followed directly by b would read as one escape. EF 81 9C is U+F05C, expected as the backslash
  // mark, while its neighbour U+F05D gets an ordinary box. A genuine U+FFFD stays itself, unlike
  // ill-formed bytes. In the path rows "D:\.. " has all three trailing characters marked, because
  // with the space the part is no longer "..". In the script rows the hyphen separates words: the
  // Greek letter in the Latin word is marked, the all-Greek word is not.
  const struct {
    std::string text;
    TextKind kind;
    std::string drawn;
  } cases[] = {
      {"plain name.txt", TextKind::kPlain, "plain name.txt"},
      {"rlo\xE2\x80\xAEgpj.sh", TextKind::kPlain, "rlo[U+202E]gpj.sh"},
      {"a\xE2\x80\x8B"
       "b\xE2\x81\xA6"
       "c\xEF\xBB\xBF",
       TextKind::kPlain, "a[U+200B]b[U+2066]c[U+FEFF]"},
      {"esc\x1B]0;x\x07\n\x7F", TextKind::kPlain, "esc[U+001B]]0;x[U+0007][U+000A][U+007F]"},
      {"c1\xC2\x85", TextKind::kPlain, "c1[U+0085]"},
      // Every byte of an ill-formed sequence on its own.
      {"bad\xFF\xFE", TextKind::kPlain, "bad[FF][FE]"},
      {"bad\xC0\xAF", TextKind::kPlain, "bad[C0][AF]"},
      {"cut\xE2\x82", TextKind::kPlain, "cut[E2][82]"},
      {"real\xEF\xBF\xBD", TextKind::kPlain, "real\xEF\xBF\xBD"},
      {"a\xEF\x81\x9C"
       "b",
       TextKind::kPlain, "a[\\]b"},
      {"a\xEF\x81\x9D\xEF\x81\x9C"
       "b",
       TextKind::kPlain, "a[U+F05D][\\]b"},
      {"a\xE2\x88\x96"
       "b",
       TextKind::kPlain,
       "a\xE2\x88\x96"
       "b"},
      // Plain text keeps its ending spaces and dots; a path marks those of
      // each part but "." and "..".
      {"Not found. ", TextKind::kPlain, "Not found. "},
      {"D:\\trail ", TextKind::kPath, "D:\\trail[U+0020]"},
      {"D:\\dots..\\x. .", TextKind::kPath, "D:\\dots[U+002E][U+002E]\\x[U+002E][U+0020][U+002E]"},
      {"D:\\. ", TextKind::kPath, "D:\\[U+002E][U+0020]"},
      {"D:\\.. ", TextKind::kPath, "D:\\[U+002E][U+002E][U+0020]"},
      {"..", TextKind::kPath, ".."},
      {"D:\\.\\..\\a.b c\\", TextKind::kPath, "D:\\.\\..\\a.b c\\"},
      {"...", TextKind::kPath, "[U+002E][U+002E][U+002E]"},
      // A letter of another script among the word's own.
      {"p\xD0\xB0ypal.txt", TextKind::kPlain, "p[U+0430]ypal.txt"},
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 x", TextKind::kPlain,
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 x"},
      {"\xCE\xB1lpha-\xCE\xB2\xCE\xB7\xCF\x84\xCE\xB1", TextKind::kPlain,
       "[U+03B1]lpha-\xCE\xB2\xCE\xB7\xCF\x84\xCE\xB1"},
      {"cafe\xCC\x81 \xE6\x97\xA5"
       "a",
       TextKind::kPlain,
       "cafe\xCC\x81 \xE6\x97\xA5"
       "a"},
  };
  // The streamed text tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(Spelled(c.text, c.kind), c.drawn) << c.text;
}

// Captions spell marks in angle brackets within the string itself. Unlike the drawn form, they are
// expected to keep U+F05C as it is.
TEST(DrawnText, CaptionsHoldNoControlAndStayValidUtf8) {
  const struct {
    std::string text;
    std::string caption;
  } cases[] = {
      {"D:\\esc\x1B]0;PWNED\x07\nx", "D:\\esc<U+001B>]0;PWNED<U+0007><U+000A>x"},
      {"rlo\xE2\x80\xAEgpj.sh", "rlo<U+202E>gpj.sh"},
      {"bad\xFF\xC0\xAF", "bad<FF><C0><AF>"},
      {"p\xD0\xB0ypal", "p<U+0430>ypal"},
      {"a\xEF\x81\x9C"
       "b",
       "a\xEF\x81\x9C"
       "b"},
      {"\xE6\x97\xA5 trail ", "\xE6\x97\xA5 trail "},
  };
  // A limit of 1000 is far above these rows, so none is cut.
  for (const auto& c : cases) EXPECT_EQ(VisibleCaption(c.text, 1000), c.caption) << c.text;
  // Cut before the limit, never inside an escape or a character.
  EXPECT_EQ(VisibleCaption("ab\x07", 8), "ab");
  // The limit counts bytes. The escape <U+0007> above needs 8 after the 2 of "ab", 10 in all
  // against a limit of 8, so it is left out whole. This character needs 3: 2 + 3 = 5 is over 4
  // here but just fits the 5 below.
  EXPECT_EQ(VisibleCaption("ab\xE6\x97\xA5", 4), "ab");
  EXPECT_EQ(VisibleCaption("ab\xE6\x97\xA5", 5), "ab\xE6\x97\xA5");
}

}  // namespace
}  // namespace tavrel::unicode
