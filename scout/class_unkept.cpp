// The display classes whose elements the viewer does not keep yet: B-spline surfaces
// and the revolved and projected complex shapes. Each registers placement functions that keep nothing, so that these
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
void rev_cplx_nothing(const PWRF_CPLXHEAD*, int, int, const PWRF_GEOMBUF*, const PWRF_GEOMBUF*,
                      const pwrf_point*) {}
void proj_cplx_nothing(const PWRF_CPLXHEAD*, int, const PWRF_GEOMBUF*, const PWRF_GEOMBUF*) {}

}  // namespace

void register_bsurf_class() { rdpwrf_bsurf(bsurf_nothing); }

void register_rev_complex_class() { rdpwrf_rev_cplx(rev_cplx_nothing); }
void register_proj_complex_class() { rdpwrf_proj_cplx(proj_cplx_nothing); }
