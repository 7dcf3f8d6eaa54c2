// The scanline renderer's placement functions: the names that the tiler's init_geo binds
// and the geometry FIFO replays. Each resolves the element's pen atom and hands the
// geometry to the tiler's tile function or *_atom form of its kind, dropping the reader's
// trailing values; arcs, line strings and texts draw nothing.
#include "tiler/tiler.h"

// ---- Kinds without area ----

// Lights come from the view's light list, not from the design file's light elements.
void place_light(PWRF_HEAD, const PWRF_LIGHT*) {
  (void)level, (void)color, (void)rgb, (void)rgb2;
}

void place_arc(PWRF_HEAD, const real*, const real*, const real*, real, real, real, real,
               PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  tile_arc();
}

void place_line_string(PWRF_HEAD, int, const pwrf_point*, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  tile_line_string();
}

void place_text(PWRF_HEAD, const real*, const real*, const real*, real, real, int,
                const char*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

// ---- Planar kinds ----

void place_shape(PWRF_HEAD, int count, const pwrf_point* points, int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  tile_shape(level, color, rgb, rgb2, count, points);
}

void place_complex_shape(PWRF_HEAD, int count, const pwrf_point* points, const char* codes,
                         int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  tile_complex_shape(level, color, rgb, rgb2, count, points, codes);
}

// ---- Curved kinds (tiled by the swept-surface functions) ----

void place_ellipse(PWRF_HEAD, const real centre[3], const real xaxis[3], const real yaxis[3],
                   real primary, real secondary, int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  place_ellipse_atom(tile_resolve_atom(level, color, rgb, rgb2), centre, xaxis, yaxis,
                     primary, secondary);
}

void place_revolved_arc(PWRF_HEAD, const real arc[13], const real axis[13], int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  place_revolved_arc_atom(tile_resolve_atom(level, color, rgb, rgb2), arc, axis);
}

void place_revolved_line(PWRF_HEAD, const real seg[6], const real axis[13], int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  place_revolved_line_atom(tile_resolve_atom(level, color, rgb, rgb2), seg, axis);
}

void place_projected_arc(PWRF_HEAD, const real arc1[13], const real arc2[13], int,
                         PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  place_projected_arc_atom(tile_resolve_atom(level, color, rgb, rgb2), arc1, arc2);
}

void place_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows,
                 const pwrf_point* poles, const real* uknots, const real* vknots,
                 const real* weights, int nbound, const real* bound, int uclosed,
                 int vclosed, int solid, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  if (!tile_thread()->context) return;
  place_bsurf_atom(tile_resolve_atom(level, color, rgb, rgb2), uorder, vorder, upoles, vrows,
                   poles, uknots, vknots, weights, nbound, bound, uclosed, vclosed, solid);
}
