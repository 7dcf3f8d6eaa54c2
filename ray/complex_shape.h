// The planar region of the ray tracer bounded by straight segments and elliptical arcs,
// class `complex_shape` (id 5), with any number of loops (holes; even-odd rule). Complex
// shape elements and the end caps of revolved solids become complex shapes. Each arc is
// kept as an implicit conic with its end points, so that the inside test counts its
// crossings without trigonometry.
#pragma once

#include "ray/mos.h"
#include "tiler/tiler.h"

// Entries of an arc record: 'e', the direction code, seven blanks, then the end point 'p'.
constexpr int ARC_RECORD_ENTRIES = 9;

struct complex_shape : mos_object {
  int n_verts;                  // boundary entries
  double lo[3], hi[3];          // box in world space
  double ax[3], ay[3], az[3];   // unit plane frame; az is the plane normal
  double org[3];                // frame origin
  double u_min, v_min, u_max, v_max;  // extent of the boundary in the frame, arcs included
  double (*verts)[2];           // n_verts entries of two doubles
  char* codes;                  // n_verts codes: 'p' point, 'd' next loop, 'e' arc record
};

// Converts the five entries of an arc record of the reader's buffer (centre, x axis,
// y axis, (rx, ry, -), (start, sweep, length)) into frame coordinates: writes an arc
// record and its end point (ten entries) and returns the direction code ('o' full
// ellipse, '+' counterclockwise, '-' clockwise), or, for a degenerate arc, its two end
// points and returns 'p'.
char arc_to_entries(const pwrf_point* arc, double (*out)[2], const double org[3],
                    const double ax[3], const double ay[3], const double az[3]);
// Crossings (0, 1 or 2) of the arc record with the half-line from (x, y) towards -x.
int count_arc_crossings(const double (*record)[2], double x, double y, char code);
// 1 when the edge crosses the half-line from (x, y) towards -x (half-open in y).
int count_edge_crossing(const double a[2], const double b[2], double x, double y);

// The class's methods (shapes of mos.h). The hit record holds (t, 0, 0).
void complex_shape_intersect(mos_object* self, double* t_min, double* t_best,
                             const double origin[3], const double direction[3],
                             mos_object** hit_object, mos_hit* hit);
void complex_shape_normal(mos_object* self, double normal[3], double normal2[3],
                          const double origin[3], const double direction[3], mos_hit* hit);
void complex_shape_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u,
                          double* v, int* flag);
void complex_shape_texture_map(mos_object* self, mos_hit* hit, const double point[3],
                               double* u, double* v, double pu[3], double pv[3], double ng[3]);
void complex_shape_calc_range(mos_object* self, double lo[3], double hi[3]);
void complex_shape_bin(mos_object* self, const double lo[3], const double hi[3],
                       int* overlaps);
void complex_shape_diag(mos_object* self);
