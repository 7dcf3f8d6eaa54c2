// The rolling surface of rolling_surface.py as the ZB benchmarks draw it: 200,000
// triangles on a 1024 x 768 view, one point light at the eye, as row strips handed to the
// drawing layer's pipeline.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "scout/zb/zb_int.h"

namespace rolling {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kTriangles = 200000;
constexpr double kLens = 50.0;  // mm on a 35 mm frame
constexpr float kHither = 0.1f, kFar = 1000.0f;

// ---- The scene (rolling_surface.py) ----

struct Scene {
  int columns = 0, rows = 0;
  std::vector<float> points, normals;  // grid vertices, row by row
  double eye[3], target[3], up[3];
  double focal = 0;
};

inline double height(double x, double y) {
  return 1.5 * std::sin(0.23 * x) * std::cos(0.31 * y) + 0.4 * std::sin(0.05 * (x + y));
}

inline void unit(double v[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] /= n;
}

inline void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

inline Scene make_scene() {
  Scene s;
  const int quads = std::max(1, kTriangles / 2);
  s.rows = std::max(1, int(std::lround(std::sqrt(quads * 2.0 / 5))));
  s.columns = std::max(1, quads / s.rows);
  const double step = 50.0 / s.columns;
  for (int j = 0; j <= s.rows; ++j)
    for (int i = 0; i <= s.columns; ++i) {
      const double x = i * step, y = j * step;
      s.points.insert(s.points.end(), {float(x), float(y), float(height(x, y))});
      // The surface normal from the height's gradient.
      double n[3] = {-(1.5 * 0.23 * std::cos(0.23 * x) * std::cos(0.31 * y) + 0.4 * 0.05 * std::cos(0.05 * (x + y))),
                     -(-1.5 * 0.31 * std::sin(0.23 * x) * std::sin(0.31 * y) + 0.4 * 0.05 * std::cos(0.05 * (x + y))),
                     1.0};
      unit(n);
      s.normals.insert(s.normals.end(), {float(n[0]), float(n[1]), float(n[2])});
    }
  // The drawing's active viewport: direction, target, view height; the camera it gives.
  const double extent_x = s.columns * step, extent_y = s.rows * step;
  double d[3] = {0.35, -0.75, 0.56};
  unit(d);
  s.target[0] = extent_x / 2;
  s.target[1] = extent_y / 2;
  s.target[2] = 0;
  const double view_height = 0.62 * extent_x;
  const double reach = double(kWidth) / kHeight * view_height * kLens / 35;
  for (int i = 0; i < 3; ++i) s.eye[i] = s.target[i] + d[i] * reach;
  const double w[3] = {0, 0, 1};
  double wd[3];
  cross(w, d, wd);
  unit(wd);
  cross(d, wd, s.up);
  unit(s.up);
  s.focal = kWidth * kLens / 35;
  return s;
}

// ---- Our pipeline ----

struct Ours {
  ZBcontext* zb = nullptr;
  PWRF_LIGHT light{};
  std::vector<float> strip_points, strip_normals;  // one strip per row of quads
  int strip_length = 0;
};

inline void view(ZBcontext* zb, const Scene& s) {
  double f[3], r[3], dn[3];
  for (int i = 0; i < 3; ++i) f[i] = s.target[i] - s.eye[i];
  unit(f);
  cross(f, s.up, r);
  unit(r);
  cross(f, r, dn);
  unit(dn);
  const float rot[9] = {float(r[0]), float(r[1]), float(r[2]), float(dn[0]), float(dn[1]),
                        float(dn[2]), float(f[0]), float(f[1]), float(f[2])};
  ZBview(zb, 0.0f, rot, float(s.eye[0]), float(s.eye[1]), float(s.eye[2]), kHither, kFar,
         kWidth / 2, kHeight / 2, -float(s.focal), kWidth, kHeight, 1);
  ZBclip(zb, 0, nullptr, nullptr);
}

// window: the view window of an OpenGL context (0 for the others).
inline void prepare(Ours* o, const Scene& s, int zbtype, int window = 0) {
  ZBcreate(window, zbtype, 24, &o->zb);
  view(o->zb, s);
  o->light.location[0] = float(s.eye[0]);
  o->light.location[1] = float(s.eye[1]);
  o->light.location[2] = float(s.eye[2]);
  o->light.red = o->light.green = o->light.blue = 1.0f;
  o->light.levels_lo = o->light.levels_hi = ~0u;
  o->light.type_flags = PWRF_LT_POINT;
  // Rows as strips whose triangles are the scene's: (j,i) (j,i+1) (j+1,i+1) and
  // (j,i) (j+1,i+1) (j+1,i).
  const int stride = s.columns + 1;
  o->strip_length = 2 * stride;
  for (int j = 0; j < s.rows; ++j)
    for (int i = 0; i <= s.columns; ++i)
      for (int row : {j + 1, j}) {
        const float* p = &s.points[3 * size_t(row * stride + i)];
        const float* n = &s.normals[3 * size_t(row * stride + i)];
        o->strip_points.insert(o->strip_points.end(), p, p + 3);
        o->strip_normals.insert(o->strip_normals.end(), n, n + 3);
      }
}

// One frame: clear, light, material, strips.
inline void draw(Ours* o) {
  ZBenable(o->zb);
  ZBgrab(o->zb, nullptr, 0);
  ZBlighting(o->zb, 1.0f, 1.0f, &o->light);
  ZBproperties(o->zb, 0, 255, 0, 0, 0, 0, 0, 0, 0, 204, 0, 0, 51, 1);
  const size_t rows = o->strip_points.size() / 3 / size_t(o->strip_length);
  for (size_t r = 0; r < rows; ++r) {
    const size_t at = r * size_t(o->strip_length) * 3;
    zb_strip_normals(o->zb, o->strip_length, &o->strip_points[at], &o->strip_normals[at]);
  }
}

}  // namespace rolling
