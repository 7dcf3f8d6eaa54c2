// The tiler's output table and the view services the program installs: every tile and
// polygon leaves the library through tiler_disp; the tolerance and arc stroking rules of
// the current view come from the renderer through function pointers, so the library
// does not link it.
#include <cmath>

#include "tiler/tiler.h"

namespace {

void no_tile(void*, PEN_ATOM*, TILE_VERTEX*, TILE_VERTEX*, TILE_VERTEX*) {}
void no_polygon(void*, PEN_ATOM*, int, const pwrf_point*, const char*, TILE_VERTEX,
                TILE_VERTEX, TILE_VERTEX) {}

float default_tolerance(float, float, float) { return 0.5f; }

TILE_TOLERANCE_FN tolerance_fn = default_tolerance;
TILE_ARC_SEGMENTS_FN arc_segments_fn = nullptr;
TILE_STRIP_SINK_FN strip_sink_fn = nullptr;

}  // namespace

TILER_DISPATCH default_tiler_dispatch = {no_tile, no_polygon};
TILER_DISPATCH* tiler_disp = &default_tiler_dispatch;
void* tiler_disp_context = nullptr;
std::atomic<int> tiler_count{0};

void tiler_set_dispatch(TILER_DISPATCH* table, void* context) {
  tiler_disp = table;
  tiler_disp_context = context;
}

void tiler_set_view_services(TILE_TOLERANCE_FN tolerance, TILE_ARC_SEGMENTS_FN arc_segments,
                             TILE_STRIP_SINK_FN strip_sink) {
  tolerance_fn = tolerance ? tolerance : default_tolerance;
  arc_segments_fn = arc_segments;
  strip_sink_fn = strip_sink;
}

float tile_view_tolerance(real x, real y, real z) {
  return tolerance_fn((float)x, (float)y, (float)z);
}

int tile_arc_segments(real x, real y, real z, real r1, real r2, real sweep) {
  if (arc_segments_fn) return arc_segments_fn(nullptr, (float)x, (float)y, (float)z,
                                              (float)r1, (float)r2, (float)sweep);
  // Without the view's stroke rule, an arc is stroked with its plane-fitting points.
  const real centre[3] = {x, y, z};
  return arc_plane_segments(centre, r1, r2, sweep, 100) - 1;
}

// Strip tiles go to the program's sink, else through slot 0 like every other tile.
void tile_send_strip_tile(PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2) {
  if (strip_sink_fn) {
    strip_sink_fn(atom, v0, v1, v2);
    return;
  }
  if (tiler_disp && tiler_disp->tile) tiler_disp->tile(tiler_disp_context, atom, v0, v1, v2);
}

PEN_ATOM* tile_resolve_atom(int level, int colour, int32_t rgb, int32_t reserved) {
  PEN_ATOM* atom = nullptr;
  pen_table_lookup(level, colour, rgb, reserved, &atom);
  return atom;
}
