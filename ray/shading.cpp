// The shading model: one hit turned into a colour from its material, the transmitted and
// the reflected ray, and the direct light of the light list; and the shading state each
// tracing thread keeps for the ray it follows.
#include "ray/shading.h"

#include <climits>
#include <cmath>

#include "pen/pen.h"
#include "ray/image.h"
#include "ray/lights.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/workers.h"
#include "util/qzvals.h"
#include "util/vec3.h"

namespace {

// Secondary rays look this far for their hit.
constexpr double kShadingFarthestHit = 1e38;
// The specular exponent is the material's finish times this, truncated.
constexpr double kFinishScale = 15.5;
// The weight of the transmitted ray at normal incidence and its growth with |d . N|.
constexpr double kTransmitBase = 0.3;
constexpr double kTransmitSlope = 0.7;

// Traces a secondary ray from p along dir through the scene; colour of what it meets, or
// false (and nothing written) on a miss.
bool trace_secondary(const double p[3], const double dir[3], double eps, double colour[3]) {
  if (!scene_root) return false;
  double t_min = eps, t_best = kShadingFarthestHit;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  mos_intersect(scene_root, &t_min, &t_best, p, dir, &hit_object, &hit);
  if (!hit_object) return false;
  vec3::set(colour, 0.0, 0.0, 0.0);
  mos_illuminate(hit_object, colour, p, dir, &hit);
  return true;
}

void environment(const double dir[3], double colour[3]) {
  const float along[3] = {float(dir[0]), float(dir[1]), float(dir[2])};
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  enviro_illum(along, rgb);
  vec3::set(colour, double(rgb[0]), double(rgb[1]), double(rgb[2]));
}

}  // namespace

void set_rendering_parameter_defaults() {
  QZ_rfl_thrsh = 0.01f;
  QZ_trn_thrsh = 0.1f;
  QZ_rfl_bnc = 1;
  QZ_trn_bnc = 4;
}

int refract_ray(const double d[3], const double n[3], double n_from, double n_to, double r[3],
                double t[3], double* kt) {
  const double v = vec3::dot(d, n);
  double f[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = d[k] - 2.0 * v * n[k];
    f[k] = (d[k] - v * n[k]) * (n_from / n_to);
  }
  const double q = vec3::dot(f, f);
  if (q > 1.0) {
    vec3::copy(t, d);
    *kt = 0.0;
    return 0;
  }
  *kt = kTransmitSlope * std::fabs(v) + kTransmitBase;
  double s = std::sqrt(1.0 - q);
  if (v < 0.0) s = -s;
  for (int k = 0; k < 3; ++k) t[k] = f[k] + s * n[k];
  return 1;
}

void shade_hit(uint32_t atom_id, mos_object*, double colour[3], const double d_in[3],
               const double p_in[3], const double n_in[3], const double ng_in[3],
               const SYMBOLOGY* s, mos_hit, double eps) {
  double d[3], p[3], n[3], ng[3];
  vec3::copy(d, d_in);
  vec3::copy(p, p_in);
  vec3::copy(n, n_in);
  vec3::copy(ng, ng_in);
  if (vec3::dot(ng, d) > 0.0) vec3::set(ng, -ng[0], -ng[1], -ng[2]);
  if (vec3::dot(ng, n) < 0.0) vec3::set(n, -n[0], -n[1], -n[2]);

  double r[3], t[3], kt = 1.0;
  if (s->refract == 1.0) {
    refract_ray(d, n, 1.0, 1.0, r, t, &kt);
    kt = 1.0;
  } else if (get_inside_flag()) {
    set_inside_flag(0);
    refract_ray(d, n, s->refract, 1.0, r, t, &kt);
  } else {
    set_inside_flag(1);
    refract_ray(d, n, 1.0, s->refract, r, t, &kt);
  }
  if (!(ray_opt.opt_flags & RAY_ANGLE_TRANSMIT)) kt = 1.0;

  vec3::set(colour, 0.0, 0.0, 0.0);
  const bool pen_coded = ray_opt.opt_pen_image != 0;

  if (s->transmit > QZ_trn_thrsh) {
    add_trace_depth(1);
    if (get_trace_depth() <= QZ_trn_bnc) {
      const double w = s->transmit * kt;
      if (pen_coded)
        patter_push3(float(s->color[0] * w), float(s->color[1] * w), float(s->color[2] * w));
      double c[3];
      if (!trace_secondary(p, t, eps, c)) {
        environment(t, c);
        const double exposure = ray_exposure_scale();
        for (double& v : c) v /= exposure;
      }
      for (int k = 0; k < 3; ++k) colour[k] += s->color[k] * c[k] * w;
      if (pen_coded) patter_pop();
    }
    add_trace_depth(-1);
  }

  if (s->reflect > QZ_rfl_thrsh) {
    add_trace_depth(1);
    if (get_trace_depth() <= QZ_rfl_bnc) {
      if (pen_coded)
        patter_push3(float(s->specular_color[0] * s->reflect),
                     float(s->specular_color[1] * s->reflect),
                     float(s->specular_color[2] * s->reflect));
      double c[3];
      // A reflected ray that misses takes the environment as it is, not divided by the
      // exposure as a transmitted one is: the packed pixel shows it brightened.
      if (!trace_secondary(p, r, eps, c)) environment(r, c);
      for (int k = 0; k < 3; ++k) colour[k] += s->specular_color[k] * c[k] * s->reflect;
      if (pen_coded) patter_pop();
    }
    add_trace_depth(-1);
  }

  // A palette may give any finite finish: one whose exponent passes an int gets the
  // largest, the sharpest highlight, not an undefined conversion.
  const double scaled = s->finish * kFinishScale;
  const int exponent = !(scaled >= 1) ? 1 : scaled < 2147483648.0 ? int(scaled) : INT_MAX;
  light_sums sums{};
  sums.exponent = exponent;
  vec3::copy(sums.point, p);
  vec3::copy(sums.normal, n);
  vec3::copy(sums.direction, d);
  sums.eps = eps;
  sums.atom_id = atom_id;
  illuminate_lights(&sums);

  double lit[3];
  for (int k = 0; k < 3; ++k) {
    lit[k] = s->ambient * sums.ambient[k] + s->diffuse * sums.diffuse[k];
    colour[k] += s->specular_color[k] * s->specular * sums.specular[k] + s->color[k] * lit[k];
  }
  if (s->pen != -1)
    patter_dot(s->pen, float(lit[0]), float(lit[1]), float(lit[2]), float(s->tex_pos[0]),
               float(s->tex_pos[1]));
}

double ray_fog_factor(double distance, double fog) {
  if (fog == 0.0) return 1.0;
  const double f = 3.3 / (2.0 * distance / fog + 3.3);
  return f * f * f * f;
}

int get_inside_flag() { return ray_thread_shading_state()->inside_flag; }

void set_inside_flag(int value) { ray_thread_shading_state()->inside_flag = value; }

int get_trace_depth() { return ray_thread_shading_state()->trace_depth; }

void add_trace_depth(int delta) { ray_thread_shading_state()->trace_depth += delta; }
