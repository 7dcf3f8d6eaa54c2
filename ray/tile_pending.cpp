// Stand-in for the receiver of the revolved arc pieces that the tile class's split of a
// revolved complex shape hands on, until the surface-of-revolution classification exists:
// it makes nothing, so those pieces do not appear in the image yet (line pieces become
// cones; end caps go to the complex-shape placement, itself a stand-in).
#include "ray/tile.h"

void classify_revolved_arc(const PWRF_CPLXHEAD*, real, real, real, real, const pwrf_point*,
                           const pwrf_point*) {}
