// The display classes of planar polygons: shapes (with the u-v plane of their patterns,
// also the four-point faces of projected line pieces) and mesh facets (one normal and one
// pair of pattern coordinates per vertex, drawn from vertex 1 round to vertex 0). Both
// draw a closed outline in wireframe views and are located where a pick ray passes
// through the polygon itself.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "scout/classes.h"
#include "scout/material.h"
#include "scout/placement.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// Larger polygons are cut to this count when built. The drawing methods size their local arrays by
// it, with one more place for the repeated first point.
constexpr int kMaxPolygonPoints = 101;
// In order: U direction, W direction, u base, w base and the share of u_total at which the shape
// starts.
constexpr int kUvPlaneFloats = 9;
// A projected-line face has the four corners of two consecutive points of each boundary.
constexpr int kFaceCorners = 4;

// Shapes and facets share this head, so that one locate method serves both. For a shape
// `normal_ptr` is the face normal and `uv_ptr` the u-v plane; for a facet `normal_ptr`
// holds count + 1 normals (the face normal first) and `uv_ptr` count u then count v values.
struct polygon_object {
  display_object head;
  union {
    float* normal_ptr;   // a shape's face normal
    float* normals_ptr;  // a facet's normals
  };
  float* uv_ptr;
  // The full length that u_start and u_end are measured against; draw_shape needs it again to turn
  // shares back into lengths.
  float u_total;
  int16_t convex;
  int16_t count;
  // Then count + 1 points (the last repeating the first) and what the class keeps after.
};

polygon_object* as_polygon(display_object* o) { return reinterpret_cast<polygon_object*>(o); }

// The points that follow the head in the same block.
float (*points_of(polygon_object* p))[3] {
  return reinterpret_cast<float (*)[3]>(reinterpret_cast<char*>(p) + sizeof(polygon_object));
}

// Counts the closing point as well. A four-point shape needs 3 * 5 floats for points and 12 for
// normal and plane, 27 in all; a four-point facet needs 15 for points, 15 for normals and 8 for u
// and v, 38 in all.
size_t polygon_bytes(int count, int floats_after) {
  return sizeof(polygon_object) + sizeof(float) * (3 * size_t(count + 1) + size_t(floats_after));
}

// The range must be filled in first, since the tree files the object by it.
void insert_object(display_object* o) {
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1], o->range_min[2],
               o->range_max[0], o->range_max[1], o->range_max[2]);
}

