// The display class of complex shapes: closed planar boundaries of points and arc records
// (also the end caps of capped solids of revolution), kept with their face normal and the
// u-v plane of their patterns, drawn filled in every mode by the drawing layer.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "scout/arc_geometry.h"
#include "scout/classes.h"
#include "scout/material.h"
#include "scout/placement.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

constexpr int kCshapeLocalEntries = 100;
// The nine floats are the U direction, the W direction, the lowest u, the lowest w and a closing
// zero; draw_cshape relies on this order.
constexpr int kCshapePlaneFloats = 9;

// The object, its entries and its codes share one block and both pointers lead into it, so a byte
// copy to another address would still point at the old block.
struct cshape_object {
  display_object head;
  int32_t count;
  float normal[3];
  char* codes_ptr;
  float uv_plane[kCshapePlaneFloats];
  float (*entries_ptr)[3];
  // Then count entries and count codes.
};

cshape_object* as_cshape(display_object* o) { return reinterpret_cast<cshape_object*>(o); }

// Adds c to the running normal on the side the sum already points to.
void add_on_side(float N[3], const float c[3]) {
  // A dot product of zero counts as the positive side, so the first contribution sets the
  // direction. With N = (0,0,2) and c = (0,0,-3) the dot is -6, s is -1 and N grows to (0,0,5)
  // instead of turning to (0,0,-1).
  const float s = vec3::dot(N, c) >= 0.0f ? 1.0f : -1.0f;
  for (int k = 0; k < 3; ++k) N[k] += s * c[k];
}

// Needs lo <= hi on entry, since a value that lowers lo is not tested against hi. The callers
// start both at 0, the projection of entry 0 itself.
void extend_extent(float value, float* lo, float* hi) {
  if (value < *lo)
    *lo = value;
  else if (value > *hi)
    *hi = value;
}

// The number of leading entries whose arc records are whole.
int whole_entries(int count, const char* codes) {
  for (int i = 0; i < count;) {
    if (codes[i] == 'o') {
      // A record cut off by the end of the buffer stops the count here, so later loops can read a
      // full record wherever they meet an 'o'.
      if (i + GEOMBUF_ARC_ENTRIES > count) return i;
      i += GEOMBUF_ARC_ENTRIES;
    } else {
      ++i;
    }
  }
  return count;
}

// U follows the first point that differs from entry 0, or the scaled first axis of an arc met
// before it. For a point, V is N x U, and W becomes V or its opposite, depending on the side the
// boundary turns to.
void cshape_uv_plane(int count, const float (*E)[3], const char* codes, const float N[3],
                     float plane[kCshapePlaneFloats]) {
  float U[3] = {0, 0, 0}, V[3] = {0, 0, 0}, W[3] = {0, 0, 0};
  bool have_u = false, have_w = false;
  float u_min = 0, u_max = 0, w_min = 0, w_max = 0;
  const float* P0 = E[0];
  for (int k = 0; k < count;) {
    if (codes[k] == 'o') {
      const arc_record a = arc_from_entries(E + k);
      float av[3], bv[3];
      vec3::scale(av, a.u, a.radius_u);
      vec3::scale(bv, a.v, a.radius_v);
      if (!have_u) {
        vec3::copy(U, av);
        vec3::copy(W, bv);
        have_u = have_w = true;
      } else if (!have_w) {
        const float da = vec3::dot(av, V), db = vec3::dot(bv, V);
        // The arc's first axis decides the side if it reaches more than 1 unit along V either way;
        // otherwise the second axis does, and W is -V unless that one exceeds 1.
        if (da > 1.0f || (da >= -1.0f && db > 1.0f))
          vec3::copy(W, V);
        else
          vec3::scale(W, V, -1.0f);
        have_w = true;
      }
      const float r = std::fmax(a.radius_u, a.radius_v);
      float c[3];
      vec3::sub(c, a.centre, P0);
      const float cu = vec3::dot(c, U);
      extend_extent(cu - r, &u_min, &u_max);
      extend_extent(cu + r, &u_min, &u_max);
      const float cw = vec3::dot(c, W);
      extend_extent(cw - r, &w_min, &w_max);
      extend_extent(cw + r, &w_min, &w_max);
      k += GEOMBUF_ARC_ENTRIES;
      continue;
    }
    if (codes[k] != 'p' || k == 0) {
      ++k;
      continue;
    }
    float e[3];
    vec3::sub(e, E[k], P0);
    ++k;
    if (!have_u) {
      if (vec3::is_zero(e)) continue;
      float u[3], v[3];
      vec3::copy(u, e);
      vec3::normalize(u);
      vec3::cross(N, u, v);
      // A zero N, or an offset parallel to it, gives no V, so the next point is tried. The negated
      // test also catches a NaN length.
      if (!(vec3::normalize(v) > 0.0f)) continue;
      vec3::copy(U, u);
      vec3::copy(V, v);
      have_u = true;
    }
    if (!have_w) {
      const float d = vec3::dot(e, V);
      // The side stays open until a point lies more than 1 unit off the U line; nearer points
      // before it do not widen the w range.
      if (d > 1.0f) {
        vec3::copy(W, V);
        have_w = true;
      } else if (d < -1.0f) {
        vec3::scale(W, V, -1.0f);
        have_w = true;
      }
    }
    extend_extent(vec3::dot(e, U), &u_min, &u_max);
    if (have_w) extend_extent(vec3::dot(e, W), &w_min, &w_max);
  }
  if (!have_u) {
    vec3::set(U, 1.0f, 0.0f, 0.0f);
    vec3::set(W, 0.0f, 1.0f, 0.0f);
    u_max = w_max = 1.0f;
  } else if (!have_w) {
    vec3::copy(W, V);
    w_max = 1.0f;
  }
  // Dividing by the span makes the projections cover a length of 1. For a unit U and u from -2 to
  // 6 the span is 8 and u_min becomes -0.25, so projections run from -0.25 to 0.75. A zero span is
  // left alone.
  if (u_max - u_min != 0.0f) {
    const float span = u_max - u_min;
    for (int k = 0; k < 3; ++k) U[k] /= span;
    u_min /= span;
  }
  if (w_max - w_min != 0.0f) {
    const float span = w_max - w_min;
    for (int k = 0; k < 3; ++k) W[k] /= span;
    w_min /= span;
  }
  vec3::copy(plane, U);
  vec3::copy(plane + 3, W);
  plane[6] = u_min;
  plane[7] = w_min;
  plane[8] = 0.0f;
}

