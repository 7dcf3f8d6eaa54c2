// Surfaces of revolution whose profile is a circular or elliptic arc: the classification
// that turns them into spheres, sphere sections, torus pieces or revolved-ellipse pieces,
// and sends what it cannot model to the tiler's revolved-arc tessellation. Arc records
// are the reader's five entries (centre, x axis, y axis, (a, b, 0), (start, sweep,
// length)).
#pragma once

#include "rdpwrf/rdpwrf.h"

// One revolved arc piece: revolution arc P (its origin on the axis, its plane normal the
// axis), profile arc Q, and the texture range (u0, u1 of total; rmax the largest distance
// from the axis).
void classify_revolved_arc(const PWRF_CPLXHEAD* header, real u0, real u1, real total, real rmax,
                           const pwrf_point* revolution, const pwrf_point* profile);

// Puts the revolution into its normal form (start 0 and non-negative sweeps, the profile
// plane's normal with a non-positive Y component, the profile start in [0, 2 pi)); d, q1
// and q2 are in the frame's rows and turn with it. Returns 1 when the profile's direction
// was reversed.
int normalize_revolution(double frame[9], double* p_start, double* p_sweep, double d[3],
                         double q1[3], double q2[3], double* q_start, double* q_sweep);

// Pieces handed on by the classification (the torus and revolved-ellipse constructors).
void torus_create(const PWRF_CPLXHEAD* header, int reversed, double u0, double u1, double total,
                  double rmax, const double centre[3], const double frame[9], double major,
                  double rev_start, double rev_sweep, double minor, double prof_start,
                  double prof_sweep);
void revolved_ellipse_create(const PWRF_CPLXHEAD* header, const double centre[3],
                             const double frame[9], double rev_sweep, double distance,
                             const double q1[3], double a, double b, double prof_start,
                             double prof_sweep, int side);

// A full turn in radians, the period of the pieces' angles.
constexpr double kTwoPi = 6.283185307179586;

// Helpers of the revolution pieces: p - centre in the frame's rows (X, Y, Z), and value
// over range, 0 for a piece without extent along that range.
void revolution_local(const double frame[9], const double centre[3], const double p[3],
                      double out[3]);
double sweep_fraction(double value, double range);