// The u-v plane of a shape from its points and unit normal (see shape_build).
void shape_uv_plane(int count, const float (*P)[3], const float N[3], float u_start, float u_end,
                    float u_total, float plane[kUvPlaneFloats]) {
  // U runs from point 0 to the first point that differs from it, V is N x U, and W is V or its
  // opposite, towards the first point more than 1 unit off the U line. All extents are measured
  // from point 0.
  float U[3] = {0, 0, 0}, V[3] = {0, 0, 0}, W[3] = {0, 0, 0};
  bool have_u = false, have_w = false;
  float u_min = 0, u_max = 0, w_min = 0, w_max = 0;
  auto extend = [](float value, float* lo, float* hi) {
    if (value < *lo)
      *lo = value;
    else if (value > *hi)
      *hi = value;
  };
  for (int k = 1; k < count; ++k) {
    float e[3];
    vec3::sub(e, P[k], P[0]);
    if (!have_u) {
      if (vec3::is_zero(e)) continue;
      float u[3];
      const float len = vec3::length(e);
      for (int i = 0; i < 3; ++i) u[i] = e[i] / len;
      float v[3];
      vec3::cross(N, u, v);
      // An offset that gives no direction across N is passed over, and the next point is tried for
      // U.
      if (!(vec3::normalize(v) > 0.0f)) continue;
      vec3::copy(U, u);
      vec3::copy(V, v);
      have_u = true;
    }
    extend(vec3::dot(e, U), &u_min, &u_max);
    if (!have_w) {
      const float d = vec3::dot(e, V);
      if (d > 1.0f) {
        vec3::copy(W, V);
        have_w = true;
      } else if (d < -1.0f) {
        vec3::scale(W, V, -1.0f);
        have_w = true;
      }
    }
    if (have_w) extend(vec3::dot(e, W), &w_min, &w_max);
  }
  // Without a usable U the plane falls back to the X and Y axes with unit extents. A shape that
  // stays within 1 unit of the U line keeps V and a w extent of 1.
  if (!have_u) {
    vec3::set(U, 1.0f, 0.0f, 0.0f);
    vec3::set(W, 0.0f, 1.0f, 0.0f);
    u_max = w_max = 1.0f;
  } else if (!have_w) {
    vec3::copy(W, V);
    w_max = 1.0f;
  }
  // Maps the u extent onto the shares s0 to s1. With u_start 10, u_end 30 and u_total 40 the
  // shares are 0.25 and 0.75; a u extent of 0 to 4 gives k = 0.125 and a base of -0.25, so
  // projections less the base run from 0.25 to 0.75.
  const float s0 = u_start / u_total, s1 = u_end / u_total;
  if (u_max - u_min != 0.0f) {
    const float k = (s1 - s0) / (u_max - u_min);
    vec3::scale(U, U, k);
    u_min *= k;
  }
  if (w_max - w_min != 0.0f) {
    const float span = w_max - w_min;
    for (int i = 0; i < 3; ++i) W[i] /= span;
    w_min /= span;
  }
  vec3::copy(plane, U);
  vec3::copy(plane + 3, W);
  plane[6] = u_min - s0;
  plane[7] = w_min;
  plane[8] = s0;
}

void draw_outline(display_object* o, viewer_view* view) {
  polygon_object* p = as_polygon(o);
  float local[(kMaxPolygonPoints + 1) * 3];
  const float* pts = nullptr;
  // The count takes in the repeated first point, which closes the outline.
  if (!level_xform_points(o, p->count + 1, &points_of(p)[0][0], nullptr, local, &pts)) return;
  ZBpolyline(view->zb, int32_t(o->color), p->count + 1, pts);
}

void draw_shape(display_object* o, viewer_view* view) {
  polygon_object* p = as_polygon(o);
  const int n = p->count;
  float local[(kMaxPolygonPoints + 1) * 3];
  const float* pts = nullptr;
  if (!level_xform_points(o, n, &points_of(p)[0][0], nullptr, local, &pts)) return;
  float normal[3], plane[kUvPlaneFloats];
  vec3::copy(normal, p->normal_ptr);
  std::memcpy(plane, p->uv_ptr, sizeof(plane));
  // A different pointer means the points were transformed, so the normal and the plane have to
  // follow them.
  if (pts != &points_of(p)[0][0]) {
    // The normal as a direction; the plane's directions at unit length through the
    // transform, their lengths put back afterwards.
    float u_len = vec3::length(plane), w_len = vec3::length(plane + 3);
    pwrf_point entries[3];
    vec3::copy(entries[0], normal);
    vec3::copy(entries[1], plane);
    vec3::copy(entries[2], plane + 3);
    vec3::normalize(entries[1]);
    vec3::normalize(entries[2]);
    if (!pwrf_qzxcmd_lvlxform(object_file_index(o), object_level(o), 3, entries, "uuu")) return;
    vec3::copy(normal, entries[0]);
    for (int k = 0; k < 3; ++k) {
      plane[k] = entries[1][k] * u_len;
      plane[3 + k] = entries[2][k] * w_len;
    }
  }
  if (material_pattern_in_units(o->material)) {
    const float lu = vec3::length(plane), lw = vec3::length(plane + 3);
    if (lu > 0.0f && lw > 0.0f) {
      // Adding plane[8] back gives the scaled u_min, the division makes it a length, and the last
      // term takes off the start length. In the example of shape_uv_plane, (-0.25 + 0.25) / 0.125
      // - 40 * 0.25 = -10, so the pattern starts 10 units along.
      const float u_base = (plane[6] + plane[8]) / lu - p->u_total * plane[8];
      for (int k = 0; k < 3; ++k) {
        plane[k] /= lu;
        plane[3 + k] /= lw;
      }
      plane[6] = u_base;
      plane[7] /= lw;
    }
  }
  set_view_material(view, o->material, o->symbology);
  const int32_t colour = shaded_colour(view, o, pts, normal);
  ZBshape(view->zb, colour, n, pts, normal, plane, p->convex);
}

