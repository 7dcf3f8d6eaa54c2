// Revolved ellipses of the ray tracer (class `revolved_ellipse`, id 6): a surface of
// revolution whose profile is an ellipse or elliptic arc in a plane through the axis. The
// surface-of-revolution classification (ray/revolution.h) makes one piece per part of the
// profile between its crossings of the axis. The profile is kept as an implicit conic in
// the (distance from axis, height) plane; a ray meets it where a quartic in t vanishes,
// found by the interval root search below. The hit record holds t only.
#pragma once

#include <cstdint>

#include "ray/mos.h"

enum : uint32_t {
  REVELL_REVOLUTION_CUT = 0x1,
  REVELL_NARROW_WEDGE = 0x2,  // revolution sweep below pi (set with the cut)
  REVELL_PROFILE_CUT = 0x4,
};

struct revolved_ellipse : mos_object {
  uint32_t flags;
  double centre[3];
  double frame[9];  // rows X, Y, Z; Z is the axis
  double R;         // signed distance of the profile centre from the axis
  double q1[3];     // profile first axis in the frame (x and z used)
  double a, b;
  double start_normal[3];
  double end_normal[3];
  double rev_start;
  double rev_sweep;
  double conic[6];  // k_rr, k_zz, k_r, k_z, k_rz, k_0
  double chord_start[2];
  double chord_normal[2];
  double prof_start;
  double prof_sweep;
};

// Interval root search on polynomials c[0] + c[1] x + ... + c[n-1] x^(n-1) (n at most 8).
// Each works on c in place (scales it).
int find_first_root(int n, double* c, double lo, double hi, double* t, double tol);
int count_sign_changes(int n, double* c, double lo, double hi, double* s_poly);
void normalize_by_max(int n, double* c);
double poly_eval(int n, const double* c, double x);
int refine_root(int n, const double* c, double x0, double x1, double* root, double tol);
int bisect_root(int n, const double* c, double x0, double x1, double* root, double tol);

int revolved_ellipse_cut(const revolved_ellipse* e, const double o[3], const double d[3],
                         double t);

void r_e_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                   const double direction[3], mos_object** hit_object, mos_hit* hit);
void r_e_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                const double direction[3], mos_hit* hit);
void r_e_calc_range(mos_object* self, double lo[3], double hi[3]);
void r_e_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void r_e_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                int* flag);
void r_e_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                     double* v, double pu[3], double pv[3], double ng[3]);
void r_e_diag(mos_object* self);
