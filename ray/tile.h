// The triangle of the ray tracer, class `tile` (id 4): three shared single-precision
// vertices that carry texture coordinates and two tangents, and the flat normal. The ray
// meets the flat triangle; the shading normal and the texture coordinates are
// interpolated across it. Also the receiver of revolved complex shapes, which either
// become tiles through the tessellation library or are split into revolved pieces.
#pragma once

#include "ray/mos.h"
#include "tiler/tiler.h"

// A shared corner: eleven single-precision values, stored once per distinct bit pattern.
// The shading normal at a point is B x A of the interpolated tangents.
struct tile_vertex {
  float u, v;     // texture coordinates
  float x, y, z;  // position
  float A[3];     // first tangent
  float B[3];     // second tangent
};

struct tile : mos_object {
  tile_vertex* corner0;
  tile_vertex* corner1;
  tile_vertex* corner2;
  double normal[3];  // unit flat normal (P1 - P0) x (P2 - P0), from the double positions
  // The corners' box, kept for the cell test, which asks for it at every level of the
  // binning (the corners are floats, so their extremes are too).
  float box_lo[3], box_hi[3];
};

// Sets the tile's box from its corners.
void tile_set_box(tile* t);

// Slot 0 of the tiler's output table: one triangle from three construction vertices (the
// tiler's TILE_VERTEX: u, v, position, a normal not kept, A, B). A triangle whose flat
// normal has length 0 is dropped; any other becomes a tile linked to the scene root.
void make_tile(void* user, PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2);
// The shared vertex with the same eleven single-precision values, made when absent.
tile_vertex* intern_tile_vertex(const TILE_VERTEX* vertex);

// Receiver of revolved complex shapes: end caps of a partial solid to the complex-shape
// receiver, then tiles through the tessellation context when the profile holds B-spline
// pieces, else the revolved line and arc pieces of the profile.
void tile_place_rev_cplx(const PWRF_CPLXHEAD* head, int type, int value,
                         const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                         const pwrf_point* axis);
// Splits the profile into revolved lines (cone_place_revolved_line2) and revolved arcs
// (classify_revolved_arc), each with the profile lengths before and after it.
void tile_split_rev_cplx(const PWRF_CPLXHEAD* head, int value, const PWRF_GEOMBUF* boundary,
                         const pwrf_point* axis);

// The class's methods (shapes of mos.h). The hit record holds (t, c, w): the hit point
// is (1 - c) P0 + c ((1 - w) P1 + w P2).
void tile_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                    const double direction[3], mos_object** hit_object, mos_hit* hit);
// First output: B x A of the interpolated tangents (unit unless 0); second: the flat normal.
void tile_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                 const double direction[3], mos_hit* hit);
void tile_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                 int* flag);
void tile_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                      double* v, double pu[3], double pv[3], double ng[3]);
void tile_calc_range(mos_object* self, double lo[3], double hi[3]);
void tile_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
// The two halves of tile_bin, for the binning to call without the method table: the
// box test (0: the tile's box misses the cell, 1: it lies inside it, -1: neither), then
// for the undecided cells the cell's diagonals through the tile and the tile's edges
// through the cell.
// The box test on the tile's box already widened to doubles (tile_box_bounds), for a caller
// that tests one tile against many cells.
inline int tile_box_test(const double box_lo[3], const double box_hi[3], const double lo[3],
                         const double hi[3]) {
  for (int k = 0; k < 3; ++k)
    if (box_lo[k] > hi[k] || box_hi[k] < lo[k]) return 0;
  // As box_inside_box.
  return box_lo[0] >= lo[0] && box_lo[1] >= lo[1] && box_lo[2] >= lo[2] && hi[0] >= box_hi[0] &&
                 hi[1] >= box_hi[1] && hi[2] >= box_hi[2]
             ? 1
             : -1;
}
inline void tile_box_bounds(const tile* t, double box_lo[3], double box_hi[3]) {
  for (int k = 0; k < 3; ++k) {
    box_lo[k] = t->box_lo[k];
    box_hi[k] = t->box_hi[k];
  }
}
inline int tile_box_test(const tile* t, const double lo[3], const double hi[3]) {
  double box_lo[3], box_hi[3];
  tile_box_bounds(t, box_lo, box_hi);
  return tile_box_test(box_lo, box_hi, lo, hi);
}
int tile_cell_meets(const tile* t, const double lo[3], const double hi[3]);
// Bins the tile into the scene root through the grid's own insertion.
void tile_add_me(mos_object* self);
void tile_diag(mos_object* self);

// The pieces of revolved complex shapes that the revolution classes take (the line
// pieces' receiver is the cone class's, in ray/cone.cpp; the arc pieces' is in
// ray/revolution.cpp).
void cone_place_revolved_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                               real total_len, real radius, const pwrf_point* axis,
                               const pwrf_point* seg);
void classify_revolved_arc(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                           real total_len, real radius, const pwrf_point* axis,
                           const pwrf_point* arc);
