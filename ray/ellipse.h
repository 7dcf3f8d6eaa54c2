// The flat elliptical disc of the ray tracer, class `ellipse` (id 14), optionally with a
// concentric elliptical hole (a ring) and cut to an angular sector. Ellipse elements
// become full discs; the cone class makes rings and sectors. Points are tested in the
// ellipse's normalised coordinates, where the rim is the unit circle.
#pragma once

#include "ray/mos.h"
#include "tiler/tiler.h"

enum : int {
  ELLIPSE_SECTOR = 0x1,        // the sweep is less than 2 pi
  ELLIPSE_WIDE_SECTOR = 0x2,   // the sweep is more than pi
  ELLIPSE_HOLE_INVERTED = 0x4  // the hole ratio was above 1 and was inverted
};

struct ellipse : mos_object {
  int32_t flags;
  double org[3];  // centre
  double ax[3];   // unit x axis / rx
  double ay[3];   // unit y axis / ry
  double az[3];   // normal: x axis x y axis
  double rx, ry;  // semi-axes of the rim
  double hole;    // hole ratio (0 for a full disc, at most 1)
  double xa, ya;  // sector start point in the plane frame, design units
  double xb, yb;  // sector end point
  double start, sweep;
};

// Builds an ellipse and links it to the scene root; a zero semi-axis (after the hole
// inversion) makes nothing and answers null, as does an ellipse the root does not keep
// (it is freed).
ellipse* make_ellipse(int level, int colour, int32_t rgb, int32_t rgb2, const double centre[3],
                      const double x_axis[3], const double y_axis[3], double rx, double ry,
                      double hole, double start, double sweep);
// 1 when the point (plane frame, design units) lies in the sector; always 1 for a disc
// that is not a sector.
int ellipse_in_sector(const ellipse* e, double x, double y);

// The class's methods (shapes of mos.h). The hit record holds (t, 0, 0).
void ellipse_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                       const double direction[3], mos_object** hit_object, mos_hit* hit);
void ellipse_normal(mos_object* self, double normal[3], double normal2[3],
                    const double origin[3], const double direction[3], mos_hit* hit);
void ellipse_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                    int* flag);
void ellipse_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                         double* v, double pu[3], double pv[3], double ng[3]);
void ellipse_calc_range(mos_object* self, double lo[3], double hi[3]);
void ellipse_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void ellipse_diag(mos_object* self);
