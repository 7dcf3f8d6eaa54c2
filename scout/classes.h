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
void text_placement(int level, int color, int32_t rgb, int32_t rgb2, const real origin[3],
                    const real x_axis[3], const real y_axis[3], real width, real height,
                    int count, const char* chars, int font, const uint16_t* link, int ref,
                    int symb);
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

// A complex shape from an element's header record and geometry buffer (points and arc
// records); an arc record that would run past the end of the buffer ends the boundary.
void cshape_build(const PWRF_CPLXHEAD* head, const PWRF_GEOMBUF* buffer);
// A complex shape's data: count entries with their codes, the unit face normal (zero when
// none was found) and the u-v plane (u direction, v direction, u base, v base, 0).
struct cshape_data {
  int count;
  const float* normal;
  const float* uv_plane;
  const float* entries;
  const char* codes;
};
cshape_data cshape_of(const display_object* object);

// The width of a string in the stroke font at character width `width`.
void stroke_text_width(const char* string, float width, float* result);
// Draws a string's strokes with the view's drawing context, through the level's transform
// when it has one.
struct viewer_view;
void draw_stroke_text(viewer_view* view, int32_t colour, const float origin[3],
                      const float x_axis[3], const float y_axis[3], float width, float height,
                      const char* string, int level, int file_index);
struct text_data {
  const float* origin;
  const float* x_axis;
  const float* y_axis;
  float width, height;
  const char* string;
};
text_data text_of(const display_object* object);

// B-spline surfaces as the reader hands them; a surface whose order exceeds its pole
// count in either direction is not kept.
void place_bsurf(int level, int color, int32_t rgb, int32_t rgb2, int u_order, int v_order,
                 int u_poles, int v_poles, const pwrf_point* poles, const real* u_knots,
                 const real* v_knots, const real* weights, int boundary_count,
                 const real* boundary, int u_closed, int v_closed, int boundary_flags,
                 const uint16_t* link, int ref, int symb);
struct bsurf_data {
  int u_order, v_order, u_poles, v_poles, flags;
  const float* u_knots;
  const float* v_knots;
  int u_knot_count, v_knot_count;
  const float* weights;
};
bsurf_data bsurf_of(const display_object* object);
// Complex surfaces: the caps of a capped solid of revolution become complex shapes;
// boundaries of points and arcs are cut into pieces, those with B-spline entries kept.
void rev_complex_placement(const PWRF_CPLXHEAD* head, int type, int closed,
                           const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                           const pwrf_point* axis);
void proj_complex_placement(const PWRF_CPLXHEAD* head, int closed, const PWRF_GEOMBUF* first,
                            const PWRF_GEOMBUF* second);
// The flags of a kept complex surface: 2 closed, 1 a solid, 4 a full turn.
int complex_surface_flags(const display_object* object);
