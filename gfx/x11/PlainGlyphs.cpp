#include "gfx/x11/PlainGlyphs.h"

#include <hb-aat.h>
#include <hb-ot.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace kbt {

namespace {

// A font table's bytes, read big-endian; what lies past the end reads as
// absent (`ok` turns false).
class Table {
 public:
  Table(hb_face_t* face, hb_tag_t tag) : m_blob(hb_face_reference_table(face, tag)) {
    unsigned length = 0;
    m_data = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(m_blob, &length));
    m_size = m_data != nullptr ? length : 0;
  }
  ~Table() { hb_blob_destroy(m_blob); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  bool empty() const { return m_size == 0; }
  unsigned U16(std::uint64_t at) {
    if (at + 2 > m_size) return Bad();
    return static_cast<unsigned>(m_data[at]) << 8 | m_data[at + 1];
  }
  std::uint64_t U32(std::uint64_t at) { return static_cast<std::uint64_t>(U16(at)) << 16 | U16(at + 2); }
  unsigned Bad() {
    ok = false;
    return 0;
  }
  bool ok = true;

 private:
  hb_blob_t* m_blob;
  const std::uint8_t* m_data = nullptr;
  std::uint64_t m_size = 0;
};

// The glyphs of the coverage table at `at`, added to `into`.
bool ReadCoverage(Table& table, std::uint64_t at, hb_set_t* into) {
  const unsigned format = table.U16(at);
  const unsigned count = table.U16(at + 2);
  for (unsigned i = 0; i < count && table.ok; ++i) {
    if (format == 1) {
      hb_set_add(into, table.U16(at + 4 + 2 * i));
    } else if (format == 2) {
      const unsigned first = table.U16(at + 4 + 6 * i), last = table.U16(at + 6 + 6 * i);
      if (first <= last) hb_set_add_range(into, first, last);
    } else {
      return false;
    }
  }
  return table.ok;
}

// One lookup of GSUB or GPOS: its type (that of the lookups an extension
// holds) and where its subtables start.
struct Lookup {
  unsigned type = 0;
  unsigned flag = 0;
  std::vector<std::uint64_t> subtables;
};

bool ReadLookup(Table& table, unsigned index, unsigned extensionType, Lookup& lookup) {
  const std::uint64_t list = table.U16(8);
  if (index >= table.U16(list)) return false;
  const std::uint64_t at = list + table.U16(list + 2 + 2 * static_cast<std::uint64_t>(index));
  lookup.type = table.U16(at);
  lookup.flag = table.U16(at + 2);
  const bool extension = lookup.type == extensionType;
  const unsigned count = table.U16(at + 4);
  for (unsigned i = 0; i < count && table.ok; ++i) {
    std::uint64_t subtable = at + table.U16(at + 6 + 2 * static_cast<std::uint64_t>(i));
    if (extension) {
      const unsigned type = table.U16(subtable + 2);
      if (table.U16(subtable) != 1 || type == extensionType || (i > 0 && type != lookup.type)) return false;
      lookup.type = type;
      subtable += table.U32(subtable + 4);
    }
    lookup.subtables.push_back(subtable);
  }
  return table.ok;
}

// The glyphs of the coverage table at `at` in coverage index order.
bool ReadCoverageInOrder(Table& table, std::uint64_t at, std::vector<hb_codepoint_t>& glyphs) {
  const unsigned format = table.U16(at);
  const unsigned count = table.U16(at + 2);
  for (unsigned i = 0; i < count && table.ok; ++i) {
    if (format == 1) {
      glyphs.push_back(table.U16(at + 4 + 2 * i));
    } else if (format == 2) {
      const unsigned first = table.U16(at + 4 + 6 * i), last = table.U16(at + 6 + 6 * i);
      for (unsigned glyph = first; glyph <= last && table.ok; ++glyph) glyphs.push_back(glyph);
    } else {
      return false;
    }
  }
  return table.ok;
}

// The class of `glyph` in the class definition at `at` (0 for none: every
// glyph is in class 0).
unsigned ClassOf(Table& table, std::uint64_t at, hb_codepoint_t glyph) {
  if (at == 0) return 0;
  const unsigned format = table.U16(at);
  if (format == 1) {
    const unsigned start = table.U16(at + 2), count = table.U16(at + 4);
    return glyph >= start && glyph - start < count ? table.U16(at + 6 + 2 * static_cast<std::uint64_t>(glyph - start))
                                                   : 0;
  }
  if (format != 2) return table.Bad();
  unsigned low = 0, high = table.U16(at + 2);
  while (low < high && table.ok) {
    const unsigned middle = (low + high) / 2;
    const std::uint64_t range = at + 4 + 6 * static_cast<std::uint64_t>(middle);
    if (glyph < table.U16(range))
      high = middle;
    else if (glyph > table.U16(range + 2))
      low = middle + 1;
    else
      return table.U16(range + 4);
  }
  return 0;
}

// One position of a contextual rule: a glyph, the glyphs of a class, or the
// glyphs of a class in a coverage (the first input glyph of a class rule).
struct Position {
  enum Kind { kGlyph, kClass, kCoveredClass } kind;
  unsigned value;              // the glyph or the class
  std::uint64_t classDef = 0;  // where the class definition is, 0 for none
  std::uint64_t coverage = 0;
};

// The glyphs of `plain` at a position, as a new set; those of a class are
// made once per class definition and class.
class PositionSets {
 public:
  PositionSets(Table& table, const hb_set_t* plain) : m_table(table), m_plain(plain) {}
  ~PositionSets() {
    for (auto& [at, classes] : m_classes)
      for (auto& [value, set] : classes) hb_set_destroy(set);
    for (auto& [key, set] : m_covered) hb_set_destroy(set);
  }
  PositionSets(const PositionSets&) = delete;
  PositionSets& operator=(const PositionSets&) = delete;

