// Stand-ins for the placement functions of the analytic object classes (complex shapes,
// surfaces of revolution and projection) until those classes exist:
// each takes the reader's arguments and makes nothing, so these elements do not appear
// in the image yet.
#include "tiler/tiler.h"

void place_complex_shape(PWRF_HEAD, int, const pwrf_point*, const char*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_revolved_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_revolved_line(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_projected_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}
