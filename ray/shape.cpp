// The shape class: planar polygons built from shape elements and projected profile lines,
// their crossing-parity intersection, texture coordinates over the outline's extent and
// the cell test. Shapes are made on the reading thread and only read afterwards.
#include "ray/shape.h"

#include <cstdint>
#include <cstdio>

#include "pen/pen.h"
#include "ray/flat.h"
#include "ray/grid.h"
#include "ray/overlap.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

shape* as_shape(mos_object* object) { return static_cast<shape*>(object); }

// Frame coordinates of a world point.
void shape_to_frame(const shape* s, const double p[3], double* x, double* y) {
  double d[3];
  vec3::sub(d, p, s->org);
  *x = vec3::dot(d, s->ax);
  *y = vec3::dot(d, s->ay);
}

// World point of vertex i: org + x ax + y ay.
void vertex_world(const shape* s, int i, double p[3]) {
  for (int k = 0; k < 3; ++k) p[k] = s->org[k] + s->verts[i][0] * s->ax[k] + s->verts[i][1] * s->ay[k];
}

}  // namespace

// ---- Construction ----

shape* make_shape(int level, int colour, int32_t rgb, int32_t rgb2, int count,
                  const pwrf_point* points, double u0, double u1) {
  if (count <= 0 || !points) return nullptr;
  real centroid[3], normal[3], u[3], v[3], n[3];
  if (!shp_best_plane(count, points, nullptr, centroid, normal)) return nullptr;
  if (!shp_best_space(count, points, nullptr, centroid, normal, u, v, n)) return nullptr;
  // The record and its vertex pairs in one block.
  const size_t bytes = sizeof(shape) + size_t(count) * sizeof(double[2]);
  auto* s = static_cast<shape*>(check_malloc("shape object", bytes));
  s->class_id = MOS_CLASS_SHAPE;
  s->material = nullptr;
  pen_table_lookup(level, colour, rgb, rgb2, &s->material);
  s->n_verts = count;
  s->verts = reinterpret_cast<double(*)[2]>(s + 1);
  vec3::copy(s->org, centroid);
  vec3::copy(s->ax, u);
  vec3::copy(s->ay, v);
  vec3::copy(s->az, n);
  for (int i = 0; i < count; ++i) {
    const double p[3] = {points[i][0], points[i][1], points[i][2]};
    shape_to_frame(s, p, &s->verts[i][0], &s->verts[i][1]);
  }
  s->x_min = s->x_max = s->verts[0][0];
  s->y_min = s->y_max = s->verts[0][1];
  for (int i = 1; i < count; ++i) {
    if (s->verts[i][0] < s->x_min) s->x_min = s->verts[i][0];
    if (s->verts[i][0] > s->x_max) s->x_max = s->verts[i][0];
    if (s->verts[i][1] < s->y_min) s->y_min = s->verts[i][1];
    if (s->verts[i][1] > s->y_max) s->y_max = s->verts[i][1];
  }
  s->u0 = u0;
  s->u1 = u1;
  return mos_give_to_scene(s) ? s : nullptr;
}

void place_shape(PWRF_HEAD, int count, const pwrf_point* points, int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  make_shape(level, color, rgb, rgb2, count, points, 0.0, 1.0);
}

void shape_place_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                                 real total_len, const pwrf_point* seg1,
                                 const pwrf_point* seg2) {
  if (!head || !seg1 || !seg2) return;
  const pwrf_point corners[4] = {{seg1[0][0], seg1[0][1], seg1[0][2]},
                                 {seg1[1][0], seg1[1][1], seg1[1][2]},
                                 {seg2[1][0], seg2[1][1], seg2[1][2]},
                                 {seg2[0][0], seg2[0][1], seg2[0][2]}};
  const double total = total_len == 0 ? 1.0 : total_len;
  make_shape(head->level, head->color, head->rgb, head->rgb2, 4, corners, start_len / total,
             end_len / total);
}

// ---- Methods ----

double edge_x_at_height(const double a[2], const double b[2], double y) {
  // Half-open in y: an edge holds its upper end and not its lower one, so a vertex that
  // the outline passes through counts once, a lowest vertex not at all and a highest
  // vertex twice.
  if ((y > a[1]) == (y > b[1])) return 1e38;
  return b[0] + (y - b[1]) * (a[0] - b[0]) / (a[1] - b[1]);
}

