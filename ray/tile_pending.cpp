// Stand-ins for the receivers of the revolved pieces that the tile class's split of a
// revolved complex shape hands on, until the cone class and the surface-of-revolution
// classification exist: each makes nothing, so such shapes do not appear in the image
// yet (their end caps go to the complex-shape placement, itself a stand-in).
#include "ray/tile.h"

void cone_place_revolved_line2(const PWRF_CPLXHEAD*, real, real, real, real, const pwrf_point*,
                               const pwrf_point*) {}

void classify_revolved_arc(const PWRF_CPLXHEAD*, real, real, real, real, const pwrf_point*,
                           const pwrf_point*) {}
