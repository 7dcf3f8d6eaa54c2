// View transforms and animation frames: fills the QZ_ view values from the design file's
// view (or the animation's current frame), builds the matrices between world, view and
// screen space, and answers the tessellation tolerance and fog questions of the tiler and
// illumination. Everything is written on the render's main thread before a band starts.
#include "scanshade/frames.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "util/qzvals.h"
#include "util/vec3.h"

namespace {

// Maps a world point to the world point half a sample to its right at the same depth.
float tolerance_xform[4][4];

typedef double Mat4[4][4];

void mat_identity(Mat4 m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

void mat_mul(const Mat4 a, const Mat4 b, Mat4 out) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

// Gauss-Jordan with partial pivoting. A singular matrix (a degenerate view) gives zeros,
// so that later transforms yield no finite point instead of reading garbage.
void mat_invert(const Mat4 m, Mat4 out) {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (a[p][c] == 0.0 || !std::isfinite(a[p][c])) {
      std::memset(out, 0, sizeof(Mat4));
      return;
    }
    if (p != c)
      for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
    double d = a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c || a[r][c] == 0.0) continue;
      double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = a[i][j + 4];
}

void mat_store(const Mat4 m, float out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = (float)m[i][j];
}

void apply(const float m[4][4], float p[3]) {
  double v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = (double)m[i][0] * p[0] + (double)m[i][1] * p[1] + (double)m[i][2] * p[2] + m[i][3];
  for (int i = 0; i < 3; ++i) p[i] = (float)(v[i] / v[3]);
}

bool have_frame_range() { return opt_startframe != 0; }

// Image sizes in samples: a huge -S scale or antialiasing product is held at a size no
// later product can overflow, and a negative or NaN one gives 0.
int truncate_size(double v) {
  constexpr int kLargest = INT_MAX / 16;
  if (!(v >= 0.0)) return 0;
  return v >= kLargest ? kLargest : (int)v;
}

}  // namespace

int QZ_view_init(const char* design_file) {
  if (!pwrf_open(&QZ_pwrffile, design_file) || !QZ_pwrffile) return 0;
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t width = 0, height = 0, background = 0;
  if (!pwrf_pass1(QZ_pwrffile, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
                  &background))
    return 0;
  if (!QZ_bg_lock) QZ_bg = background;

  if (have_frame_range()) {
    QZ_start_frame = (int)opt_startframe;
    QZ_end_frame = (int)opt_endframe;
    pwrf_tween_init(QZ_pwrffile, 1, 65535);
    pwrf_view_restart_tween();
    pwrf_view_seek_tween(QZ_start_frame);
    pwrf_view_next_tween(&QZ_view_id);
    int frame = 0;
    if (QZ_view_id) pwrf_view_get_frame(QZ_view_id, &frame);
    // The seek holds the frame to the key frames: a range that lies wholly before or
    // after the keys would otherwise render a frame the user did not ask for.
    if (!QZ_view_id || frame < QZ_start_frame || frame > QZ_end_frame) {
      QZ_view_id = nullptr;
      qz_printf(2, "Starting frame %d not found.\n", QZ_start_frame);
      return 0;
    }
    QZ_frame_number = frame;
  } else {
    QZ_view_id = nullptr;
    if (opt_view_name) {
      pwrf_locate_view(QZ_pwrffile, opt_view_name, &QZ_view_id);
      if (!QZ_view_id) {
        qz_printf(1, "Could not locate view %s.\n", opt_view_name);
        return 0;
      }
    } else {
      pwrf_locate_view(QZ_pwrffile, "$scout", &QZ_view_id);
      if (!QZ_view_id) {
        qz_printf(1, "Could not locate scout view.\n");
        return 0;
      }
    }
    QZ_start_frame = QZ_end_frame = QZ_frame_number = 0;
  }
  if (!QZ_load_data(0, 0.0f)) return 0;
  // A view without image area (a design header whose views are missing or cut short, or
  // a scale that leaves no sample) has nothing to render.
  if (QZ_xsize <= 0 || QZ_ysize <= 0) {
    qz_printf(1, "The view has no image area (%d x %d).\n", QZ_xsize, QZ_ysize);
    return 0;
  }
  return 1;
}

