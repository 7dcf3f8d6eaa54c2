// Stand-ins for the placement functions of the analytic object classes (surfaces of
// revolution and projection) until those classes exist:
// each takes the reader's arguments and makes nothing, so these elements do not appear
// in the image yet.
#include "tiler/tiler.h"

void place_revolved_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_revolved_line(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_projected_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}
