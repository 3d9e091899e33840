#include "platform/NameOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/ListedName.h"

namespace {

struct UpcaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::uint8_t step;
  std::int32_t delta;
};

constexpr UpcaseRun kUpcaseRuns[] = {
#include "platform/UpcaseTable.inc"
};

// One 16-bit unit as one to three bytes, the way UTF-8 encodes a code point:
// the encoding preserves order and no unit's bytes start another unit's.
void AppendUnit(char16_t unit, std::string& key) {
  if (unit < 0x80) {
    key += static_cast<char>(unit);
  } else if (unit < 0x800) {
    key += static_cast<char>(0xC0 | (unit >> 6));
    key += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    key += static_cast<char>(0xE0 | (unit >> 12));
    key += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    key += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at `at`; answers its length, or 0 when the
// bytes there are not a valid sequence (overlong, a surrogate, beyond
// U+10FFFF, cut short).
std::size_t Decode(std::string_view name, std::size_t at, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[at + i]); };
  const unsigned char lead = byte(0);
  const std::size_t left = name.size() - at;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2 || !IsContinuation(byte(1))) return 0;
    out = (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !IsContinuation(byte(1)) || !IsContinuation(byte(2))) return 0;
    out = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (out < 0x800 || (out >= 0xD800 && out <= 0xDFFF)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !IsContinuation(byte(1)) || !IsContinuation(byte(2)) || !IsContinuation(byte(3))) return 0;
    out = (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
          (byte(3) & 0x3F);
    if (out < 0x10000 || out > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

char16_t TavrelUpcase(char16_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c;
  // The last run that starts at or before c.
  std::size_t low = 0, high = std::size(kUpcaseRuns);
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (kUpcaseRuns[middle].first <= c) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == 0) return c;
  const UpcaseRun& run = kUpcaseRuns[low - 1];
  if (c > run.last || (c - run.first) % run.step != 0) return c;
  return static_cast<char16_t>(c + run.delta);
}

void TavrelAppendNameKey(std::string_view name, std::string& key) {
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[at]);
    if (lead == '\\') {
      AppendUnit(kTavrelListedBackslash, key);
      ++at;
      continue;
    }
    if (lead < 0x80) {
      key += static_cast<char>(lead >= 'a' && lead <= 'z' ? lead - 32 : lead);
      ++at;
      continue;
    }
    char32_t c;
    const std::size_t length = Decode(name, at, c);
    if (length == 0) {
      AppendUnit(static_cast<char16_t>(0xDC00 + lead), key);
      ++at;
      continue;
    }
    at += length;
    if (c < 0x10000) {
      AppendUnit(TavrelUpcase(static_cast<char16_t>(c)), key);
    } else {
      c -= 0x10000;
      AppendUnit(static_cast<char16_t>(0xD800 + (c >> 10)), key);
      AppendUnit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)), key);
    }
  }
}

void TavrelNameList::Add(std::string_view name, unsigned char tag) {
  Item item;
  item.word = 0;
  item.at = m_records.size();
  item.tag = tag;
  item.rank = name == "." ? 0 : name == ".." ? 1 : 2;
  TavrelAppendNameKey(name, m_records);
  item.keyLength = static_cast<std::uint16_t>(m_records.size() - item.at);
  m_records += '\0';
  m_records += name;
  m_records += '\0';
  item.length = static_cast<std::uint16_t>(m_records.size() - item.at);
  m_items.push_back(item);
}

void TavrelNameList::Sort() {
  const auto others = std::stable_partition(m_items.begin(), m_items.end(), [](const Item& item) { return item.rank < 2; });
  std::sort(m_items.begin(), others, [](const Item& a, const Item& b) { return a.rank < b.rank; });
  SortFrom(static_cast<std::size_t>(others - m_items.begin()), m_items.size(), 0);
}

// Sorts items [first, last), whose records agree in their first `depth`
// bytes, by the next eight, then each run that agrees in those by the eight
// after. Names in one folder often share a start ("IMG_", "file-0"), which
// this passes over with one load per item and level, where a comparison of
// whole records would read it again in every comparison. A run whose records
// end within these eight bytes holds equal records (the same name twice) and
// needs no more: the depth of calls is at most a record's length over eight.
void TavrelNameList::SortFrom(std::size_t first, std::size_t last, std::size_t depth) {
  for (std::size_t i = first; i < last; ++i) {
    Item& item = m_items[i];
    unsigned char bytes[8] = {};
    if (depth < item.length) {
      std::memcpy(bytes, m_records.data() + item.at + depth, std::min<std::size_t>(8, item.length - depth));
    }
    std::uint64_t word = 0;
    for (const unsigned char b : bytes) word = word << 8 | b;
    item.word = word;
  }
  const auto begin = m_items.begin();
  std::sort(begin + first, begin + last, [](const Item& a, const Item& b) { return a.word < b.word; });
  std::size_t runStart = first;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (i == last || m_items[i].word != m_items[runStart].word) {
      if (i - runStart > 1 && depth + 8 < m_items[runStart].length) SortFrom(runStart, i, depth + 8);
      runStart = i;
    }
  }
}
