// The cone of the ray tracer, class `cone` (id 11): the open lateral surface of a frustum
// of an elliptic cone or cylinder between two parallel cross-sections, optionally cut to
// an angular sector. Revolved lines and projected arcs become cones; flat revolved pieces
// become ellipses, and pieces that fit no cone go to the tiler.
#pragma once

#include "ray/mos.h"
#include "ray/tile.h"
#include "tiler/tiler.h"

struct cone_object : mos_object {
  double origin[3];  // centre of the base cross-section, on the axis
  double x_axis[3];  // unit local axes; Z is the axis, from base to top
  double y_axis[3];
  double z_axis[3];
  double height;     // H
  double radius_x;   // Ra, base semi-axis along X
  double radius_y;   // Rb, base semi-axis along Y
  double top_scale;  // S, top cross-section over base cross-section
  double start_angle;
  double sweep_angle;  // in (0, 2 pi]
  double quad_c0, quad_c1, quad_c2, quad_k;  // the quadric in the space scaled by 1/H
  float tex_angle_0, tex_angle_1;  // texture range across the sector
  float tex_axis_0, tex_axis_1;    // texture values at the base and at the top
  double chord_point[3];   // start of the sector's chord, scaled space
  double chord_normal[3];  // unit normal of the plane of the sector's boundary generators
  int32_t flags;
};

// Flag bits of a cone.
constexpr int32_t CONE_SECTOR = 1;          // partial sweep
constexpr int32_t CONE_REVOLVED = 2;        // made from a revolved line
constexpr int32_t CONE_SECOND_IS_BASE = 4;  // projected arc pair whose second arc is the base

// Makes a cone and links it to the scene root. The header is not stored.
void cone_create(double tex_angle_0, double tex_angle_1, double tex_axis_0, double tex_axis_1,
                 const PWRF_CPLXHEAD* head, PEN_ATOM* atom, const double origin[3],
                 const double x[3], const double y[3], const double z[3], double height,
                 double ra, double rb, double scale, double start, double sweep, int32_t flags);

// One profile line on one side of the axis: a cone, an ellipse when flat, tiles when skew
// to the axis, nothing when both end radii are below the floor.
void cone_from_revolved_line(double u0, double u1, double total_len, double radius,
                             const PWRF_CPLXHEAD* head, const double p0[3], const double p1[3],
                             const double centre[3], const double x[3], const double y[3],
                             double a, double b, double start, double sweep);
// cone_place_revolved_line2 (declared in ray/tile.h, whose revolved-shape split calls it):
// one straight piece of a revolved profile, split where it crosses the axis.
// One arc piece of a projected boundary: the arc at both ends of the projection.
void cone_place_projected_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                               real total_len, const pwrf_point* arc1, const pwrf_point* arc2);

// The class's methods (shapes of mos.h). The hit record holds the first and the second
// accepted distance (-1 when there is none).
void cone_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                    const double direction[3], mos_object** hit_object, mos_hit* hit);
void cone_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                 const double direction[3], mos_hit* hit);
void cone_calc_range(mos_object* self, double lo[3], double hi[3]);
void cone_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void cone_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                 int* flag);
void cone_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                      double* v, double pu[3], double pv[3], double ng[3]);
void cone_diag(mos_object* self);

