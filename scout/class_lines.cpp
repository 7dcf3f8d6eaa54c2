// The display classes of the simplest elements: line strings (up to 101 points, drawn in
// wireframe views only), ellipses (drawn filled in every mode) and plain arcs, which are
// registered but kept nowhere.

#include <cstring>

#include "scout/classes.h"
#include "scout/material.h"
#include "scout/placement.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// lstring_placement cuts longer strings to this many points, which lets draw_lstring use a fixed
// local array.
constexpr int kMaxLinePoints = 101;
constexpr float kFullTurn = 6.2831855f;
constexpr float kPatternBase = -0.5f;
constexpr int kEllipseEntries = 5;
// One code for each of the kEllipseEntries entries: centre, two axes, radii and angle range. The
// transform codes stop before the last, because draw_ellipse keeps the angles as it set them.
constexpr const char kEllipseCodes[] = "ouusa";
constexpr const char kEllipseXformCodes[] = "ouus";

struct lstring_object {
  display_object head;
  int32_t count;
  float points[kMaxLinePoints + 1][3];  // room for one point more than count
};

struct ellipse_object {
  display_object head;
  float centre[3];
  float axis1[3];
  float axis2[3];
  float radius1, radius2;
};

template <class T>
T* as(display_object* o) {
  // The cast relies on head being the first member of each object structure; the caller must
  // already know the class.
  return reinterpret_cast<T*>(o);
}

void draw_lstring(display_object* o, viewer_view* view) {
  lstring_object* ls = as<lstring_object>(o);
  float local[kMaxLinePoints * 3];
  const float* p = nullptr;
  // On success p leads to the points to draw, in local if they were transformed. On failure
  // nothing is drawn.
  if (!level_xform_points(o, ls->count, &ls->points[0][0], nullptr, local, &p)) return;
  ZBpolyline(view->zb, int32_t(o->color), ls->count, p);
}

// Builds a full-turn arc record from the stored fields and draws it as a complex shape, deriving
// the pattern plane and the normal from the axes after the level transform.
void draw_ellipse(display_object* o, viewer_view* view) {
  ellipse_object* e = as<ellipse_object>(o);
  float entries[kEllipseEntries][3];
  vec3::copy(entries[0], e->centre);
  vec3::copy(entries[1], e->axis1);
  vec3::copy(entries[2], e->axis2);
  vec3::set(entries[3], e->radius1, e->radius2, 0.0f);
  vec3::set(entries[4], 0.0f, kFullTurn, 0.0f);
  float local[4 * 3];
  const float* p = nullptr;
  if (!level_xform_points(o, 4, &entries[0][0], kEllipseXformCodes, local, &p)) return;
  // Copies back the four transformed entries; the fifth, the angle range, stays as set above.
  if (p != &entries[0][0]) std::memcpy(entries, p, sizeof(local));
  float uv[9];
  vec3::copy(uv, entries[1]);
  vec3::copy(uv + 3, entries[2]);
  uv[6] = uv[7] = kPatternBase;
  uv[8] = 0.0f;
  if (!material_pattern_in_units(o->material)) {
    // Scales each axis by the diameter so that the pattern spans the ellipse once. With radius 5
    // and a unit axis the factor is 0.1, so the rim projects to -0.5 and 0.5, which matches
    // kPatternBase. The second axis is also reversed. A zero radius skips the division.
    if (entries[3][0] != 0.0f)
      for (int k = 0; k < 3; ++k) uv[k] *= 1.0f / (2.0f * entries[3][0]);
    if (entries[3][1] != 0.0f)
      for (int k = 0; k < 3; ++k) uv[3 + k] *= -1.0f / (2.0f * entries[3][1]);
  }
  float normal[3];
  vec3::cross(entries[1], entries[2], normal);
  const int32_t colour = shaded_colour(view, o, entries[0], normal);
  ZBcshape(view->zb, colour, kEllipseEntries, &entries[0][0], kEllipseCodes, normal, uv, 1);
}

