// Stand-ins for the kinds that reach the tiler through the tessellation library's
// design-element adapters, which do not exist yet: B-spline surfaces and the surface of a
// revolved complex shape are accepted and draw nothing, without a message. The end caps
// of revolved solids are placed already (tiler_swept.cpp).
#include "tiler/tiler.h"

void place_bsurf_atom(PEN_ATOM*, int, int, int, int, const pwrf_point*, const real*,
                      const real*, const real*, int, const real*, int, int, int) {}

void tile_revolved_complex(PEN_ATOM*, int, const PWRF_GEOMBUF*, const pwrf_point*) {}