void shape_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                     const double direction[3], mos_object** hit_object, mos_hit* hit) {
  const shape* s = as_shape(self);
  double t, h[3], x, y;
  if (!flat_plane_hit(s->org, s->az, true, *t_min, *t_best, origin, direction, &t, h)) return;
  shape_to_frame(s, h, &x, &y);
  int crossings = 0;
  const int n = s->n_verts;
  for (int i = 1; i < n; ++i)
    if (edge_x_at_height(s->verts[i - 1], s->verts[i], y) <= x) ++crossings;
  if (edge_x_at_height(s->verts[n - 1], s->verts[0], y) <= x) ++crossings;
  if (crossings & 1) flat_record_hit(self, t, t_best, hit_object, hit);
}

void shape_normal(mos_object* self, double normal[3], double normal2[3], const double*,
                  const double* direction, mos_hit*) {
  flat_facing_normal(as_shape(self)->az, direction, true, normal, normal2);
}

void shape_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                  int* flag) {
  const shape* s = as_shape(self);
  double x, y;
  shape_to_frame(s, point, &x, &y);
  const double xp = x - s->x_min;
  const double vp = (flat_symbology_flags(self) & SYMB_FILE_FORM) ? y - s->y_min : s->y_max - y;
  const double x_extent = s->x_max - s->x_min, y_extent = s->y_max - s->y_min;
  // Design units per unit of u. A piece whose u range or x extent is empty has none: u
  // then stays at u0 (or at the distance across it in design units).
  const double per_u = s->u1 != s->u0 ? x_extent / (s->u1 - s->u0) : 0.0;
  const bool scaled = per_u != 0;
  const double up = scaled ? xp + s->u0 * per_u : xp;
  if (flat_symbology_flags(self) & SYMB_ABSOLUTE_SCALE) {
    *u = up;
    *v = vp;
  } else {
    *u = scaled ? up / per_u : s->u0;
    *v = y_extent != 0 ? vp / y_extent : 0.0;
  }
  *flag = 1;
}

void shape_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                       double* v, double pu[3], double pv[3], double ng[3]) {
  const shape* s = as_shape(self);
  int flag = 0;
  shape_get_uv(self, *hit, point, u, v, &flag);
  vec3::scale(pu, s->ax, s->x_max - s->x_min);
  vec3::scale(pv, s->ay, s->y_max - s->y_min);
  // v grows downward in the frame unless the texture runs in the file's form.
  if (!(flat_symbology_flags(self) & SYMB_FILE_FORM)) vec3::scale(pv, pv, -1.0);
  vec3::copy(ng, s->az);
}

void shape_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const shape* s = as_shape(self);
  for (int i = 0; i < s->n_verts; ++i) {
    double p[3];
    vertex_world(s, i, p);
    flat_widen(lo, hi, p, p);
  }
}

void shape_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  if (flat_probe_decides(self, lo, hi, 1.0, overlaps)) return;
  const shape* s = as_shape(self);
  const int n = s->n_verts;
  const int edges = n > 1 ? n : 0;  // the closing edge included
  for (int i = 0; i < edges; ++i) {
    const int j = i + 1 < n ? i + 1 : 0;
    double a[3], b[3], d[3];
    vertex_world(s, i, a);
    vertex_world(s, j, b);
    vec3::sub(d, b, a);
    double t0 = 0, t1 = 1;
    if (clip_segment_to_box(lo, hi, a, d, &t0, &t1)) {
      *overlaps = 1;
      return;
    }
  }
}

void shape_diag(mos_object* self) {
  const shape* s = as_shape(self);
  flat_print_frame("shape", self, s->org, s->ax, s->ay, s->az);
  std::printf(" n_verts : %d\n", s->n_verts);
  for (int i = 0; i < s->n_verts; ++i)
    std::printf(" %d : %e %e\n", i, s->verts[i][0], s->verts[i][1]);
}

void shape_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_SHAPE, count, &shape_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_SHAPE, count, &shape_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_SHAPE, count, &shape_normal);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_SHAPE, count, &shape_texture_map);
  mos_register(MOS_BIN, MOS_CLASS_SHAPE, count, &shape_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_SHAPE, count, &shape_get_uv);
  mos_register(MOS_DIAG, MOS_CLASS_SHAPE, count, &shape_diag);
  rdpwrf_projected_line2(shape_place_projected_line2);
}
