// Test-only object classes (a box and a triangle) and the message capture of the ray
// tracer's tests.
#include "ray/tests/mos_support.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "util/vec3.h"

namespace {

std::string captured;
// Test objects live until the program ends, like the renderer's; so do the grids a test
// makes, which are kept reachable here so that the leak checker does not report them.
std::vector<std::unique_ptr<test_box>> boxes;
std::vector<std::unique_ptr<test_triangle>> triangles;
// Never destroyed, so that the grids stay reachable when the leak checker runs at exit.
std::vector<mos_object*>* kept = new std::vector<mos_object*>;

int capture_text(const char* text) {
  captured += text;
  return 1;
}

// Parameter interval of the ray inside the box, by slabs; false when it misses.
bool box_span(const test_box* box, const double o[3], const double d[3], double* near_t,
              double* far_t) {
  double tn = -1e300;
  double tf = 1e300;
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0) {
      if (o[k] < box->lo[k] || o[k] > box->hi[k]) return false;
      continue;
    }
    double a = (box->lo[k] - o[k]) / d[k];
    double b = (box->hi[k] - o[k]) / d[k];
    if (a > b) std::swap(a, b);
    tn = std::max(tn, a);
    tf = std::min(tf, b);
  }
  if (tf < tn) return false;
  *near_t = tn;
  *far_t = tf;
  return true;
}

// Accepts t strictly between the window's ends.
void accept(mos_object* self, double t, double* t_min, double* t_best, mos_object** hit_object,
            mos_hit* hit) {
  if (!(t > *t_min && t < *t_best)) return;
  *t_best = t;
  *hit_object = self;
  hit->t = t;
}

void box_intersect(mos_object* self, double* t_min, double* t_best, const double o[3],
                   const double d[3], mos_object** hit_object, mos_hit* hit) {
  double tn, tf;
  if (!box_span(static_cast<test_box*>(self), o, d, &tn, &tf)) return;
  accept(self, tn > *t_min ? tn : tf, t_min, t_best, hit_object, hit);
}

// Test shadow: every surface crossing in (t0, t1) halves the filter's first channel.
void halve_inside(double t, double t0, double t1, double filter[3]) {
  if (t > t0 && t < t1) filter[0] *= 0.5;
}

void box_shadow(mos_object* self, double t0, double t1, const double o[3], const double d[3],
                double filter[3]) {
  double tn, tf;
  if (!box_span(static_cast<test_box*>(self), o, d, &tn, &tf)) return;
  halve_inside(tn, t0, t1, filter);
  halve_inside(tf, t0, t1, filter);
}

void box_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const auto* box = static_cast<test_box*>(self);
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], box->lo[k]);
    hi[k] = std::max(hi[k], box->hi[k]);
  }
}

// Exact: the boxes overlap (touching counts).
void box_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  const auto* box = static_cast<test_box*>(self);
  *overlaps = 1;
  for (int k = 0; k < 3; ++k)
    if (box->lo[k] > hi[k] || box->hi[k] < lo[k]) *overlaps = 0;
}

void triangle_intersect(mos_object* self, double* t_min, double* t_best, const double o[3],
                        const double d[3], mos_object** hit_object, mos_hit* hit) {
  const auto* tri = static_cast<test_triangle*>(self);
  double e1[3], e2[3], pv[3], tv[3], qv[3];
  vec3::sub(e1, tri->p[1], tri->p[0]);
  vec3::sub(e2, tri->p[2], tri->p[0]);
  vec3::cross(d, e2, pv);
  const double det = vec3::dot(e1, pv);
  if (det == 0) return;
  vec3::sub(tv, o, tri->p[0]);
  const double u = vec3::dot(tv, pv) / det;
  if (u < 0 || u > 1) return;
  vec3::cross(tv, e1, qv);
  const double v = vec3::dot(d, qv) / det;
  if (v < 0 || u + v > 1) return;
  accept(self, vec3::dot(e2, qv) / det, t_min, t_best, hit_object, hit);
}

void triangle_shadow(mos_object* self, double t0, double t1, const double o[3], const double d[3],
                     double filter[3]) {
  double t_min = -1e300, t_best = 1e300;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  triangle_intersect(self, &t_min, &t_best, o, d, &hit_object, &hit);
  if (hit_object) halve_inside(hit.t, t0, t1, filter);
}

void triangle_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const auto* tri = static_cast<test_triangle*>(self);
  for (const auto& p : tri->p)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
}

// By the triangle's box: never misses a cell the triangle meets.
void triangle_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  double box_lo[3] = {1e38, 1e38, 1e38};
  double box_hi[3] = {-1e38, -1e38, -1e38};
  triangle_calc_range(self, box_lo, box_hi);
  *overlaps = 1;
  for (int k = 0; k < 3; ++k)
    if (box_lo[k] > hi[k] || box_hi[k] < lo[k]) *overlaps = 0;
}

void triangle_normal(mos_object* self, double n[3], double ng[3], const double*, const double*,
                     mos_hit*) {
  const auto* tri = static_cast<test_triangle*>(self);
  double e1[3], e2[3];
  vec3::sub(e1, tri->p[1], tri->p[0]);
  vec3::sub(e2, tri->p[2], tri->p[0]);
  vec3::cross(e1, e2, n);
  vec3::normalize(n);
  vec3::copy(ng, n);
}

}  // namespace

// The program's own printer sink. Weak, so that a sink the ray library defines wins.
__attribute__((weak)) int qz_printf_ui(int, const char*) { return 0; }

void register_test_classes() {
  register_object_classes();
  mos_register(MOS_INTERSECT, TEST_BOX_CLASS, 0, &box_intersect);
  mos_register(MOS_CALC_RANGE, TEST_BOX_CLASS, 0, &box_calc_range);
  mos_register(MOS_BIN, TEST_BOX_CLASS, 0, &box_bin);
  mos_register(MOS_SHADOW, TEST_BOX_CLASS, 0, &box_shadow);
  mos_register(MOS_INTERSECT, TEST_TRIANGLE_CLASS, 0, &triangle_intersect);
  mos_register(MOS_CALC_RANGE, TEST_TRIANGLE_CLASS, 0, &triangle_calc_range);
  mos_register(MOS_BIN, TEST_TRIANGLE_CLASS, 0, &triangle_bin);
  mos_register(MOS_NORMAL, TEST_TRIANGLE_CLASS, 0, &triangle_normal);
  mos_register(MOS_SHADOW, TEST_TRIANGLE_CLASS, 0, &triangle_shadow);
}

test_box* make_test_box(const double lo[3], const double hi[3]) {
  boxes.push_back(std::make_unique<test_box>());
  test_box* box = boxes.back().get();
  box->class_id = TEST_BOX_CLASS;
  box->material = nullptr;
  vec3::copy(box->lo, lo);
  vec3::copy(box->hi, hi);
  return box;
}

test_triangle* make_test_triangle(const double a[3], const double b[3], const double c[3]) {
  triangles.push_back(std::make_unique<test_triangle>());
  test_triangle* tri = triangles.back().get();
  tri->class_id = TEST_TRIANGLE_CLASS;
  tri->material = nullptr;
  vec3::copy(tri->p[0], a);
  vec3::copy(tri->p[1], b);
  vec3::copy(tri->p[2], c);
  return tri;
}

message_capture::message_capture() {
  captured.clear();
  qz_printf_set_batchprint(capture_text);
}
message_capture::~message_capture() { qz_printf_set_batchprint(nullptr); }
std::string message_capture::text() const { return captured; }

mos_object* keep_grid(mos_object* grid) {
  kept->push_back(grid);
  return grid;
}
