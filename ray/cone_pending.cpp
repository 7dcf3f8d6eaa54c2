// Stand-in for the ellipse class's constructor until that class exists: a flat revolved
// piece (a disc or ring that a revolved line sweeps at one height) makes nothing, so it
// does not appear in the image yet.
#include "ray/cone.h"

void make_ellipse(int, int, int32_t, int32_t, const double*, const double*, const double*, double,
                  double, double, double, double) {}
