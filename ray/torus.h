// Torus pieces of the ray tracer (class `torus`, id 9): a circular profile of radius a
// whose centre lies at signed distance R from the axis, turned about the axis through a
// whole turn or part of one, and possibly cut to an arc of the profile. Made only by the
// surface-of-revolution classification (ray/revolution.h). Rays are intersected through
// the torus quartic in coordinates scaled by 1 / (R + a), solved in closed form; each
// thread keeps the roots of its last ray. The hit record holds (t, 0, 0).
#pragma once

#include <cstdint>

#include "ray/mos.h"
#include "rdpwrf/rdpwrf.h"

enum : uint32_t {
  TORUS_REVOLUTION_CUT = 0x1,  // the revolution sweeps less than a whole turn
  TORUS_NARROW_WEDGE = 0x2,    // ... and less than half of one
  TORUS_PROFILE_CUT = 0x4,     // the profile is an arc with a chord of some length
  TORUS_REVERSED = 0x8,
};

struct torus : mos_object {
  uint32_t flags;
  double centre[3];
  double frame[9];  // rows X, Y, Z; Z is the axis
  double major;     // R, signed
  double minor;     // a
  double start_normal[3];  // local; set only with the revolution cut
  double end_normal[3];
  double rev_start;
  double rev_sweep;
  double chord_start[2];  // (radius, height) of the profile's start; with the profile cut
  double chord_normal[2];
  double prof_start;  // in [0, 2 pi)
  double prof_sweep;
  float u0, u1;
  float rmax;
};

// Closed-form roots of polynomials given in ascending powers (leading coefficient not
// zero): (real, imaginary) pairs. The quartic's come in the order of Euler's sign
// combinations, the cubic's real one first.
void solve_quartic(const double c[5], double roots[4][2]);
void solve_cubic(const double c[4], double roots[3][2]);
// Principal square root of z = (re, im).
void complex_sqrt(const double z[2], double w[2]);
// Real parts of the quartic's roots at which the quartic is near enough to zero, sorted
// ascending into out; returns how many. The bound is fixed: the quartic of a ray is set up
// in coordinates scaled to the torus's size.
int torus_filter_roots(const double c[5], const double roots[4][2], double out[4]);
// 1 when (start + r direction) / k, in the torus's local frame, lies in a removed part.
int torus_cut(const torus* t, const double start[3], const double direction[3], double r,
              double k);

void torus_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                     const double direction[3], mos_object** hit_object, mos_hit* hit);
void torus_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                  const double direction[3], mos_hit* hit);
void torus_calc_range(mos_object* self, double lo[3], double hi[3]);
void torus_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void torus_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                  int* flag);
void torus_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                       double* v, double pu[3], double pv[3], double ng[3]);
void torus_diag(mos_object* self);
