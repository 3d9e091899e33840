#pragma once

#include <hb.h>

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kbt {

// The glyphs of `face` that HarfBuzz, shaping a left-to-right text of them
// alone with `plan`, neither substitutes nor positions except through their
// neighbours one by one, provided the text holds none of the banned pairs:
// in such a text, a glyph's position is its own (its advance and single
// adjustments) plus what a pair adjustment with the glyph before it and one
// with the glyph after it add, whatever the rest of the text holds. So a text
// of these glyphs is laid out from the shaping of its pairs.
//
// Read from the font's own tables, the lookups that `plan` applies:
// - a substitution or positioning lookup that could act on one of the glyphs
//   (its first input glyph), other than those below, keeps it out;
// - a ligature, or a rule of a contextual lookup (glyphs, classes or
//   coverages), acts only where consecutive glyphs match each of its parts:
//   one of one part keeps its glyphs out, a longer one bans the pairs of its
//   first two parts;
// - pair adjustments that change the first glyph alone, single adjustments and
//   the attachment of marks (the glyphs are none of the marks) keep them in;
// - so does a legacy 'kern' table of horizontal pair tables (formats 0, 2),
//   which moves the two glyphs of a pair;
// - a mark or a ligature (by the font's glyph classes) stays out, and so does
//   every glyph of a face with AAT or Graphite tables, not looked into.
class PlainGlyphs {
 public:
  // `candidates` are the glyphs to look at.
  PlainGlyphs(hb_face_t* face, hb_shape_plan_t* plan, const hb_set_t* candidates);
  ~PlainGlyphs();
  PlainGlyphs(const PlainGlyphs&) = delete;
  PlainGlyphs& operator=(const PlainGlyphs&) = delete;

  bool Has(hb_codepoint_t glyph) const { return hb_set_has(m_glyphs, glyph); }
  // False when `first` followed by `second` is a banned pair.
  bool MayFollow(hb_codepoint_t first, hb_codepoint_t second) const;
  unsigned Count() const { return hb_set_get_population(m_glyphs); }

 private:
  hb_set_t* m_glyphs;
  std::unordered_set<std::uint32_t> m_pairs;                     // first << 16 | second
  std::vector<std::pair<hb_set_t*, hb_set_t*>> m_coveragePairs;  // first's coverage, second's
};

}  // namespace kbt
