#include "gfx/x11/PlainGlyphs.h"

#include <hb-aat.h>
#include <hb-ot.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
  bool ok = true;

 private:
  unsigned Bad() {
    ok = false;
    return 0;
  }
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

// A contextual subtable of format 3: the coverages of each of its positions,
// in the order of the text (the backtrack is stored nearest first).
bool ReadCoverageRule(Table& table, std::uint64_t at, bool chained, std::vector<hb_set_t*>& coverages) {
  if (table.U16(at) != 3) return false;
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
      if (!ReadCoverage(table, at + table.U16(next), coverage)) return false;
    }
    if (chained && group == 0) std::reverse(coverages.begin() + static_cast<std::ptrdiff_t>(start), coverages.end());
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
      std::vector<std::vector<hb_set_t*>> rules;
      for (std::uint64_t at : lookup.subtables) {
        rules.emplace_back();
        if (!ReadCoverageRule(table, at, lookup.type == chained, rules.back())) known = false;
      }
      for (std::vector<hb_set_t*>& rule : rules) {
        if (known && rule.size() == 1) hb_set_subtract(plain, rule[0]);
        if (known && rule.size() >= 2) {
          coveragePairs.emplace_back(rule[0], rule[1]);
          for (std::size_t k = 2; k < rule.size(); ++k) hb_set_destroy(rule[k]);
        } else {
          for (hb_set_t* set : rule) hb_set_destroy(set);
        }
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