void draw_cshape(display_object* o, viewer_view* view) {
  cshape_object* c = as_cshape(o);
  const int n = c->count;
  float normal[3], plane[kCshapePlaneFloats];
  vec3::copy(normal, c->normal);
  std::memcpy(plane, c->uv_plane, sizeof(plane));
  float local[kCshapeLocalEntries][3];
  std::unique_ptr<float[]> heap;
  float* entries = &local[0][0];
  if (n > kCshapeLocalEntries) {
    heap.reset(new (std::nothrow) float[3 * size_t(n)]);
    if (!heap) return;
    entries = heap.get();
  }
  // The level transform writes over its input, so it gets copies and the stored shape keeps its
  // own entries.
  std::memcpy(entries, c->entries_ptr, sizeof(float) * 3 * size_t(n));
  const bool patterned = material_pattern_in_units(o->material) != 0;
  float u_len = vec3::length(plane), w_len = vec3::length(plane + 3);
  if (object_has_level_xform(o)) {
    std::unique_ptr<char[]> codes(new (std::nothrow) char[size_t(n) + 1]);
    if (!codes) return;
    std::memcpy(codes.get(), c->codes_ptr, size_t(n));
    codes[size_t(n)] = '\0';
    const int ref = object_file_index(o), level = object_level(o);
    pwrf_point dirs[3];
    vec3::copy(dirs[0], plane);
    vec3::copy(dirs[1], plane + 3);
    vec3::set(dirs[2], plane[6], plane[7], 0.0f);
    // The directions go through at unit length because their stored lengths carry the pattern
    // scale, which u_len and w_len keep for afterwards.
    vec3::normalize(dirs[0]);
    vec3::normalize(dirs[1]);
    pwrf_point nrm[1];
    vec3::copy(nrm[0], normal);
    if (!pwrf_qzxcmd_lvlxform(ref, level, n, reinterpret_cast<pwrf_point*>(entries), codes.get()) ||
        !pwrf_qzxcmd_lvlxform(ref, level, 1, nrm, "u") ||
        !pwrf_qzxcmd_lvlxform(ref, level, 3, dirs, "uus"))
      return;
    display_tree().level_xform_drawn = 1;
    vec3::copy(normal, nrm[0]);
    if (patterned) {
      vec3::copy(plane, dirs[0]);
      vec3::copy(plane + 3, dirs[1]);
      // A pattern in units keeps unit directions, so the offset is turned back into a length: with
      // u_len 0.125, an offset of -0.25 becomes -2.
      plane[6] = u_len > 0.0f ? dirs[2][0] / u_len : dirs[2][0];
      plane[7] = w_len > 0.0f ? dirs[2][1] / w_len : dirs[2][1];
    } else {
      vec3::scale(plane, dirs[0], u_len);
      vec3::scale(plane + 3, dirs[1], w_len);
      plane[6] = dirs[2][0];
      plane[7] = dirs[2][1];
    }
  } else if (patterned && u_len > 0.0f && w_len > 0.0f) {
    for (int k = 0; k < 3; ++k) {
      plane[k] /= u_len;
      plane[3 + k] /= w_len;
    }
    plane[6] /= u_len;
    plane[7] /= w_len;
  }
  const int32_t colour = shaded_colour(view, o, entries, normal);
  ZBcshape(view->zb, colour, n, entries, c->codes_ptr, normal, plane, 0);
}

void draw_cshape_shaded(display_object* o, viewer_view* view) {
  set_view_material(view, o->material, o->symbology);
  draw_cshape(o, view);
}