void draw_facet(display_object* o, viewer_view* view) {
  polygon_object* p = as_polygon(o);
  const int n = p->count;
  const float* u = p->uv_ptr;
  const float* v = p->uv_ptr + n;
  float local_points[(kMaxPolygonPoints + 1) * 3], local_normals[(kMaxPolygonPoints + 1) * 3];
  const float* pts = nullptr;
  const float* normals = nullptr;
  if (!level_xform_points(o, n + 1, &points_of(p)[0][0], nullptr, local_points, &pts)) return;
  if (object_has_level_xform(o)) {
    char codes[kMaxPolygonPoints + 2];
    // Every normal is carried as a direction. The codes array has room for one per normal, the
    // face normal included, and the terminator.
    std::memset(codes, 'u', size_t(n + 1));
    codes[n + 1] = '\0';
    if (!level_xform_points(o, n + 1, p->normals_ptr, codes, local_normals, &normals)) return;
  } else {
    normals = p->normals_ptr;
  }
  set_view_material(view, o->material, o->symbology);
  // The colour is taken at vertex 1 with the face normal, which sits first in the array.
  const int32_t colour = shaded_colour(view, o, pts + 3, normals);
  // Skipping one point and one normal starts both at vertex 1 and ends at vertex 0; u and v were
  // stored in that same order.
  ZBfacet(view->zb, colour, n, pts + 3, normals + 3, u, v);
}

// Cuts the ray with the polygon's plane, then counts the edges met on the way outwards from that
// point. An odd number means the point is inside.
void locate_polygon(display_object* o, float ox, float oy, float oz, float dx, float dy, float dz,
                    int max_hits, display_object** hits, float* distances, int* hit_count,
                    viewer_view*) {
  float enter = 0, leave = 0;
  if (!ray_box_intersect(o, ox, oy, oz, dx, dy, dz, &enter, &leave)) return;
  // With a full list, a polygon whose box starts beyond the farthest kept hit cannot improve it.
  // The max_hits > 0 test keeps the index from going below 0.
  if (*hit_count >= max_hits && max_hits > 0 && enter > distances[max_hits - 1]) return;
  polygon_object* p = as_polygon(o);
  const float* N = p->normal_ptr;
  const float O[3] = {ox, oy, oz}, V[3] = {dx, dy, dz};
  const float den = vec3::dot(N, V);
  if (den == 0.0f) return;
  float q[3];
  vec3::sub(q, points_of(p)[0], O);
  // N need not be of unit length, as its scale cancels in the division; a facet's face normal is
  // in fact an unnormalized sum. With N = (0,0,1), point 0 at z = 0 and a ray from z = 10 along
  // (0,0,-1), t is -10 / -1 = 10.
  const float t = vec3::dot(N, q) / den;
  float H[3], D[3];
  for (int k = 0; k < 3; ++k) H[k] = O[k] + t * V[k];
  vec3::sub(D, H, points_of(p)[0]);
  // A ray through point 0 itself gives no direction d and counts as a hit straight away.
  if (!vec3::is_zero(D)) {
    float d[3], s[3];
    vec3::copy(d, D);
    vec3::normalize(d);
    vec3::cross(N, d, s);
    if (!(vec3::normalize(s) > 0.0f)) return;
    auto along = [&](int k, const float axis[3]) {
      float w[3];
      vec3::sub(w, points_of(p)[k], H);
      return vec3::dot(w, axis);
    };
    int crossings = 0;
    float sigma_prev = along(1, s);
    // d points from vertex 0 to H and on outwards, so the two edges at vertex 0 are left out:
    // unless they run along that line, they meet it behind H. For the square (0,0), (4,0), (4,4),
    // (0,4) and H = (2,1), just the edge from (4,0) to (4,4) is crossed, giving a hit.
    for (int k = 2; k < p->count; ++k) {
      const float sigma = along(k, s);
      // Zero counts as the positive side, so a vertex lying on the line is not counted once for
      // each of its edges when the outline passes through it.
      if ((sigma_prev < 0.0f) != (sigma < 0.0f)) {
        const float a = along(k - 1, d), b = along(k, d);
        if (a > 0.0f && b > 0.0f)
          ++crossings;
        else if (!(a < 0.0f && b < 0.0f) && a + sigma_prev / (sigma_prev - sigma) * (b - a) > 0.0f)
          ++crossings;
      }
      sigma_prev = sigma;
    }
    if (!(crossings & 1)) return;
  }
  insert_sorted_hit(o, t, max_hits, hits, distances, hit_count);
}

}  // namespace