  // A reference (hb_set_destroy() it) to the set of a position.
  hb_set_t* Make(const Position& position) {
    if (position.kind == Position::kGlyph) {
      hb_set_t* set = hb_set_create();
      hb_set_add(set, position.value);
      return set;
    }
    if (position.kind == Position::kClass) return hb_set_reference(ClassSet(position.classDef, position.value));
    hb_set_t*& covered = m_covered[{position.coverage, position.classDef, position.value}];
    if (covered == nullptr) {
      covered = hb_set_create();
      if (!ReadCoverage(m_table, position.coverage, covered)) m_table.Bad();
      hb_set_intersect(covered, ClassSet(position.classDef, position.value));
    }
    return hb_set_reference(covered);
  }

 private:
  // The glyphs of `plain` in each class of a class definition are sorted
  // out at once, the first time it is asked for.
  hb_set_t* ClassSet(std::uint64_t classDef, unsigned value) {
    std::map<unsigned, hb_set_t*>& classes = m_classes[classDef];
    if (classes.empty()) {
      classes[0] = hb_set_create();
      hb_codepoint_t glyph = HB_SET_VALUE_INVALID;
      while (hb_set_next(m_plain, &glyph)) {
        hb_set_t*& set = classes[ClassOf(m_table, classDef, glyph)];
        if (set == nullptr) set = hb_set_create();
        hb_set_add(set, glyph);
      }
    }
    hb_set_t*& set = classes[value];
    if (set == nullptr) set = hb_set_create();
    return set;
  }

