// Stand-ins for the curved kinds until their tiling exists: filled ellipses, surfaces of
// projection and revolution, their pieces, B-spline surfaces and revolved complex shapes
// are accepted and place nothing. Each is replaced by the function of the same name when
// the swept-surface tiling is written.
#include "tiler/tiler.h"

void place_ellipse_atom(PEN_ATOM*, const real*, const real*, const real*, real, real) {}
void place_revolved_arc_atom(PEN_ATOM*, const real*, const real*) {}
void place_revolved_line_atom(PEN_ATOM*, const real*, const real*) {}
void place_projected_arc_atom(PEN_ATOM*, const real*, const real*) {}
void place_bsurf_atom(PEN_ATOM*, int, int, int, int, const pwrf_point*, const real*,
                      const real*, const real*, int, const real*, int, int, int) {}
void place_projected_arc2_atom(PEN_ATOM*, real, real, real, const pwrf_point*,
                               const pwrf_point*) {}
void place_revolved_line2_atom(PEN_ATOM*, real, real, real, real, const pwrf_point*,
                               const pwrf_point*) {}
void place_revolved_arc2_atom(PEN_ATOM*, real, real, real, real, const pwrf_point*,
                              const pwrf_point*) {}
void place_rev_cplx_atom(PEN_ATOM*, const PWRF_CPLXHEAD*, int, int, const PWRF_GEOMBUF*,
                         const PWRF_GEOMBUF*, const pwrf_point*) {}