void projected_line_placement(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                              real total_len, const pwrf_point* seg1, const pwrf_point* seg2) {
  if (!head || !seg1 || !seg2) return;
  float corners[kFaceCorners][3];
  vec3::copy(corners[0], seg1[0]);
  vec3::copy(corners[1], seg1[1]);
  // The second boundary is taken backwards so that the corners go round the face; in its own order
  // the outline would cross itself. Corners 0 and 1 give U, so the pattern runs along the first
  // boundary.
  vec3::copy(corners[2], seg2[1]);
  vec3::copy(corners[3], seg2[0]);
  shape_build(start_len, end_len, total_len, head->level, head->color, head->rgb, head->rgb2,
              kFaceCorners, &corners[0][0], head->ref);
}

void facet_placement(int level, int color, int32_t rgb, int32_t rgb2, int count,
                     const pwrf_point* points, const pwrf_point* normals, const real* u,
                     const real* v, int ref, int) {
  if (count < 3 || !points) return;
  if (count > kMaxPolygonPoints) count = kMaxPolygonPoints;
  const size_t bytes = polygon_bytes(count, 3 * (count + 1) + 2 * count);
  display_object* o = new_display_object(FACET, bytes, level, color, ref, uint32_t(rgb), uint32_t(rgb2));
  if (!o) return;
  polygon_object* p = as_polygon(o);
  p->count = int16_t(count);
  p->u_total = 1.0f;
  std::memcpy(points_of(p), points, sizeof(float) * 3 * size_t(count));
  vec3::copy(points_of(p)[count], points_of(p)[0]);
  float* N = &points_of(p)[count + 1][0];
  p->normals_ptr = N;
  p->uv_ptr = N + 3 * (count + 1);
  vec3::set(N, 0.0f, 0.0f, 0.0f);
  // Sums the cross products of the fan triangles at vertex 0. The result stays unnormalized in
  // slot 0, and unit serves as the fallback for the vertices.
  for (int j = 2; j < count; ++j) {
    float a[3], b[3], c[3];
    vec3::sub(a, points_of(p)[j - 1], points_of(p)[0]);
    vec3::sub(b, points_of(p)[j], points_of(p)[0]);
    vec3::cross(a, b, c);
    vec3::add(N, N, c);
  }
  // A facet the reader gives without normals takes its face's direction at every vertex.
  float unit[3];
  vec3::copy(unit, N);
  vec3::normalize(unit);
  for (int i = 0; i < count; ++i) {
    // Slot 0 belongs to the face normal, so vertex 0 moves to slot count, in line with the
    // repeated point.
    float* dst = N + 3 * (i == 0 ? count : i);
    if (normals)
      vec3::copy(dst, normals[i]);
    else
      vec3::copy(dst, unit);
  }
  float* uu = p->uv_ptr;
  float* vv = p->uv_ptr + count;
  for (int i = 0; i < count; ++i) {
    // Shifts the coordinates to the drawing order: with four vertices the places hold vertices 1,
    // 2, 3, 0. Missing arrays give zeros.
    const int at = i == 0 ? count - 1 : i - 1;
    uu[at] = u ? float(u[i]) : 0.0f;
    vv[at] = v ? float(v[i]) : 0.0f;
  }
  points_range(count, &points_of(p)[0][0], o->range_min, o->range_max);
  insert_object(o);
}