// The buffer borrows the caller's arrays for this call; the casts hold because cshape_build reads
// them and copies what it keeps.
void cshape_first_form(int level, int color, int32_t rgb, int32_t rgb2, int count,
                       const pwrf_point* points, const char* codes, int closure,
                       const uint16_t* link, int ref, int symb) {
  const PWRF_CPLXHEAD head = element_header(level, color, rgb, rgb2, closure, link, ref, symb);
  PWRF_GEOMBUF buffer{};
  buffer.count = buffer.capacity = count;
  buffer.points = const_cast<pwrf_point*>(points);
  buffer.codes = const_cast<char*>(codes);
  cshape_build(&head, &buffer);
}

}  // namespace

void cshape_build(const PWRF_CPLXHEAD* head, const PWRF_GEOMBUF* buffer) {
  if (!head || !buffer || !buffer->points || !buffer->codes || buffer->count <= 0) return;
  const int count = whole_entries(buffer->count, buffer->codes);
  if (count <= 0) return;
  // Each entry takes 13 bytes, three floats and one code. The entries come first so that the
  // floats stay aligned; the codes need no alignment.
  const size_t bytes = sizeof(cshape_object) + 13 * size_t(count);
  display_object* o = new_element_object(CSHAPE, bytes, head);
  if (!o) return;
  cshape_object* c = as_cshape(o);
  c->count = count;
  c->entries_ptr = reinterpret_cast<float (*)[3]>(reinterpret_cast<char*>(c) + sizeof(cshape_object));
  c->codes_ptr = reinterpret_cast<char*>(c->entries_ptr + count);
  std::memcpy(c->entries_ptr, buffer->points, sizeof(float) * 3 * size_t(count));
  std::memcpy(c->codes_ptr, buffer->codes, size_t(count));
  const float* P0 = c->entries_ptr[0];
  float N[3] = {0, 0, 0}, e_prev[3] = {0, 0, 0};
  bool first = true;
  auto extend = [&](const float p[3]) {
    for (int k = 0; k < 3; ++k) {
      if (first || p[k] < o->range_min[k]) o->range_min[k] = p[k];
      if (first || p[k] > o->range_max[k]) o->range_max[k] = p[k];
    }
    first = false;
  };
  for (int k = 0; k < count;) {
    if (c->codes_ptr[k] == 'o') {
      const arc_record a = arc_from_entries(c->entries_ptr + k);
      float av[3], bv[3], cr[3];
      vec3::scale(av, a.u, a.radius_u);
      vec3::scale(bv, a.v, a.radius_v);
      vec3::cross(av, bv, cr);
      add_on_side(N, cr);
      // The corners centre +- av +- bv enclose the whole ellipse, so the range holds whatever part
      // of it the arc sweeps.
      for (int s = 0; s < 4; ++s) {
        const float su = (s & 1) ? -1.0f : 1.0f, sv = (s & 2) ? -1.0f : 1.0f;
        float corner[3];
        for (int i = 0; i < 3; ++i) corner[i] = a.centre[i] + su * av[i] + sv * bv[i];
        extend(corner);
      }
      k += GEOMBUF_ARC_ENTRIES;
      continue;
    }
    if (c->codes_ptr[k] == 'p') {
      extend(c->entries_ptr[k]);
      if (k > 0) {
        float e[3], cr[3];
        vec3::sub(e, c->entries_ptr[k], P0);
        // Successive offsets from entry 0 span a fan triangle, and the cross product is twice its
        // area. The points (0,0), (4,0), (4,3), (0,3) add 0, 12 and 12, so N is 24 along z before
        // it is normalized.
        vec3::cross(e_prev, e, cr);
        add_on_side(N, cr);
        vec3::copy(e_prev, e);
      }
    }
    ++k;
  }
  // Without a 'p' or 'o' code nothing has set the range, so it becomes that of the first entry.
  if (first) points_range(1, P0, o->range_min, o->range_max);
  if (!vec3::is_zero(N)) vec3::normalize(N);
  vec3::copy(c->normal, N);
  // N must be final here, since V is derived from it, and the range must be complete before the
  // insertion below.
  cshape_uv_plane(count, c->entries_ptr, c->codes_ptr, N, c->uv_plane);
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1],
               o->range_min[2], o->range_max[0], o->range_max[1], o->range_max[2]);
}

// The result points into the object and copies no entries, so it must not outlive it. Null or
// another class gives a zeroed result.
cshape_data cshape_of(const display_object* o) {
  cshape_data d{};
  if (!o || o->class_id != CSHAPE) return d;
  const cshape_object* c = reinterpret_cast<const cshape_object*>(o);
  d.count = c->count;
  d.normal = c->normal;
  d.uv_plane = c->uv_plane;
  d.entries = &c->entries_ptr[0][0];
  d.codes = c->codes_ptr;
  return d;
}

void register_cshape_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[CSHAPE] = draw_cshape;
  m.draw_shaded[CSHAPE] = draw_cshape_shaded;
  rdpwrf_cshape(cshape_first_form);
  rdpwrf_complex_shape2(cshape_build);
}