int QZ_view_next() {
  if (!have_frame_range()) {
    qz_printf(2, "terminate on single frame\n");
    return 0;
  }
  pwrf_view_next_tween(&QZ_view_id);
  if (!QZ_view_id) {
    qz_printf(2, "terminate on next view status=0\n");
    return 0;
  }
  QZ_load_data(0, 0.0f);
  if (QZ_frame_number > QZ_end_frame) {
    qz_printf(2, "terminate frame %d > endframe %d\n", QZ_frame_number, QZ_end_frame);
    return 0;
  }
  return 1;
}

int QZ_load_data(int eye, float angle) {
  real rotation[9] = {}, eye_point[3] = {}, eye_pixels[3] = {}, sun[3] = {};
  real ambient = 0, fog = 0;
  int32_t width = 0, height = 0;
  const bool directed = pwrf_view_extract(QZ_view_id, rotation, eye_point, eye_pixels, &width,
                                          &height, sun, &ambient, &fog) != 0;
  real target[3] = {}, up[3] = {}, tilt[3] = {}, base[3], base_x[3], base_y[3];
  real aspect = 1, distance = 0, brightness = 0;
  int w = 0, h = 0, perspective = 0, fixed_target = 0, frame = 0;
  pwrf_view_get_descr(QZ_view_id, eye_point, target, up, tilt, &w, &h, &aspect, &distance,
                      &perspective, &fixed_target, base, base_x, base_y, sun, &frame,
                      &ambient, &brightness, &fog);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) QZ_view[i][j] = (float)rotation[3 * i + j];
    QZ_eye[i] = (float)eye_point[i];
    QZ_center[i] = (float)target[i];
    QZ_up[i] = (float)up[i];
    QZ_eyedit[i] = (float)eye_pixels[i];
    QZ_sun[i] = (float)sun[i];
  }
  QZ_xsize = width;
  QZ_ysize = height;
  QZ_ambient = (float)ambient;
  QZ_brightness = (float)brightness;
  // A fog distance below zero would put a pole into the fog factor; like the animation
  // frames' tweened fog it means no fog.
  QZ_fog = fog > 0 ? (float)fog : 0.0f;
  QZ_dist = (float)distance;
  QZ_frame_number = frame;

  QZ_perspect = perspective != 0 ? 1 : 0;
  QZ_pixel_aspect = (float)aspect;
  if (!(QZ_pixel_aspect >= 0.5f && QZ_pixel_aspect <= 2.0f)) QZ_pixel_aspect = 1.0f;

  QZ_xsize = truncate_size((float)QZ_xsize * opt_pscale);
  QZ_ysize = truncate_size((float)QZ_ysize * opt_pscale);
  for (float& e : QZ_eyedit) e *= opt_pscale;
  QZ_dist *= opt_pscale;

  // A view whose eye lies on its target, or that looks along its up vector, has no view
  // direction: its rotation is left zero and every sample would divide by zero. (A view
  // without image area is refused for that.)
  if (!directed && QZ_xsize > 0 && QZ_ysize > 0) {
    qz_printf(1, "The view has no view direction.\n");
    return 0;
  }
  if (!QZ_3d(eye, angle)) return 0;

  for (int i = 0; i < 3; ++i) {
    QZ_clip_n[i] = QZ_view[2][i];
    QZ_clip_p[i] = QZ_eye[i] + QZ_view[2][i];
  }
  QZ_gen_xform();
  return 1;
}

