// The materials pass: before anything is rendered the whole design file is read once with
// placement functions that only make the pen atom of every drawn element's level and
// colour, so the pen tables are complete before several threads read them.
// The callbacks take the reader's whole argument lists and use only the first four values.
// A pass cut into ranges notes the ranges after the first on their own threads apart; their
// atoms are made after the pass, range by range, so that the table comes out as from one
// pass in file order.
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "pen/pen.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/scanshade.h"
#include "tiler/tiler.h"

namespace {

// What a range after the first notes: the elements, and each level and colour with the
// values of its first element, in the order first seen (an atom takes its symbology from
// the first element of its level and colour). Each on cache lines of its own: its thread
// counts in it with every element.
struct alignas(64) RangeNotes {
  struct Key {
    int level, color;
    int32_t rgb, rgb2;
  };
  long count = 0;
  std::vector<Key> keys;
  std::unordered_set<uint64_t> seen;
  uint64_t last = UINT64_MAX;  // most elements share the one before's level and colour
};
std::vector<RangeNotes> range_notes;  // ranges 1.. of the pass

// No renderer runs during this pass, so the count is raised by a plain load and store
// rather than a locked increment on every element; only the pass's own thread does so.
void note(int level, int color, int32_t rgb, int32_t rgb2) {
  if (pwrf_pass_range > 0) {
    RangeNotes& n = range_notes[(size_t)pwrf_pass_range - 1];
    n.count++;
    const uint64_t key = (uint64_t)(uint32_t)level << 32 | (uint32_t)color;
    if (key == n.last) return;
    n.last = key;
    if (n.seen.insert(key).second) n.keys.push_back({level, color, rgb, rgb2});
    return;
  }
  tiler_count.store(tiler_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  PEN_ATOM* atom = nullptr;
  pen_table_lookup(level, color, rgb, rgb2, &atom);
}

void note_head(const PWRF_CPLXHEAD* h) { note(h->level, h->color, h->rgb, h->rgb2); }

void m_lstring(PWRF_HEAD, int, const pwrf_point*, PWRF_TAIL) { note(level, color, rgb, rgb2); }
void m_shape(PWRF_HEAD, int, const pwrf_point*, int, PWRF_TAIL) { note(level, color, rgb, rgb2); }
void m_ellipse(PWRF_HEAD, const real*, const real*, const real*, real, real, int, PWRF_TAIL) {
  note(level, color, rgb, rgb2);
}
void m_arc(PWRF_HEAD, const real*, const real*, const real*, real, real, real, real,
           PWRF_TAIL) {}
void m_text(PWRF_HEAD, const real*, const real*, const real*, real, real, int, const char*,
            int, PWRF_TAIL) {}
void m_bsurf(PWRF_HEAD, int, int, int, int, const pwrf_point*, const real*, const real*,
             const real*, int, const real*, int, int, int, PWRF_TAIL) {
  note(level, color, rgb, rgb2);
}
void m_facet(PWRF_HEAD, int, const pwrf_point*, const pwrf_point*, const real*, const real*,
             int, int) {
  note(level, color, rgb, rgb2);
}
void m_light(PWRF_HEAD, const PWRF_LIGHT*) {}
void m_control(PWRF_HEAD, const char*, const real*) {}
void m_cshape(PWRF_HEAD, int, const pwrf_point*, const char*, int, PWRF_TAIL) {
  note(level, color, rgb, rgb2);
}
void m_csurf(PWRF_HEAD, int, const pwrf_point*, const char*, int, const pwrf_point*,
             const char*, int, PWRF_TAIL) {
  note(level, color, rgb, rgb2);
}
void m_rev_cplx(const PWRF_CPLXHEAD* h, int, int, const PWRF_GEOMBUF*, const PWRF_GEOMBUF*,
                const pwrf_point*) {
  note_head(h);
}
void m_projected_line2(const PWRF_CPLXHEAD* h, real, real, real, const pwrf_point*,
                       const pwrf_point*) {
  note_head(h);
}
void m_projected_arc2(const PWRF_CPLXHEAD* h, real, real, real, const pwrf_point*,
                      const pwrf_point*) {
  note_head(h);
}
void m_revolved_line2(const PWRF_CPLXHEAD* h, real, real, real, real, const pwrf_point*,
                      const pwrf_point*) {
  note_head(h);
}
void m_revolved_arc2(const PWRF_CPLXHEAD* h, real, real, real, real, const pwrf_point*,
                     const pwrf_point*) {
  note_head(h);
}
void m_proj_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) { note(level, color, rgb, rgb2); }
void m_rev_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) { note(level, color, rgb, rgb2); }
void m_rev_line(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) { note(level, color, rgb, rgb2); }
void m_bspline(int, int, int, int32_t, int, int, const real*, int, const pwrf_point*,
               const real*, int) {}

}  // namespace

void dispatch_pwrf_capture_materials() {
  // line strings and shapes are read without their vertices
  rdpwrf_lstring_heads(m_lstring);
  rdpwrf_shape_heads(m_shape);
  rdpwrf_ellipse(m_ellipse);
  rdpwrf_arc(m_arc);
  rdpwrf_text(m_text);
  rdpwrf_bsurf(m_bsurf);
  rdpwrf_facet(m_facet);
  rdpwrf_light(m_light);
  rdpwrf_control(m_control);
  rdpwrf_cshape(m_cshape);
  // Complex shapes and projected complex elements go through the reader's own splitting,
  // so their pieces count as pieces.
  rdpwrf_complex_shape2(pwrf_place_complex_shape2);
  rdpwrf_proj_cplx(pwrf_place_proj_cplx);
  rdpwrf_csurf(m_csurf);
  rdpwrf_rev_cplx(m_rev_cplx);
  rdpwrf_projected_line2(m_projected_line2);
  rdpwrf_projected_arc2(m_projected_arc2);
  rdpwrf_revolved_line2(m_revolved_line2);
  rdpwrf_revolved_arc2(m_revolved_arc2);
  rdpwrf_proj_arc(m_proj_arc);
  rdpwrf_rev_arc(m_rev_arc);
  rdpwrf_rev_line(m_rev_line);
  rdpwrf_bspline(m_bspline);
}

void capture_materials(PWRF_FILE* f, int threads) {
  range_notes.assign(threads > 1 ? (size_t)threads * PWRF_PASS_RANGES_PER_THREAD - 1 : 0,
                     RangeNotes{});
  pwrf_set_pass_threads(threads);
  pwrf_load_geometry_split(f);
  for (const RangeNotes& n : range_notes) {
    tiler_count.fetch_add((int)n.count, std::memory_order_relaxed);
    for (const RangeNotes::Key& k : n.keys) {
      PEN_ATOM* atom = nullptr;
      pen_table_lookup(k.level, k.color, k.rgb, k.rgb2, &atom);
    }
  }
  range_notes.clear();
}
