// The camera of the current frame and eye: image size and scale options, the parallel
// view's eye placement, the stereo eyes, the view transforms and the primary rays.
#include "ray/camera.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "qzprintf/qzprintf.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "util/vec3.h"

RayCamera ray_camera;

namespace {

// A parallel view keeps the whole design at least this far in front of its eye.
constexpr double kParallelClearance = 1000.0;
// Aspects outside this range are taken as square pixels.
constexpr double kLowestAspect = 0.5;
constexpr double kHighestAspect = 2.0;

// The screen projection, in the form its inverses need: per-axis pixel scales of the view
// coordinates and, for parallel views, the world-to-pixel scale.
struct Projection {
  double across = 1.0, down = 1.0;  // pixel steps per unit of x_v and y_v (before depth)
  double parallel_scale = 1.0;
};
Projection projection;

int scaled(int size) {
  const double v = double(size) * ray_opt.opt_pscale;
  if (!(v >= 0.0)) return 0;
  return v >= double(INT_MAX / 16) ? INT_MAX / 16 : int(v);
}

double distance_between(const double a[3], const double b[3]) {
  double d[3];
  vec3::sub(d, a, b);
  return vec3::length(d);
}

// Pixel space (x, y, depth) to view coordinates (x_v, y_v, z_v). Perspective: depth is
// the reciprocal of -z_v / wz, the window centre is where the view axis meets the image.
// Parallel: depth is the scaled distance along the view axis.
void screen_to_view(const double p[3], double out[3]) {
  const RayCamera& c = ray_camera;
  const Projection& m = projection;
  if (c.perspective) {
    out[0] = (p[0] - c.window[0]) / (p[2] * m.across);
    out[1] = (p[1] - c.window[1]) / (p[2] * m.down);
    out[2] = -c.window[2] / p[2];
  } else {
    out[0] = (p[0] - c.window[0]) / (m.parallel_scale * m.across);
    out[1] = (p[1] - c.window[1]) / (m.parallel_scale * m.down);
    out[2] = p[2] / m.parallel_scale;
  }
}

// View coordinates to a world vector: the rotation's rows are orthonormal, so its inverse
// is its transpose.
void view_to_world_vector(const double v[3], double out[3]) {
  const double(*r)[3] = ray_camera.rotation;
  for (int j = 0; j < 3; ++j) out[j] = r[0][j] * v[0] + r[1][j] * v[1] + r[2][j] * v[2];
}

// Step 4 of the set-up for parallel views: the eye moves back along the view axis until
// the range corner nearest to it lies the clearance in front; the eye-to-screen distance
// grows with the eye-target distance, so the image scale stays.
void clear_parallel_eye() {
  RayCamera& c = ray_camera;
  double low[3], high[3];
  pwrf_get_range(ray_design.file, low, high);
  double back[3], corner[3];
  for (int i = 0; i < 3; ++i) {
    back[i] = -c.rotation[2][i];
    corner[i] = high[i] * back[i] > low[i] * back[i] ? high[i] : low[i];
  }
  double to_corner[3];
  vec3::sub(to_corner, corner, c.eye);
  const double t = vec3::dot(to_corner, back) + kParallelClearance;
  if (!(t > 0.0)) return;
  const double old_distance = distance_between(c.eye, c.target);
  for (int i = 0; i < 3; ++i) c.eye[i] += t * back[i];
  c.distance *= distance_between(c.eye, c.target) / old_distance;
}

// Step 5: -w / -h. Both axes follow the width ratio. A view without width keeps its window.
void apply_image_size_options() {
  RayCamera& c = ray_camera;
  if (ray_opt.opt_width == 0 && ray_opt.opt_height == 0) return;
  const int32_t width = ray_opt.opt_width != 0 ? ray_opt.opt_width : c.width;
  const int32_t height = ray_opt.opt_height != 0 ? ray_opt.opt_height : c.height;
  if (c.width > 0) {
    const double f = double(width) / double(c.width);
    c.window[2] *= f;
    c.distance *= f;
    // Halves in integer division, as the view's own window centre.
    c.window[0] = width / 2 + (c.window[0] - c.width / 2) * f;
    c.window[1] = height / 2 + (c.window[1] - c.height / 2) * f;
  }
  c.width = width;
  c.height = height;
}

// Step 6: -S.
void apply_scale_option() {
  RayCamera& c = ray_camera;
  const double s = ray_opt.opt_pscale;
  c.width = scaled(c.width);
  c.height = scaled(c.height);
  for (double& w : c.window) w *= s;
  c.distance *= s;
}

}  // namespace

void setup_camera(int eye, double half_angle) {
  RayCamera& c = ray_camera;
  c = RayCamera();
  real rotation[9] = {};
  int32_t width = 0, height = 0;
  pwrf_view_extract(ray_design.view, rotation, c.eye, c.window, &width, &height, c.sun,
                    &c.ambient, &c.fog);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c.rotation[i][j] = rotation[3 * i + j];
  int descr_width = 0, descr_height = 0, perspective = 0;
  if (ray_design.view)
    pwrf_view_get_descr(ray_design.view, c.eye, c.target, c.up, c.tilt, &descr_width,
                        &descr_height, &c.aspect, &c.distance, &perspective, &c.fix_target,
                        c.base_point, c.base_x, c.base_y, c.sun, &c.frame, &c.ambient,
                        &c.brightness, &c.fog);
  // A fog distance below zero would put a pole into the fog factor; like the animation
  // frames' tweened fog it means no fog.
  if (!(c.fog > 0)) c.fog = 0;
  c.width = width;
  c.height = height;
  c.perspective = perspective != 0;

  if (!(c.aspect >= kLowestAspect && c.aspect <= kHighestAspect)) c.aspect = 1.0;
  c.fit = ray_opt.opt_mdl && c.width > c.height ? 0 : 1;
  if (!c.perspective && ray_design.file) clear_parallel_eye();
  apply_image_size_options();
  apply_scale_option();
  construct_eyepoint(eye, half_angle);
  camera_gen_xform();
  setup_tessellation_context();

  ray_image.width = c.width;
  ray_image.height = c.height;
}

