#include "platform/NameOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/ListedName.h"
#include "platform/win32.h"
#include "unicode/Utf8.h"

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
void AppendUnit(char16_t unit, std::string& key) { tavrel::unicode::AppendUtf8(unit, key); }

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
    // Each byte of an ill-formed sequence stands for a unit of its own.
    const char* p = name.data() + at;
    bool illFormed = false;
    char32_t c = tavrel::unicode::DecodeUtf8Next(p, name.data() + name.size(), &illFormed);
    const std::size_t length = static_cast<std::size_t>(p - (name.data() + at));
    if (illFormed) {
      for (std::size_t i = 0; i < length; ++i)
        AppendUnit(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(name[at + i])), key);
      at += length;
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

void TavrelNameList::Sort() { Sort(0, nullptr); }

bool TavrelNameList::Sort(std::size_t every, const std::function<bool()>& stopped) {
  m_every = stopped ? every : 0;
  m_untilCheck = m_every;
  m_stopped = &stopped;
  const auto others =
      std::stable_partition(m_items.begin(), m_items.end(), [](const Item& item) { return item.rank < 2; });
  std::sort(m_items.begin(), others, [](const Item& a, const Item& b) { return a.rank < b.rank; });
  const bool done = SortFrom(static_cast<std::size_t>(others - m_items.begin()), m_items.size(), 0);
  m_every = 0;
  m_stopped = nullptr;
  return done;
}

// Counts `handled` names towards the next check; true once stopped.
bool TavrelNameList::Stopped(std::size_t handled) {
  if (m_every == 0) return false;
  if (handled < m_untilCheck) {
    m_untilCheck -= handled;
    return false;
  }
  m_untilCheck = m_every;
  return (*m_stopped)();
}

// Sorts items [first, last) by their words. When Sort may be stopped, a
// range longer than a check's worth goes in pieces of that size, then merged
// pairwise, with a check after each piece and merge.
bool TavrelNameList::SortByWord(std::size_t first, std::size_t last) {
  const auto byWord = [](const Item& a, const Item& b) { return a.word < b.word; };
  const auto begin = m_items.begin();
  const std::size_t count = last - first;
  if (m_every == 0 || count <= m_every) {
    std::sort(begin + first, begin + last, byWord);
    return !Stopped(count);
  }
  const std::size_t piece = m_every;
  for (std::size_t at = first; at < last; at += piece) {
    const std::size_t end = std::min(at + piece, last);
    std::sort(begin + at, begin + end, byWord);
    if (Stopped(end - at)) return false;
  }
  for (std::size_t width = piece; width < count; width *= 2) {
    for (std::size_t at = first; at + width < last; at += 2 * width) {
      const std::size_t end = std::min(at + 2 * width, last);
      std::inplace_merge(begin + at, begin + at + width, begin + end, byWord);
      if (Stopped(end - at)) return false;
    }
  }
  return true;
}

// Sorts items [first, last), whose records agree in their first `depth`
// bytes, by the next eight, then each run that agrees in those by the eight
// after. Names in one folder often share a start ("IMG_", "file-0"), which
// this passes over with one load per item and level, where a comparison of
// whole records would read it again in every comparison. A run whose records
// end within these eight bytes holds equal records (the same name twice) and
// needs no more: the depth of calls is at most a record's length over eight.
bool TavrelNameList::SortFrom(std::size_t first, std::size_t last, std::size_t depth) {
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
  if (Stopped(last - first) || !SortByWord(first, last)) return false;
  std::size_t runStart = first;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (i == last || m_items[i].word != m_items[runStart].word) {
      if (i - runStart > 1 && depth + 8 < m_items[runStart].length && !SortFrom(runStart, i, depth + 8)) return false;
      runStart = i;
    }
  }
  return true;
}

int WINAPI TavrelCompareListedNames(LPCSTR a, DWORD aLength, LPCSTR b, DWORD bLength) {
  const std::string_view x(a, aLength);
  const std::string_view y(b, bLength);
  const auto plain = [](std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  const auto sign = [](int value) { return (value > 0) - (value < 0); };
  if (plain(x) && plain(y)) {
    // ASCII names are their own Linux names, and their keys upper-case a to z alone.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
      const char cx = upper(x[i]);
      const char cy = upper(y[i]);
      if (cx != cy) return cx < cy ? -1 : 1;
    }
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return sign(x.compare(y));
  }
  std::string linuxX, linuxY, keyX, keyY;
  TavrelAppendLinuxName(x, linuxX);
  TavrelAppendLinuxName(y, linuxY);
  TavrelAppendNameKey(linuxX, keyX);
  TavrelAppendNameKey(linuxY, keyY);
  if (const int byKey = keyX.compare(keyY)) return sign(byKey);
  return sign(linuxX.compare(linuxY));
}
