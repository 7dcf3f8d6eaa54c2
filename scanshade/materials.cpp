// The materials pass: before anything is rendered the whole design file is read once with
// placement functions that only make the pen atom of every drawn element's level and
// colour, so the pen tables are complete before several threads read them.
// The callbacks take the reader's whole argument lists and use only the first four values.
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include <atomic>

#include "pen/pen.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/scanshade.h"
#include "tiler/tiler.h"

namespace {

// No worker runs during this pass, so the count is raised by a plain load and store rather
// than a locked increment on every element.
void note(int level, int color, int32_t rgb, int32_t rgb2) {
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