void construct_eyepoint(int eye, double half_angle) {
  if (eye != RAY_EYE_LEFT && eye != RAY_EYE_RIGHT) return;
  RayCamera& c = ray_camera;
  double sight[3], side[3];
  vec3::sub(sight, c.target, c.eye);
  const double dist = vec3::length(sight);
  vec3::cross(c.up, sight, side);
  const double side_length = vec3::normalize(side);
  if (!(side_length > 0.0) || !std::isfinite(side_length)) {
    qz_printf(1, "Error constructing 3D eyepoint\n");
    std::exit(1);
  }
  const double cs = std::cos(half_angle), sn = std::sin(half_angle);
  for (int i = 0; i < 3; ++i) c.eye_offset[i] = side[i] * dist * sn;

  const int half_width = c.width / 2, half_height = c.height / 2;
  const double dx = c.window[0] - half_width, dy = c.window[1] - half_height;
  const double lean = std::sqrt(dx * dx + c.window[2] * c.window[2] + dy * dy) * sn;
  for (int i = 0; i < 3; ++i)
    c.window_offset[i] = vec3::dot(side, c.rotation[i]) * lean;

  c.window[0] = half_width + dx * cs;
  c.window[1] = half_height + dy * cs;
  c.window[2] *= cs;
  for (int i = 0; i < 3; ++i) c.eye[i] = c.target[i] + (c.eye[i] - c.target[i]) * cs;

  const double sign = eye == RAY_EYE_LEFT ? 1.0 : -1.0;
  for (int i = 0; i < 3; ++i) {
    c.eye[i] += sign * c.eye_offset[i];
    c.window[i] += sign * c.window_offset[i];
  }
}

void camera_gen_xform() {
  const RayCamera& c = ray_camera;
  Projection& m = projection;
  // The aspect stretches one axis: across normally, down when the fit flag is 0 (the
  // pixel shape is the same either way).
  m.across = c.fit ? 1.0 / c.aspect : 1.0;
  m.down = c.fit ? 1.0 : c.aspect;
  m.parallel_scale = c.distance / distance_between(c.target, c.eye);
}

void camera_screen_to_eyeworld(double p[3]) {
  double v[3];
  screen_to_view(p, v);
  view_to_world_vector(v, p);
}

void camera_screen_to_world(double p[3]) {
  camera_screen_to_eyeworld(p);
  for (int i = 0; i < 3; ++i) p[i] += ray_camera.eye[i];
}

void perspective_ray(double x, double y, double origin[3], double direction[3]) {
  vec3::set(direction, x, y, -ray_camera.window[2]);
  camera_screen_to_eyeworld(direction);
  vec3::normalize(direction);
  vec3::copy(origin, ray_camera.eye);
}

void parallel_ray(double x, double y, double origin[3], double direction[3]) {
  const RayCamera& c = ray_camera;
  for (int i = 0; i < 3; ++i) origin[i] = c.p0[i] + x * c.u[i] + y * c.v[i];
  vec3::copy(direction, c.d);
}

namespace {

bool finite3(const double v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A perspective camera gives rays only with a focal length (an eye-to-screen distance of
// 0 divides by it) and a view frame: its rays at the image's corners and centre must have
// a finite origin and a unit direction.
bool perspective_rays_defined() {
  const RayCamera& c = ray_camera;
  if (!(c.window[2] != 0.0) || !std::isfinite(c.window[2])) return false;
  const double w = c.width > 0 ? c.width - 1 : 0, h = c.height > 0 ? c.height - 1 : 0;
  const double probes[5][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}, {w / 2, h / 2}};
  for (const auto& p : probes) {
    double origin[3], direction[3];
    perspective_ray(p[0], p[1], origin, direction);
    const double length = vec3::length(direction);
    if (!finite3(origin) || !(std::fabs(length - 1.0) < 1e-6)) return false;
  }
  return true;
}

}  // namespace

int camera_select_function() {
  RayCamera& c = ray_camera;
  if (c.perspective) {
    if (!perspective_rays_defined()) {
      qz_printf(2, "Ray: error initializing perspective view\n");
      c.function = nullptr;
      return 0;
    }
    c.function = perspective_ray;
    return 1;
  }
  double unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  vec3::set(c.p0, 0.0, 0.0, 0.0);
  camera_screen_to_world(c.p0);
  double* axes[3] = {c.u, c.v, c.d};
  for (int i = 0; i < 3; ++i) {
    camera_screen_to_world(unit[i]);
    vec3::sub(axes[i], unit[i], c.p0);
  }
  const double length = vec3::normalize(c.d);
  if (!(length > 0.0) || !std::isfinite(length) || !finite3(c.p0) || !finite3(c.u) ||
      !finite3(c.v)) {
    qz_printf(2, "Ray: error initializing parallel view\n");
    c.function = nullptr;
    return 0;
  }
  c.function = parallel_ray;
  return 1;
}