  Table& m_table;
  const hb_set_t* m_plain;
  std::map<std::uint64_t, std::map<unsigned, hb_set_t*>> m_classes;  // class definition -> class -> glyphs
  std::map<std::tuple<std::uint64_t, std::uint64_t, unsigned>, hb_set_t*> m_covered;  // coverage, definition, class
};

// The first two positions (in the order of the text) of a rule, or its one,
// added to `rules` as new sets: the backtrack is stored nearest first.
void AddWindow(const std::vector<Position>& backtrack, const Position& first, const std::vector<Position>& rest,
               const std::vector<Position>& lookahead, PositionSets& sets, std::vector<std::vector<hb_set_t*>>& rules) {
  const Position* window[2];
  std::size_t count = 0;
  const auto add = [&](const Position& position) {
    if (count < 2) window[count++] = &position;
  };
  for (auto it = backtrack.rbegin(); it != backtrack.rend(); ++it) add(*it);
  add(first);
  for (const Position& position : rest) add(position);
  for (const Position& position : lookahead) add(position);
  std::vector<hb_set_t*> made;
  for (std::size_t i = 0; i < count; ++i) made.push_back(sets.Make(*window[i]));
  rules.push_back(std::move(made));
}

// `count` glyphs or classes (of `classDef`) from `at`.
std::vector<Position> ReadPositions(Table& table, std::uint64_t at, unsigned count, bool classes,
                                    std::uint64_t classDef) {
  std::vector<Position> positions;
  for (unsigned i = 0; i < count && table.ok; ++i)
    positions.push_back(
        {classes ? Position::kClass : Position::kGlyph, table.U16(at + 2 * static_cast<std::uint64_t>(i)), classDef});
  return positions;
}

// The rules of a contextual subtable (`chained` or not) of any format, each
// as its first two positions (AddWindow).
bool ReadContextRules(Table& table, std::uint64_t at, bool chained, PositionSets& sets,
                      std::vector<std::vector<hb_set_t*>>& rules) {
  const unsigned format = table.U16(at);
  if (format == 3) {
    std::vector<hb_set_t*> coverages;
    std::uint64_t next = at + 2;
    const int groups = chained ? 3 : 1;
    for (int group = 0; group < groups && table.ok; ++group) {
      const unsigned count = table.U16(next);
      // Context format 3 has its count of lookup records between the glyph
      // count and the coverages.
      next += chained ? 2 : 4;
      const std::size_t start = coverages.size();
      for (unsigned i = 0; i < count && table.ok; ++i, next += 2) {
        hb_set_t* coverage = hb_set_create();
        coverages.push_back(coverage);
        if (!ReadCoverage(table, at + table.U16(next), coverage)) table.Bad();
      }
      if (chained && group == 0) std::reverse(coverages.begin() + static_cast<std::ptrdiff_t>(start), coverages.end());
    }
    for (std::size_t k = 2; k < coverages.size(); ++k) hb_set_destroy(coverages[k]);
    if (coverages.size() > 2) coverages.resize(2);
    rules.push_back(std::move(coverages));
    return table.ok;
  }
  if (format != 1 && format != 2) return false;
  const bool classes = format == 2;
  const std::uint64_t coverage = at + table.U16(at + 2);
  const auto classDefAt = [&](std::uint64_t field) -> std::uint64_t {
    const unsigned offset = table.U16(field);
    return offset == 0 ? 0 : at + offset;
  };
  // Where the class definitions are (format 2), and the rule sets.
  std::uint64_t backtrackDef = 0, inputDef = 0, lookaheadDef = 0, setCountAt = at + 4;
  if (classes && chained) {
    backtrackDef = classDefAt(at + 4);
    inputDef = classDefAt(at + 6);
    lookaheadDef = classDefAt(at + 8);
    setCountAt = at + 10;
  } else if (classes) {
    backtrackDef = lookaheadDef = inputDef = classDefAt(at + 4);
    setCountAt = at + 6;
  }
  std::vector<hb_codepoint_t> firsts;
  if (!classes && !ReadCoverageInOrder(table, coverage, firsts)) return false;
  const unsigned setCount = table.U16(setCountAt);
  for (unsigned i = 0; i < setCount && table.ok; ++i) {
    const unsigned setOffset = table.U16(setCountAt + 2 + 2 * static_cast<std::uint64_t>(i));
    if (setOffset == 0) continue;
    if (!classes && i >= firsts.size()) break;
    const std::uint64_t set = at + setOffset;
    const Position first =
        classes ? Position{Position::kCoveredClass, i, inputDef, coverage} : Position{Position::kGlyph, firsts[i]};
    const unsigned ruleCount = table.U16(set);
    for (unsigned r = 0; r < ruleCount && table.ok; ++r) {
      const std::uint64_t rule = set + table.U16(set + 2 + 2 * static_cast<std::uint64_t>(r));
      std::vector<Position> backtrack, rest, lookahead;
      if (chained) {
        const unsigned backtrackCount = table.U16(rule);
        backtrack = ReadPositions(table, rule + 2, backtrackCount, classes, backtrackDef);
        const std::uint64_t input = rule + 2 + 2 * static_cast<std::uint64_t>(backtrackCount);
        const unsigned inputCount = table.U16(input);
        if (inputCount == 0) return false;
        rest = ReadPositions(table, input + 2, inputCount - 1, classes, inputDef);
        const std::uint64_t ahead = input + 2 * static_cast<std::uint64_t>(inputCount);
        lookahead = ReadPositions(table, ahead + 2, table.U16(ahead), classes, lookaheadDef);
      } else {
        const unsigned inputCount = table.U16(rule);
        if (inputCount == 0) return false;
        rest = ReadPositions(table, rule + 4, inputCount - 1, classes, inputDef);
      }
      AddWindow(backtrack, first, rest, lookahead, sets, rules);
    }
  }
  return table.ok;
}

// A legacy 'kern' table whose subtables move the two glyphs of a pair along
// the line, each by a value of the pair alone: the OpenType version with
// horizontal subtables of formats 0 and 2, not minimum, not cross-stream.
// No table at all passes too.
bool KernIsPairwise(hb_face_t* face) {
  Table kern(face, HB_TAG('k', 'e', 'r', 'n'));
  if (kern.empty()) return true;
  if (kern.U16(0) != 0) return false;
  const unsigned count = kern.U16(2);
  std::uint64_t at = 4;
  for (unsigned i = 0; i < count && kern.ok; ++i) {
    const unsigned length = kern.U16(at + 2);
    const unsigned coverage = kern.U16(at + 4);
    const unsigned format = coverage >> 8;
    if ((format != 0 && format != 2) || (coverage & 0x07) != 0x01) return false;
    // A large last subtable's length does not fit its 16 bits.
    if (i + 1 < count && length < 6) return false;
    at += length;
  }
  return kern.ok;
}

constexpr unsigned kIgnoreBaseGlyphs = 0x0002;

// What the lookups of `plan` in `tag` keep out of `plain` (taken out of it)
// and the pairs they ban.
bool SortLookups(hb_face_t* face, hb_shape_plan_t* plan, hb_tag_t tag, hb_set_t* plain,
                 std::unordered_set<std::uint32_t>& pairs,
                 std::vector<std::pair<hb_set_t*, hb_set_t*>>& coveragePairs) {
  const bool positioning = tag == HB_OT_TAG_GPOS;
  Table table(face, tag);
  if (table.empty()) return true;
  hb_set_t* lookups = hb_set_create();
  hb_ot_shape_plan_collect_lookups(plan, tag, lookups);
  bool ok = true;
  hb_set_t* input = hb_set_create();
  std::set<std::pair<hb_set_t*, hb_set_t*>> seen;
  hb_codepoint_t index = HB_SET_VALUE_INVALID;
  while (ok && hb_set_next(lookups, &index)) {
    Lookup lookup;
    if (!ReadLookup(table, index, positioning ? 9 : 7, lookup)) {
      ok = false;
      break;
    }
    // Whether the lookup can act only as read here; else the glyphs it may
    // start on are kept out. Skipping base glyphs would make glyphs apart
    // in the text neighbours to the lookup.
    bool known = (lookup.flag & kIgnoreBaseGlyphs) == 0;
    const unsigned contextual = positioning ? 7 : 5, chained = positioning ? 8 : 6;
    if (!known) {
    } else if (lookup.type == contextual || lookup.type == chained) {
      // Each rule of each subtable acts only where the text matches it.
      std::vector<std::vector<hb_set_t*>> rules;
      {
        PositionSets sets(table, plain);
        for (std::uint64_t at : lookup.subtables)
          if (!ReadContextRules(table, at, lookup.type == chained, sets, rules)) known = false;
      }
      for (std::vector<hb_set_t*>& rule : rules) {
        if (known && rule.size() == 1) hb_set_subtract(plain, rule[0]);
        // Rules of classes share their sets, and their pairs are kept once;
        // a pair of single glyphs goes with the ligatures'.
        if (known && rule.size() == 2 && hb_set_get_population(rule[0]) == 1 && hb_set_get_population(rule[1]) == 1) {
          pairs.insert(hb_set_get_min(rule[0]) << 16 | hb_set_get_min(rule[1]));
        } else if (known && rule.size() == 2 && seen.insert({rule[0], rule[1]}).second) {
          coveragePairs.emplace_back(rule[0], rule[1]);
          continue;
        }
        for (hb_set_t* set : rule) hb_set_destroy(set);
      }
    } else if (!positioning && lookup.type == 4) {
      // Each ligature of a set starts with the glyph of the set's index in
      // the coverage; its components follow from the second on.
      for (std::uint64_t at : lookup.subtables) {
        std::vector<hb_codepoint_t> firsts;
        if (table.U16(at) != 1 || !ReadCoverageInOrder(table, at + table.U16(at + 2), firsts)) {
          known = false;
          continue;
        }
        const unsigned sets = std::min<unsigned>(table.U16(at + 4), static_cast<unsigned>(firsts.size()));
        for (unsigned i = 0; i < sets && table.ok; ++i) {
          const std::uint64_t set = at + table.U16(at + 6 + 2 * static_cast<std::uint64_t>(i));
          const unsigned count = table.U16(set);
          for (unsigned k = 0; k < count && table.ok; ++k) {
            const std::uint64_t ligature = set + table.U16(set + 2 + 2 * static_cast<std::uint64_t>(k));
            if (table.U16(ligature + 2) < 2)
              hb_set_del(plain, firsts[i]);
            else
              pairs.insert(firsts[i] << 16 | table.U16(ligature + 4));
          }
        }
      }
    } else if (positioning && lookup.type == 1) {
    } else if (positioning && lookup.type == 2) {
      // Pairs that change the second glyph as well pass it by: it starts no
      // pair of its own.
      for (std::uint64_t at : lookup.subtables) {
        const unsigned format = table.U16(at);
        if ((format != 1 && format != 2) || table.U16(at + 6) != 0) known = false;
      }
    } else if (positioning && lookup.type >= 4 && lookup.type <= 6) {
      // Mark attachment acts on a glyph of its mark coverage.
      for (std::uint64_t at : lookup.subtables) {
        hb_set_t* marks = hb_set_create();
        if (table.U16(at) != 1 || !ReadCoverage(table, at + table.U16(at + 2), marks))
          known = false;
        else
          hb_set_subtract(plain, marks);
        hb_set_destroy(marks);
      }
    } else {
      known = false;
    }
    if (!table.ok) ok = false;
    if (!known) {
      hb_set_clear(input);
      hb_ot_layout_lookup_collect_glyphs(face, tag, index, nullptr, input, nullptr, nullptr);
      hb_set_subtract(plain, input);
    }
  }
  hb_set_destroy(input);
  hb_set_destroy(lookups);
  return ok;
}

}  // namespace

