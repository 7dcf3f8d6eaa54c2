// The ray tracer's placement functions of the kinds that are final here (arcs, texts,
// line strings and light elements make nothing; B-spline surfaces become tiles), the
// reference-file hooks, the tiler's output table and the tessellation context. The
// placement functions of the analytic classes are beside their classes (shape.cpp,
// ellipse.cpp, complex_shape.cpp, cone.cpp, revolution.cpp); mesh facets take the tiler's
// own place_facet.
#include "ray/placement.h"

#include <algorithm>
#include <cmath>

#include "qzprintf/qzprintf.h"
#include "ray/camera.h"
#include "ray/tile.h"
#include "util/vec3.h"
#include "view/view.h"

TILER_DISPATCH ray_tiler_dispatch = {make_tile, nullptr};

namespace {

// Clip distances of the tessellation context: in front of the eye and far away.
constexpr double kNearClip = 1.0;
constexpr double kFarClip = 5.0e9;
constexpr double kSquarePixels = 1.0;

VECTOR to_vector(const double v[3]) { return VECTOR{v[0], v[1], v[2]}; }

// Whether the context is aimed at the current camera.
bool aimed = false;

// The camera defines an image geometry the tessellation can work in: a picture, a focal
// length in front of the eye (the window's z is minus it), a viewing direction with an
// up vector across it and, for parallel views, a finite scale.
bool camera_defines_view(const RayCamera& c, const double direction[3], double scale) {
  double side[3];
  vec3::cross(direction, c.up, side);
  const double across = vec3::length(side);
  return c.width > 0 && c.height > 0 && c.window[2] < 0 && std::isfinite(c.window[2]) &&
         across > 0 && std::isfinite(across) && scale > 0 && std::isfinite(scale);
}

// The library takes the picture size as 16-bit counts.
short picture_size(int pixels) { return short(std::clamp(pixels, 0, 32767)); }

}  // namespace

void ray_register_placement() {
  tiler_init();
  tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
}

// ---- Kinds that make nothing ----

void place_arc(PWRF_HEAD, const real*, const real*, const real*, real, real, real, real,
               PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_text(PWRF_HEAD, const real*, const real*, const real*, real, real, int,
                const char*, int, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

void place_line_string(PWRF_HEAD, int, const pwrf_point*, PWRF_TAIL) {
  (void)level, (void)color, (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
}

// Lights come from the view's light list, not from the design file's light elements: the
// receiver of light elements makes nothing. The tiler's registration binds it by the
// name place_light.
void ray_place_light(PWRF_HEAD, const PWRF_LIGHT*) { (void)level, (void)color, (void)rgb, (void)rgb2; }

void place_light(PWRF_HEAD, const PWRF_LIGHT* light) {
  ray_place_light(level, color, rgb, rgb2, light);
}

// ---- B-spline surfaces ----

// Tiles of the tessellated surface, through the tessellation context; nothing without it.
void place_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows,
                 const pwrf_point* poles, const real* uknots, const real* vknots,
                 const real* weights, int nbound, const real* bound, int uclosed,
                 int vclosed, int solid, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  if (!ray_tessellation_context()) return;
  place_bsurf_atom(tile_resolve_atom(level, color, rgb, rgb2), uorder, vorder, upoles, vrows,
                   poles, uknots, vknots, weights, nbound, bound, uclosed, vclosed, solid);
}

// ---- Reference-file hooks ----

// A reference file's elements take their materials from that file's own pen table,
// current while the file is read.
void tag_init(const char* path, PWRF_FILE* /*file*/, const uint16_t* /*attachment*/) {
  pen_table_open(path);
}

void tag_clear() { pen_table_pop(); }

// ---- Tessellation context ----

sVIEWCONTEXT* ray_tessellation_context() { return aimed ? tile_thread()->context : nullptr; }

void setup_tessellation_context() {
  aimed = false;
  TILE_THREAD* t = tile_thread();
  if (!t->context) {
    t->context = ViewAllocateContext(VIEW_CONTEXT_TANGENTS);
    if (!t->context) {
      qz_printf(1, "Failed to allocate tiler context.\n");
      return;
    }
  }
  const RayCamera& c = ray_camera;
  double d[3];
  vec3::copy(d, c.rotation[2]);
  vec3::normalize(d);
  double scale = 1.0;  // world to pixels of a parallel view
  if (!c.perspective) {
    double to_target[3];
    vec3::sub(to_target, c.target, c.eye);
    scale = c.distance / vec3::length(to_target);
  }
  if (!camera_defines_view(c, d, scale)) return;
  VECTOR direction = to_vector(d);
  VECTOR eye = to_vector(c.eye);
  VECTOR up = to_vector(c.up);
  VECTOR window = to_vector(c.window);
  ViewSetOutputBuffer(t->context, t->output, TILE_OUTPUT_FLOATS);
  ViewSetTexture(t->context, 1);
  if (c.perspective)
    ViewSetPerspective(t->context, &eye, &direction, &up, kNearClip, kFarClip, &window,
                       picture_size(c.width), picture_size(c.height), kSquarePixels);
  else
    ViewSetOrthographic(t->context, &eye, &direction, &up, kNearClip, kFarClip, &window,
                        picture_size(c.width), picture_size(c.height), scale, kSquarePixels);
  aimed = true;
}

PWRF_CPLXHEAD ray_placement_header(int level, int color, int32_t rgb, int32_t rgb2, int closure,
                                   const uint16_t* link, int ref, int symb) {
  PWRF_CPLXHEAD h{};
  h.level = level;
  h.color = color;
  h.rgb = rgb;
  h.rgb2 = rgb2;
  h.closure = closure;
  h.link = link;
  h.ref = ref;
  h.symb = symb;
  return h;
}

void ray_arc_record(const real v[13], pwrf_point rec[5]) {
  for (int k = 0; k < 3; ++k) {
    rec[0][k] = v[k];
    rec[1][k] = v[3 + k];
    rec[2][k] = v[6 + k];
  }
  vec3::set<real>(rec[3], v[9], v[10], 0);
  vec3::set<real>(rec[4], v[11], v[12], 0);
}
