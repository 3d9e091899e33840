#include "unicode/DrawnText.h"

#include "unicode/Utf8.h"

namespace tavrel::unicode {

bool DrawnAsCodePoint(char32_t c) {
  return IsControl(c) || c == 0x00AD || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF || c == kListedEscape;
}

namespace {

// The scripts whose letters pass for each other's (Latin a, Cyrillic а,
// Greek α): 1 Latin, 2 Greek, 3 Cyrillic; 0 for any other character. Letters
// of the common blocks; the rarer ones go with them by their block.
int ConfusableScript(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
      (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x2C60 && c <= 0x2C7F) || (c >= 0xA720 && c <= 0xA7FF) ||
      (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
    return 1;
  if ((c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) || (c >= 0x1F00 && c <= 0x1FFF)) return 2;
  if ((c >= 0x400 && c <= 0x52F) || (c >= 0x1C80 && c <= 0x1C8F) || (c >= 0xA640 && c <= 0xA69F)) return 3;
  return 0;
}

// Combining marks of the common block, which stay within their letter's word.
bool IsCommonMark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

}  // namespace

// In each word (a run of such letters and their marks) of `out`,
// the letters of a script other than the word's own (the one most of its
// letters have, the first one's on a tie) become their code points' boxes:
// "pаypal" with a Cyrillic а draws unlike "paypal".
void MarkMixedScripts(std::vector<DrawnChar>& out) {
  std::size_t i = 0;
  while (i < out.size()) {
    const auto scriptAt = [&](std::size_t k) {
      return out[k].kind == DrawnChar::Kind::kChar ? ConfusableScript(out[k].value) : 0;
    };
    if (scriptAt(i) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    int counts[4] = {};
    int first = 0;
    for (; end < out.size(); ++end) {
      const int script = scriptAt(end);
      if (script == 0 && !(out[end].kind == DrawnChar::Kind::kChar && IsCommonMark(out[end].value))) break;
      if (first == 0) first = script;
      ++counts[script];
    }
    int own = first;
    for (int script = 1; script <= 3; ++script)
      if (counts[script] > counts[own]) own = script;
    for (std::size_t k = i; k < end; ++k)
      if (const int script = scriptAt(k); script != 0 && script != own) out[k].kind = DrawnChar::Kind::kCodePoint;
    i = end;
  }
}

namespace {

bool IsSpaceOrDot(const DrawnChar& item) {
  return item.kind == DrawnChar::Kind::kChar && (item.value == ' ' || item.value == '.');
}

// Boxes the trailing spaces and dots of the part out[begin, end).
void MarkPartEnd(std::vector<DrawnChar>& out, std::size_t begin, std::size_t end) {
  const std::size_t length = end - begin;
  const auto isDot = [&](std::size_t i) { return out[i].kind == DrawnChar::Kind::kChar && out[i].value == '.'; };
  if ((length == 1 && isDot(begin)) || (length == 2 && isDot(begin) && isDot(begin + 1))) return;
  for (std::size_t i = end; i > begin && IsSpaceOrDot(out[i - 1]); --i) out[i - 1].kind = DrawnChar::Kind::kCodePoint;
}

}  // namespace

DrawnChar::Kind DrawnKindOf(char32_t c) {
  return c == kListedBackslash ? DrawnChar::Kind::kBackslash
         : DrawnAsCodePoint(c) ? DrawnChar::Kind::kCodePoint
                               : DrawnChar::Kind::kChar;
}

void MarkPathPartEnds(std::vector<DrawnChar>& drawn) {
  std::size_t part = 0;  // where the current part starts
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].kind != DrawnChar::Kind::kChar || drawn[i].value != '\\') continue;
    MarkPartEnd(drawn, part, i);
    part = i + 1;
  }
  MarkPartEnd(drawn, part, drawn.size());
}

void DrawnForm(std::string_view utf8, TextKind kind, std::vector<DrawnChar>& out) {
  out.clear();
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  while (p < end) {
    const char* const start = p;
    bool illFormed = false;
    const char32_t c = DecodeUtf8Next(p, end, &illFormed);
    if (illFormed) {
      for (const char* b = start; b < p; ++b)
        out.push_back({static_cast<char32_t>(static_cast<unsigned char>(*b)), DrawnChar::Kind::kByte});
      continue;
    }
    out.push_back({c, DrawnKindOf(c)});
  }
  if (kind == TextKind::kPath) MarkPathPartEnds(out);
  MarkMixedScripts(out);
}

std::string VisibleCaption(std::string_view utf8, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<DrawnChar> drawn;
  DrawnForm(utf8, TextKind::kPlain, drawn);
  std::string out;
  std::string piece;
  for (const DrawnChar& item : drawn) {
    piece.clear();
    switch (item.kind) {
      case DrawnChar::Kind::kByte: piece = {'<', kHex[item.value >> 4], kHex[item.value & 15], '>'}; break;
      case DrawnChar::Kind::kCodePoint:
        piece = "<U+";
        for (int shift = item.value > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
          piece += kHex[(item.value >> shift) & 15];
        piece += '>';
        break;
      default: AppendUtf8(item.value, piece);  // the backslash stand-in too: a window list shows it as it is
    }
    if (out.size() + piece.size() > limit) break;
    out += piece;
  }
  return out;
}

}  // namespace tavrel::unicode