void draw_ellipse_shaded(display_object* o, viewer_view* view) {
  // The material goes into the view before draw_ellipse asks for a shaded colour from that view.
  set_view_material(view, o->material, o->symbology);
  draw_ellipse(o, view);
}

void draw_ellipse_wire(display_object* o, viewer_view* view) { draw_ellipse(o, view); }

void arc_nothing(display_object*, viewer_view*) {}

// Takes arcs from the reader and drops them, so no ARC object is created here.
void place_arc(int, int, int32_t, int32_t, const real*, const real*, const real*, real, real, real,
               real, const uint16_t*, int, int) {}

}  // namespace

void lstring_placement(int level, int color, int32_t rgb, int32_t rgb2, int count,
                       const pwrf_point* points, const uint16_t*, int ref, int) {
  if (count < 2 || !points) return;
  if (count > kMaxLinePoints) count = kMaxLinePoints;
  // The block has the full fixed size whatever the count, so a two-point line takes as much room
  // as one of 101 points.
  display_object* o = new_display_object(LSTRING, sizeof(lstring_object), level, color, ref,
                                         uint32_t(rgb), uint32_t(rgb2));
  if (!o) return;
  lstring_object* ls = as<lstring_object>(o);
  ls->count = count;
  std::memcpy(ls->points, points, sizeof(float) * 3 * size_t(count));
  points_range(count, &ls->points[0][0], o->range_min, o->range_max);
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1],
               o->range_min[2], o->range_max[0], o->range_max[1], o->range_max[2]);
}

void ellipse_placement(int level, int color, int32_t rgb, int32_t rgb2, const real centre[3],
                       const real axis1[3], const real axis2[3], real radius1, real radius2, int,
                       const uint16_t*, int ref, int) {
  display_object* o = new_display_object(ELLIPSE, sizeof(ellipse_object), level, color, ref,
                                         uint32_t(rgb), uint32_t(rgb2));
  if (!o) return;
  ellipse_object* e = as<ellipse_object>(o);
  vec3::copy(e->centre, centre);
  vec3::copy(e->axis1, axis1);
  vec3::copy(e->axis2, axis2);
  e->radius1 = radius1;
  e->radius2 = radius2;
  // The range comes from the corners of the parallelogram around the ellipse. With unit axes along
  // x and y and radii 3 and 2 they are (+-3, +-2) about the centre; for tilted axes the box may be
  // larger than the ellipse needs.
  float corners[4][3];
  for (int i = 0; i < 4; ++i) {
    const float s1 = (i & 1) ? -1.0f : 1.0f, s2 = (i & 2) ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k)
      corners[i][k] = e->centre[k] + s1 * radius1 * e->axis1[k] + s2 * radius2 * e->axis2[k];
  }
  points_range(4, &corners[0][0], o->range_min, o->range_max);
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1],
               o->range_min[2], o->range_max[0], o->range_max[1], o->range_max[2]);
}


// Hands out the stored points, before any level transform, as a pointer into the object. For null
// or another class it returns 0 and leaves *points untouched, so test the count first.
int lstring_points(const display_object* o, const float** points) {
  if (!o || o->class_id != LSTRING) return 0;
  const lstring_object* ls = reinterpret_cast<const lstring_object*>(o);
  *points = &ls->points[0][0];
  return ls->count;
}

void register_lstring_class() {
  display_methods().draw_wire[LSTRING] = draw_lstring;
  rdpwrf_lstring(lstring_placement);
}

void register_ellipse_class() {
  display_methods().draw_wire[ELLIPSE] = draw_ellipse_wire;
  display_methods().draw_shaded[ELLIPSE] = draw_ellipse_shaded;
  rdpwrf_ellipse(ellipse_placement);
}

void register_arc_class() {
  display_methods().draw_wire[ARC] = arc_nothing;
  display_methods().draw_shaded[ARC] = arc_nothing;
  rdpwrf_arc(place_arc);
}
