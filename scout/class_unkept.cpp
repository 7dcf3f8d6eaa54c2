// The display classes whose elements the viewer does not keep yet: B-spline surfaces,
// projected and revolved arc surfaces and the revolved and projected
// complex shapes. Each registers placement functions that keep nothing, so that these
// elements neither reach the reader's default messages nor the display tree; their draw
// methods stay the do-nothing defaults.

#include "scout/display_tree.h"
#include "rdpwrf/rdpwrf.h"

namespace {

// The common head (level, colour, rgb, surface word) and tail (attribute words, file
// index, symbology) of the reader's placement calls, unnamed.
#define UNREAD_HEAD int, int, int32_t, int32_t
#define UNREAD_TAIL const uint16_t*, int, int

void bsurf_nothing(UNREAD_HEAD, int, int, int, int, const pwrf_point*, const real*, const real*,
                   const real*, int, const real*, int, int, int, UNREAD_TAIL) {}
void rev_line_nothing(UNREAD_HEAD, const real*, const real*, int, UNREAD_TAIL) {}
void proj_arc_nothing(UNREAD_HEAD, const real*, const real*, int, UNREAD_TAIL) {}
void rev_arc_nothing(UNREAD_HEAD, const real*, const real*, int, UNREAD_TAIL) {}
void projected_arc2_nothing(const PWRF_CPLXHEAD*, real, real, real, const pwrf_point*,
                            const pwrf_point*) {}
void revolved_line2_nothing(const PWRF_CPLXHEAD*, real, real, real, real, const pwrf_point*,
                            const pwrf_point*) {}
void revolved_arc2_nothing(const PWRF_CPLXHEAD*, real, real, real, real, const pwrf_point*,
                           const pwrf_point*) {}
void rev_cplx_nothing(const PWRF_CPLXHEAD*, int, int, const PWRF_GEOMBUF*, const PWRF_GEOMBUF*,
                      const pwrf_point*) {}
void proj_cplx_nothing(const PWRF_CPLXHEAD*, int, const PWRF_GEOMBUF*, const PWRF_GEOMBUF*) {}

}  // namespace

void register_bsurf_class() { rdpwrf_bsurf(bsurf_nothing); }

void register_proj_arc_class() {
  rdpwrf_rev_line(rev_line_nothing);
  rdpwrf_proj_arc(proj_arc_nothing);
  rdpwrf_projected_arc2(projected_arc2_nothing);
  rdpwrf_revolved_line2(revolved_line2_nothing);
}

void register_rev_arc_class() {
  rdpwrf_rev_arc(rev_arc_nothing);
  rdpwrf_revolved_arc2(revolved_arc2_nothing);
}

void register_rev_complex_class() { rdpwrf_rev_cplx(rev_cplx_nothing); }
void register_proj_complex_class() { rdpwrf_proj_cplx(proj_cplx_nothing); }