int QZ_3d(int eye, float angle) {
  if (eye != 1 && eye != 2) return 1;
  // In double, from the float view values (each converted exactly).
  double d[3], up[3], side[3];
  for (int i = 0; i < 3; ++i) d[i] = (double)QZ_center[i] - QZ_eye[i];
  vec3::copy(up, QZ_up);
  vec3::cross(up, d, side);
  const double side_len = vec3::normalize(side);
  if (!(side_len > 0.0) || !std::isfinite(side_len)) {
    qz_printf(1, "Error constructing 3D eyepoint\n");
    return 0;
  }

  const double sn = std::sin((double)angle), cs = std::cos((double)angle);
  const double dist = vec3::length(d);
  const int half_x = QZ_xsize / 2, half_y = QZ_ysize / 2;
  const double vrs[3] = {QZ_eyedit[0] - half_x, QZ_eyedit[1] - half_y, QZ_eyedit[2]};
  const double vrs_len = vec3::length(vrs);
  for (int i = 0; i < 3; ++i) {
    QZ_eye_delta[i] = (float)(sn * dist * side[i]);
    double row[3];
    vec3::copy(row, QZ_view[i]);
    const double along = vec3::dot(row, (const double*)side);
    QZ_eyedit_delta[i] = (float)(sn * vrs_len * along);
  }
  for (int i = 0; i < 3; ++i)
    QZ_eye[i] = (float)(QZ_center[i] + cs * ((double)QZ_eye[i] - QZ_center[i]));
  QZ_eyedit[0] = (float)(half_x + cs * vrs[0]);
  QZ_eyedit[1] = (float)(half_y + cs * vrs[1]);
  QZ_eyedit[2] = (float)(cs * vrs[2]);

  const float sign = eye == 1 ? 1.0f : -1.0f;
  for (int i = 0; i < 3; ++i) {
    QZ_eye[i] += sign * QZ_eye_delta[i];
    QZ_eyedit[i] += sign * QZ_eyedit_delta[i];
  }
  return 1;
}

void QZ_gen_xform() {
  const double t = opt_aafactor > 0 ? opt_aafactor : 1;
  const double a = QZ_pixel_aspect;
  const double ex = QZ_eyedit[0], ey = QZ_eyedit[1], ez = QZ_eyedit[2];
  double sight[3];
  for (int i = 0; i < 3; ++i) sight[i] = (double)QZ_center[i] - QZ_eye[i];
  const double eye_target = vec3::length(sight);

  // World to view: rotation rows applied to (P - eye).
  Mat4 rot, view;
  mat_identity(rot);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rot[i][j] = QZ_view[i][j];
  std::memcpy(view, rot, sizeof view);
  for (int i = 0; i < 3; ++i)
    view[i][3] = -(rot[i][0] * QZ_eye[0] + rot[i][1] * QZ_eye[1] + rot[i][2] * QZ_eye[2]);

  // View to screen.
  Mat4 proj = {};
  if (QZ_perspect) {
    // w = -z_v / e.z: x = t (e.x + x_v / (a w)), y = t (e.y + y_v / w), depth = t / w.
    proj[0][0] = t / a;
    proj[0][2] = -t * ex / ez;
    proj[1][1] = t;
    proj[1][2] = -t * ey / ez;
    proj[2][3] = t;
    proj[3][2] = -1.0 / ez;
  } else {
    const double s = QZ_dist / eye_target;
    proj[0][0] = t * s / a;
    proj[0][3] = t * ex;
    proj[1][1] = t * s;
    proj[1][3] = t * ey;
    proj[2][2] = t * s;
    proj[3][3] = 1.0;
  }

  Mat4 to_screen, to_viewal, rot_inv, view_inv, to_eyeworld, to_world;
  mat_mul(proj, view, to_screen);
  mat_invert(proj, to_viewal);
  mat_invert(rot, rot_inv);
  mat_invert(view, view_inv);
  mat_mul(rot_inv, to_viewal, to_eyeworld);
  mat_mul(view_inv, to_viewal, to_world);

  // Half a sample to the right on the screen, in homogeneous form: x += 0.5 w.
  Mat4 half = {}, tol;
  mat_identity(half);
  half[0][3] = 0.5;
  mat_mul(half, to_screen, tol);
  mat_mul(to_world, tol, tol);

  mat_store(to_screen, QZ_p_toscreen);
  mat_store(to_viewal, QZ_p_toviewal);
  mat_store(to_eyeworld, QZ_p_toeyeworld);
  mat_store(to_world, QZ_p_toworld);
  mat_store(tol, tolerance_xform);

  const float tf = (float)t;
  for (float& e : QZ_eyedit) e *= tf;
  QZ_dist *= tf;
  QZ_xsize = truncate_size((float)QZ_xsize * tf);
  QZ_ysize = truncate_size((float)QZ_ysize * tf);
  QZ_viewal_dist = (float)(-(eye_target / QZ_dist) * QZ_eyedit[2]);
}

