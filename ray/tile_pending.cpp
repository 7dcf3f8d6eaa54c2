// Stand-in for the receiver of the revolved line pieces that the tile class's split of a
// revolved complex shape hands on, until the cone class exists: it makes nothing, so
// those pieces do not appear in the image yet (the end caps go to the complex-shape
// placement, itself a stand-in).
#include "ray/tile.h"

void cone_place_revolved_line2(const PWRF_CPLXHEAD*, real, real, real, real, const pwrf_point*,
                               const pwrf_point*) {}