PlainGlyphs::PlainGlyphs(hb_face_t* face, hb_shape_plan_t* plan, const hb_set_t* candidates)
    : m_glyphs(hb_set_create()) {
  // Graphite tables ('Silf') would have HarfBuzz shape with Graphite.
  if (hb_aat_layout_has_substitution(face) || hb_aat_layout_has_positioning(face) || hb_aat_layout_has_tracking(face) ||
      !Table(face, HB_TAG('S', 'i', 'l', 'f')).empty() || !KernIsPairwise(face))
    return;
  hb_set_union(m_glyphs, candidates);
  hb_codepoint_t glyph = HB_SET_VALUE_INVALID;
  std::vector<hb_codepoint_t> classed;
  while (hb_set_next(m_glyphs, &glyph)) {
    const hb_ot_layout_glyph_class_t kind = hb_ot_layout_get_glyph_class(face, glyph);
    if (kind == HB_OT_LAYOUT_GLYPH_CLASS_MARK || kind == HB_OT_LAYOUT_GLYPH_CLASS_LIGATURE) classed.push_back(glyph);
  }
  for (hb_codepoint_t each : classed) hb_set_del(m_glyphs, each);
  if (!SortLookups(face, plan, HB_OT_TAG_GSUB, m_glyphs, m_pairs, m_coveragePairs) ||
      !SortLookups(face, plan, HB_OT_TAG_GPOS, m_glyphs, m_pairs, m_coveragePairs))
    hb_set_clear(m_glyphs);
}

PlainGlyphs::~PlainGlyphs() {
  hb_set_destroy(m_glyphs);
  for (const auto& [first, second] : m_coveragePairs) {
    hb_set_destroy(first);
    hb_set_destroy(second);
  }
}

bool PlainGlyphs::MayFollow(hb_codepoint_t first, hb_codepoint_t second) const {
  if (m_pairs.count(first << 16 | second) != 0) return false;
  for (const auto& [before, after] : m_coveragePairs)
    if (hb_set_has(before, first) && hb_set_has(after, second)) return false;
  return true;
}

}  // namespace kbt