void QZ_world_to_screen(float p[3]) { apply(QZ_p_toscreen, p); }
void QZ_screen_to_eyeworld(float p[3]) { apply(QZ_p_toeyeworld, p); }
void QZ_screen_to_view_aligned(float p[3]) { apply(QZ_p_toviewal, p); }

int QZ_screen_rows(int count, const float (*points)[3], const char* codes, int* first,
                   int* last) {
  const float(*m)[4] = QZ_p_toscreen;
  double lo = HUGE_VAL, hi = -HUGE_VAL, wmin = HUGE_VAL, largest = 0;
  int sign = 0;
  for (int i = 0; i < count; ++i) {
    if (codes && codes[i] == 'd') continue;
    if (codes && codes[i] != 'p') return 0;
    const float* p = points[i];
    const double w = (double)m[3][0] * p[0] + (double)m[3][1] * p[1] + (double)m[3][2] * p[2] + m[3][3];
    const double v = (double)m[1][0] * p[0] + (double)m[1][1] * p[1] + (double)m[1][2] * p[2] + m[1][3];
    const int s = w > 0 ? 1 : w < 0 ? -1 : 0;
    if (s == 0 || (sign != 0 && s != sign)) return 0;  // zero or not a number as well
    sign = s;
    const double y = (float)(v / w);  // as the projection stores it
    // The comparisons keep the running value when the new one is not a number, as fmin
    // and fmax do (the running values never are one), without a library call a point.
    if (y < lo) lo = y;
    if (y > hi) hi = y;
    if (std::fabs(w) < wmin) wmin = std::fabs(w);
    for (int k = 0; k < 3; ++k)
      if (std::fabs((double)p[k]) > largest) largest = std::fabs((double)p[k]);
  }
  if (sign == 0) return 0;
  // On a segment whose ends lie on one side of the eye's plane the projection is monotone,
  // so a clipped polygon projects within the points' rows; only the rounding of clipped
  // points (to float, a few times over) can move it. The margin is far above that.
  double row_norm = 0, w_norm = 0;
  for (int k = 0; k < 3; ++k) {
    row_norm += std::fabs((double)m[1][k]);
    w_norm += std::fabs((double)m[3][k]);
  }
  const double ymax = std::fmax(std::fabs(lo), std::fabs(hi));
  const double margin = 1e-5 * (row_norm + ymax * w_norm) * largest / wmin + 1e-5 * ymax + 1e-3;
  lo -= margin;
  hi += margin;
  if (!(lo > -1e9 && hi < 1e9)) return 0;
  *first = (int)std::floor(lo);
  *last = (int)std::floor(hi);
  return 1;
}

float View_tolerance(float x, float y, float z) {
  float p[3] = {x, y, z};
  apply(tolerance_xform, p);
  const double d[3] = {(double)p[0] - x, (double)p[1] - y, (double)p[2] - z};
  const double len = vec3::length(d);
  // A NaN distance (a degenerate view) counts as the smallest step.
  return len > 0.5 ? (float)len : 0.5f;
}

int view_arc_segments(void* context, float x, float y, float z, float r1, float r2,
                      float sweep) {
  (void)context;
  const double r = std::fmax(std::fabs((double)r1), std::fabs((double)r2));
  const double tol = View_tolerance(x, y, z);
  double step = 1.05;
  if (!(tol > r)) {
    step = std::acos((r - tol) / r);
    if (!(step >= 0.02)) step = 0.02;
    if (step > 1.05) step = 1.05;
  }
  double count = std::fabs((double)sweep) / (2.0 * step);
  // A sweep that is not a number or absurdly large must not reach the integer cast.
  if (!(count < (double)(INT_MAX - 1))) count = std::isnan(count) ? 0.0 : (double)(INT_MAX - 2);
  int n = (int)count + 1;
  return n < 2 ? 2 : n;
}

float QZ_fog_factor(float distance) {
  if (QZ_fog == 0.0f) return 1.0f;
  const float f = 3.3f / (2.0f * distance / QZ_fog + 3.3f);
  return f * f * f * f;
}
