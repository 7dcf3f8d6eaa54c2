// Spheres and sphere sections of the ray tracer (classes `sphere`, id 10, and
// `sphere_section`, id 7). Both are made only by the surface-of-revolution
// classification (ray/revolution.h) from a circular profile centred on the axis: a full
// sphere when the profile closes it, else a section cut by up to two heights along the
// axis and up to two half-planes through it. The hit record holds (t, other root, 0).
#pragma once

#include "ray/mos.h"
#include "rdpwrf/rdpwrf.h"

struct sphere : mos_object {
  double centre[3];
  double radius;
  double tex_x[3];  // texture frame: x axis, y axis; the pole is x axis x y axis
  double tex_y[3];
  float u0;  // texture parameter at the bottom pole
  float u1;  // at the top pole
  float around_scale;
};

enum : uint32_t {
  SECTION_LONGITUDE_CUT = 0x1,
  SECTION_NARROW_WEDGE = 0x2,  // longitude range below pi (set with the cut)
  SECTION_UPPER_CUT = 0x4,
  SECTION_LOWER_CUT = 0x8,
  SECTION_REVERSED = 0x10,
};

struct sphere_section : mos_object {
  uint32_t flags;
  double centre[3];
  double frame[9];  // rows X, Y, Z; Z is the axis
  double radius;
  double start;  // longitude range about Z from X toward Y
  double sweep;
  double start_normal[3];  // local; set only with the longitude cut
  double end_normal[3];
  double polar_low;    // polar angle from +Z of the upper bound
  double polar_range;  // polar angle from the upper to the lower bound
  double lower;        // height bounds, in radii along Z
  double upper;
  float u0, u1;
  float around_scale;
};

// Constructors: each links its object into the scene root. The texture range (u0, u1 of
// total) is divided by total unless the element's symbology has the absolute-scale flag.
void sphere_create(const PWRF_CPLXHEAD* header, double u0, double u1, double total, double rmax,
                   const double centre[3], double radius, const double tex_x[3],
                   const double tex_y[3]);
void sphere_section_create(const PWRF_CPLXHEAD* header, int reversed, double u0, double u1,
                           double total, double rmax, const double centre[3],
                           const double frame[9], double start, double sweep, double radius,
                           double lower, double upper);

// 1 when origin + t direction lies in a part the section's cuts remove.
int sphere_section_cut(const sphere_section* s, const double origin[3], const double direction[3],
                       double t);

// The sphere quadratic of a ray: 0 when it misses, else 1 with the two roots, near <= far.
int sphere_roots(const double centre[3], double radius, const double origin[3],
                 const double direction[3], double* near, double* far);

void sphere_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                      const double direction[3], mos_object** hit_object, mos_hit* hit);
void sphere_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                   const double direction[3], mos_hit* hit);
void sphere_calc_range(mos_object* self, double lo[3], double hi[3]);
void sphere_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void sphere_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                   int* flag);
void sphere_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                        double* v, double pu[3], double pv[3], double ng[3]);
void sphere_diag(mos_object* self);

void sphere_section_intersect(mos_object* self, double* t_min, double* t_best,
                              const double origin[3], const double direction[3],
                              mos_object** hit_object, mos_hit* hit);
void sphere_section_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void sphere_section_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u,
                           double* v, int* flag);
void sphere_section_texture_map(mos_object* self, mos_hit* hit, const double point[3],
                                double* u, double* v, double pu[3], double pv[3],
                                double ng[3]);