void shape_build(float u_start, float u_end, float u_total, int level, int colour_index,
                 int32_t rgb, int32_t trs, int count, const float* points, int file_index) {
  if (count < 3 || !points) return;
  if (count > kMaxPolygonPoints) count = kMaxPolygonPoints;
  float N[3];
  const int convex = zb_polygon_normal(count, points, N);
  // Points without a plane are refused before a block is allocated. One infinite or NaN component
  // makes the sum non-finite, so a single test covers all three.
  if (vec3::is_zero(N) || !std::isfinite(N[0] + N[1] + N[2])) return;
  const size_t bytes = polygon_bytes(count, 3 + kUvPlaneFloats);
  display_object* o = new_display_object(SHAPE, bytes, level, colour_index, file_index,
                                         uint32_t(rgb), uint32_t(trs));
  if (!o) return;
  polygon_object* p = as_polygon(o);
  p->count = int16_t(count);
  p->convex = int16_t(convex);
  p->u_total = u_total;
  std::memcpy(points_of(p), points, sizeof(float) * 3 * size_t(count));
  vec3::copy(points_of(p)[count], points_of(p)[0]);
  // The normal follows the closing point and the plane follows the normal, filling the 12 extra
  // floats requested above.
  p->normal_ptr = &points_of(p)[count + 1][0];
  p->uv_ptr = p->normal_ptr + 3;
  vec3::copy(p->normal_ptr, N);
  shape_uv_plane(count, points_of(p), N, u_start, u_end, u_total, p->uv_ptr);
  points_range(count, &points_of(p)[0][0], o->range_min, o->range_max);
  insert_object(o);
}

void shape_placement(int level, int color, int32_t rgb, int32_t rgb2, int count,
                     const pwrf_point* points, int, const uint16_t*, int ref, int) {
  if (!points) return;
  // Start 0, end 1 and total 1 make the pattern cover the whole u extent once.
  shape_build(0.0f, 1.0f, 1.0f, level, color, rgb, rgb2, count, &points[0][0], ref);
}

// The pointers lead into the object. How much lies behind them depends on the class: one normal
// and nine plane floats for a shape, count + 1 normals and 2 * count coordinates for a facet. Null
// or another class gives a zeroed result.
polygon_data polygon_of(const display_object* o) {
  polygon_data d{};
  if (!o || (o->class_id != SHAPE && o->class_id != FACET)) return d;
  polygon_object* p = as_polygon(const_cast<display_object*>(o));
  d.count = p->count;
  d.convex = p->convex;
  d.u_total = p->u_total;
  d.points = &points_of(p)[0][0];
  d.normals = p->normal_ptr;
  d.uv = p->uv_ptr;
  return d;
}

void register_shape_facet_classes() {
  display_class_methods& m = display_methods();
  m.draw_wire[SHAPE] = draw_outline;
  m.draw_wire[FACET] = draw_outline;
  m.draw_shaded[SHAPE] = draw_shape;
  m.draw_shaded[FACET] = draw_facet;
  m.locate[SHAPE] = locate_polygon;
  m.locate[FACET] = locate_polygon;
  rdpwrf_shape(shape_placement);
  // Projected line pieces become ordinary SHAPE objects through shape_build, so they use the shape
  // methods set above.
  rdpwrf_projected_line2(projected_line_placement);
  rdpwrf_facet(facet_placement);
}
