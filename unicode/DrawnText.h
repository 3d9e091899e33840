// What a line of text draws for each of its characters, so that two texts
// that differ never draw alike: characters that would draw as nothing, as
// the same box, or that would move the rest of the line (control and
// format characters, bidirectional controls, bytes that are not UTF-8)
// draw as marks of their own. The text itself is never changed: only what
// is drawn of it, and the caption handed to the window system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::unicode {

// What the platform lists in place of a backslash a Linux name holds, and
// the escape it lists before a U+F05C of the name itself
// (platform/ListedName.h).
inline constexpr char32_t kListedBackslash = 0xF05C;
inline constexpr char32_t kListedEscape = 0xF05D;

struct DrawnChar {
  enum class Kind : std::uint8_t {
    kChar,       // `value` drawn as the character it is
    kCodePoint,  // a box holding `value`'s code point in hexadecimal
    kByte,       // a box of another look holding `value`, a byte that is not UTF-8
    kBackslash,  // the mark of a backslash a Linux name holds (unlike any character)
  };
  char32_t value;
  Kind kind;
  bool operator==(const DrawnChar& other) const { return value == other.value && kind == other.kind; }
};

// Characters drawn as their code point's box: C0 and C1 controls and DEL,
// the invisible format characters (zero-width space, joiners, word joiner,
// invisible operators, the byte order mark, soft hyphen), every
// bidirectional control (marks, embeddings, overrides, isolates), the line
// and paragraph separators, and the platform's listing escape U+F05D.
bool DrawnAsCodePoint(char32_t c);

// What the text kinds add to the marks every text gets.
enum class TextKind : std::uint8_t {
  kPlain,
  // A path or a name: the spaces and dots that end one of its parts (a name
  // between backslashes, or the last) are drawn as their code points' boxes,
  // so that "a " differs from "a" and ". " from "."; the parts "." and ".."
  // stay as they are.
  kPath,
};

// `utf8` as it is drawn, one item per character or per byte that is not
// part of a well-formed UTF-8 sequence, in logical order (replaces `out`).
// Besides the characters above, a Latin, Greek or Cyrillic letter inside a
// word of another of those scripts is drawn as its code point's box, so
// that a name spelt with a look-alike letter of another script does not
// pass for the other name.
void DrawnForm(std::string_view utf8, TextKind kind, std::vector<DrawnChar>& out);

// The passes DrawnForm makes over the characters it decoded, for a text
// decoded otherwise (a code page's UTF-16): each character's kind by itself
// (the backslash stand-in, DrawnAsCodePoint's characters, or kChar), then,
// for a path, its parts' ending spaces and dots, then letters of another
// script among a word's.
DrawnChar::Kind DrawnKindOf(char32_t c);
void MarkPathPartEnds(std::vector<DrawnChar>& drawn);
void MarkMixedScripts(std::vector<DrawnChar>& drawn);

// `utf8` as a window caption may show it: every character DrawnForm draws
// as its code point's box is written "<U+XXXX>" and every byte that is not
// UTF-8 "<XX>" (upper-case hexadecimal), so the caption is valid UTF-8 without a
// control character (no ESC, BEL or newline reaches a window list or a
// terminal) and without a character that reorders it. Cut at a character
// boundary before `limit` bytes are reached.
std::string VisibleCaption(std::string_view utf8, std::size_t limit);

}  // namespace tavrel::unicode
