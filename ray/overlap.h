// Small geometric routines that the grid and the object classes share: box-in-box, the
// clip of a ray segment to a box, the closest points of two lines, the cut of a plane with
// an ellipse, the ranges of cosines and elliptical arcs, the test of an elliptical arc
// against a cell, and the cell-edge probe that begins the cell test of the planar classes.
// A box is its low and high corner; points and vectors are three doubles.
#pragma once

#include "ray/mos.h"

// 2 pi as every angle computation of the ray tracer writes it.
constexpr double RAY_TWO_PI = 6.283185307179586;

// 1 when [lo, hi] lies inside [cell_lo, cell_hi] on all axes (equality counts), else 0.
int box_inside_box(const double lo[3], const double hi[3], const double cell_lo[3],
                   const double cell_hi[3]);
// 0 when p + t d for t in [*t0, *t1] misses the box; else 1 with [*t0, *t1] narrowed to the
// part inside (touching counts as meeting).
int clip_segment_to_box(const double lo[3], const double hi[3], const double p[3],
                        const double d[3], double* t0, double* t1);
// 1 with p0 + s d0 and p1 + t d1 the closest points of the two lines; 0 with s = t = 0 for
// parallel lines.
int closest_points_of_lines(const double p0[3], const double d0[3], const double p1[3],
                            const double d1[3], double* s, double* t);
// 2 with the points (x, y, 0) where the plane through p with normal n cuts the ellipse
// x^2/rx^2 + y^2/ry^2 = 1 of the plane z = 0; 0 when it does not.
int intersect_plane_ellipse(double rx, double ry, const double p[3], const double n[3],
                            double point1[3], double point2[3]);
// The angle reduced to [0, 2 pi).
double angle_to_0_2pi(double angle);
// Lowest and highest value of c0 + amplitude cos(theta - phase) for theta from start to
// start + sweep.
void cosine_range(double c0, double amplitude, double phase, double start, double sweep,
                  double* lo, double* hi);
// Box of the arc centre + a cos(theta) u + b sin(theta) v for theta from start to
// start + sweep.
void arc_range_3d(const double centre[3], const double u[3], const double v[3], double a,
                  double b, double start, double sweep, double lo[3], double hi[3]);
// 1 when the elliptical arc of radii a, b crosses one of the cell's six faces. s and e are
// the arc's end points in its own frame (counterclockwise from s to e); (u, v, n) is the
// frame in world space; code 'o' marks a full ellipse.
int arc_meets_box(double a, double b, const double s[2], const double e[2],
                  const double centre[3], const double u[3], const double v[3],
                  const double n[3], const double cell_lo[3], const double cell_hi[3],
                  char code);

// The cell-edge probe of the planar classes' cell tests: the object's box against the cell,
// then the cell's twelve edges cast through the object's intersect, each extended by
// `extension` at both ends. Answers one of these.
enum cell_probe_result { CELL_PROBE_OUTSIDE = 0, CELL_PROBE_OVERLAP = 1, CELL_PROBE_UNDECIDED = -1 };
cell_probe_result cell_edge_probe(mos_object* object, const double lo[3], const double hi[3],
                                  double extension);
