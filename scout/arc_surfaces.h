// The display classes of surfaces between arcs: ruled surfaces between two arcs traversed
// in step (cylinders, cones and their pieces) and surfaces swept by an arc turning about
// an axis (tori, spheres, domes). Their draw methods hand what they draw to a sink, which
// the classes' own methods point at the view's drawing context.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "scout/arc_geometry.h"

struct display_object;
struct viewer_view;

struct surface_sink {
  void (*polyline)(void* user, int32_t colour, int n, const float* points);
  void (*facet)(void* user, int32_t colour, int n, const float* points, const float* normals,
                const float* u, const float* v);
  void* user;
};

// Bits of a projected arc surface's texture flags.
constexpr int PROJ_ARC_SWAP_ACROSS = 1;
constexpr int PROJ_ARC_ACROSS_IN_U = 2;

struct proj_arc_data {
  arc_record arc_a, arc_b;
  float along0, along1, along_scale;
  float across0, across1, across_scale;
  int32_t tex_flags;
};
struct rev_arc_data {
  arc_record profile, revolution;
  float tex_start, tex_end, tex_scale;
  float turn_length;
};
// The class data of an object of either class (null for other classes).
const proj_arc_data* proj_arc_of(const display_object* object);
const rev_arc_data* rev_arc_of(const display_object* object);

// A ruled surface between two arcs; pattern coordinates along from along0 to along1 of
// along_scale, across from across0 (on a) to across1 (on b) of across_scale.
void add_proj_arc_object(const PWRF_CPLXHEAD* head, float along0, float along1,
                         float along_scale, float across0, float across1, float across_scale,
                         int tex_flags, const arc_record& a, const arc_record& b);
// A piece of a projected boundary between running lengths t0 and t1 of total.
void add_projected_surface(const PWRF_CPLXHEAD* head, float t0, float t1, float total,
                           const arc_record& a, const arc_record& b);
// The segment P0-P1 turned by the revolution R; one object, or two when the segment
// crosses the plane through the axis normal to the turn's start direction. r is the
// largest radius about the axis.
void add_revolved_line(const PWRF_CPLXHEAD* head, float t0, float t1, float total, float r,
                       const arc_record& R, const float P0[3], const float P1[3]);
// The profile arc turned by the revolution.
void add_revolved_arc(const PWRF_CPLXHEAD* head, float t0, float t1, float total, float r,
                      const arc_record& revolution, const arc_record& profile);

// Draws an object of either class into the sink, in wireframe or shaded.
void proj_arc_draw(display_object* object, viewer_view* view, bool shaded,
                   const surface_sink& sink);
void rev_arc_draw(display_object* object, viewer_view* view, bool shaded,
                  const surface_sink& sink);
