// The planar polygon of the ray tracer, class `shape` (id 13): straight edges, no holes,
// stored in two-dimensional coordinates of its own plane frame. Shape elements and the
// flat quadrilaterals of projected profile lines become shapes; the hit point is tested
// against the outline by crossing parity.
#pragma once

#include "ray/mos.h"
#include "tiler/tiler.h"

struct shape : mos_object {
  int n_verts;
  double u0, u1;           // texture u at the outline's lowest and highest x
  double ax[3], ay[3], az[3];  // unit plane frame; az is the plane normal
  double org[3];           // frame origin: the centroid of the points
  double x_min, y_min, x_max, y_max;  // extent of the outline in the frame
  double (*verts)[2];      // n_verts outline vertices (x, y), in element order
};

// Builds a shape from count points (three doubles each) and links it to the scene root;
// points that span no plane, or for which no frame exists, make nothing, and a shape the
// root does not keep is freed (null either way).
shape* make_shape(int level, int colour, int32_t rgb, int32_t rgb2, int count,
                  const pwrf_point* points, double u0, double u1);
// Receiver of projected profile lines: the quadrilateral between the segment on the first
// boundary (seg1[0], seg1[1]) and on the second (seg2[1], seg2[0]); u0 and u1 are the
// profile lengths before and after it over the total (a total of 0 counts as 1).
void shape_place_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                 real total_len, const pwrf_point* seg1,
                                 const pwrf_point* seg2);

// The x of the edge from a to b at height y, or 1e38 when the edge does not reach that
// height: it holds its upper end and not its lower one (a horizontal edge never takes
// part).
double edge_x_at_height(const double a[2], const double b[2], double y);

// The class's methods (shapes of mos.h). The hit record holds (t, 0, 0).
void shape_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                     const double direction[3], mos_object** hit_object, mos_hit* hit);
void shape_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                  const double direction[3], mos_hit* hit);
void shape_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                  int* flag);
void shape_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                       double* v, double pu[3], double pv[3], double ng[3]);
void shape_calc_range(mos_object* self, double lo[3], double hi[3]);
void shape_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void shape_diag(mos_object* self);
