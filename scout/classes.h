// The placement functions of the kept display classes, as the design-file reader calls
// them (their registration is in init_display_classes), and a read-only look at a shape or
// facet's class data for commands that use the polygon.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"

struct display_object;

void lstring_placement(int level, int color, int32_t rgb, int32_t rgb2, int count,
                       const pwrf_point* points, const uint16_t* link, int ref, int symb);
void ellipse_placement(int level, int color, int32_t rgb, int32_t rgb2, const real centre[3],
                       const real axis1[3], const real axis2[3], real radius1, real radius2,
                       int closure, const uint16_t* link, int ref, int symb);
void shape_placement(int level, int color, int32_t rgb, int32_t rgb2, int count,
                     const pwrf_point* points, int closure, const uint16_t* link, int ref,
                     int symb);
void projected_line_placement(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                              real total_len, const pwrf_point* seg1, const pwrf_point* seg2);
void facet_placement(int level, int color, int32_t rgb, int32_t rgb2, int count,
                     const pwrf_point* points, const pwrf_point* normals, const real* u,
                     const real* v, int ref, int symb);

// A shape's or facet's data: count + 1 points (the last repeating the first); a shape's
// face normal and u-v plane (u direction, v direction, u base, v base, u start); a facet's
// count + 1 normals (the face normal first, then vertices 1 .. count - 1 and 0) and count
// u then count v values in the same order.
struct polygon_data {
  int count;
  int convex;
  float u_total;
  const float* points;
  const float* normals;
  const float* uv;
};
polygon_data polygon_of(const display_object* object);

// An line string's points.
int lstring_points(const display_object* object, const float** points);
