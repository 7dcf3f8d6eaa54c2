// The lights of the ray tracer: the list of the image, the ambient level, the flashlight,
// the light sums at the view's target for the exposure, and the direct light of every
// light at a hit with its shadow ray.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ray/camera.h"
#include "ray/lights.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

constexpr char kFlashlightName[] = "Unique Ray Flashlight";
// The flashlight is a ball light of this radius at the eye.
constexpr double kFlashlightRadius = 1.0;
constexpr uint32_t kAllLevels = 0xFFFFFFFFu;
// sum_lights_at_target's answer when only suns and ball lights shine.
constexpr int kOnlySunsAndBalls = 128;

struct light_state {
  PWRF_LIGHT* list = nullptr;
  double ambient = 0.0;  // 0 to 255 units
};
light_state lights;

// A shadow ray is traced only when the light could change the pixel by more than this
// (0 to 255 units).
constexpr double kShadowThreshold = 1.0;
// The reach of a directional light.
constexpr double kFarAway = 1e38;

// The reader keeps level n (1-64) at bit n - 1 of the two mask words, level 0 (stored as
// 64) at bit 31 of the second.
int light_on_level(const PWRF_LIGHT* light, int level) {
  const int bit = level == 0 ? 63 : level - 1;
  const uint32_t word = bit < 32 ? light->levels_lo : light->levels_hi;
  return int((word >> (bit % 32)) & 1u);
}

}  // namespace

void ray_set_light_list(PWRF_LIGHT* list) {
  if (lights.list != list) pwrf_free_lights(&lights.list);
  lights.list = list;
}

PWRF_LIGHT* ray_light_list() { return lights.list; }

void set_ambient_light(double value) { lights.ambient = value * 255.0; }

double ray_ambient_level() { return lights.ambient; }

void set_flashlight(double power) {
  PWRF_LIGHT* flash = lights.list;
  while (flash && std::memcmp(flash->name, kFlashlightName, sizeof kFlashlightName) != 0)
    flash = flash->next;
  if (!flash) {
    flash = static_cast<PWRF_LIGHT*>(check_malloc("Flashlight Object", sizeof(PWRF_LIGHT)));
    std::memset(flash, 0, sizeof *flash);
    std::memcpy(flash->name, kFlashlightName, sizeof kFlashlightName);
    flash->type_flags = PWRF_LT_POINT | PWRF_LT_LUMINAIRE | PWRF_LT_NO_SHADOW;
    flash->levels_lo = flash->levels_hi = kAllLevels;
    for (int k = 0; k < 3; ++k) flash->location[k] = ray_camera.eye[k];
    flash->radius = kFlashlightRadius;
    flash->radius_sq = kFlashlightRadius * kFlashlightRadius;
    flash->next = lights.list;
    lights.list = flash;
  }
  flash->red = flash->green = flash->blue = power / 255.0;
}

void light_at_target(const PWRF_LIGHT* light, double colour[3]) {
  double a = 1.0;
  if (light->type_flags & (PWRF_LT_R1 | PWRF_LT_R2)) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = light->location[k] - ray_camera.target[k];
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (distance > light->radius) {
      a = light->radius / distance;
      if (light->type_flags & PWRF_LT_R2) a *= a;
    }
  }
  colour[0] += 255.0 * a * light->red;
  colour[1] += 255.0 * a * light->green;
  colour[2] += 255.0 * a * light->blue;
}

int sum_lights_at_target(double colour[3]) {
  colour[0] = colour[1] = colour[2] = 0.0;
  int answer = kOnlySunsAndBalls;
  for (const PWRF_LIGHT* light = lights.list; light; light = light->next) {
    light_at_target(light, colour);
    if (!(light->type_flags & (PWRF_LT_LUMINAIRE | PWRF_LT_SUN))) answer = 0;
  }
  return answer;
}

// In double, as the tracer's shading is; the scanline renderer has its own in float.
double int_power(double x, int n) {
  double result = 1.0;
  while (n > 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  return result;
}

int shadow_worth_tracing(const double intensity[3], double cosine) {
  const double m = std::max({intensity[0], intensity[1], intensity[2]});
  return m * cosine > kShadowThreshold ? 1 : 0;
}

void light_contribution(const PWRF_LIGHT* light, light_sums* r) {
  const uint16_t kind = light->type_flags;
  if ((kind & PWRF_LT_SUN) && (ray_opt.opt_flags & RAY_NO_SUN)) return;
  const int on_level = light_on_level(light, int(r->atom_id & 63));
  const bool directional = (kind & PWRF_LT_VECTOR) != 0;
  const double colour[3] = {light->red, light->green, light->blue};

  double l[3];
  if (directional)
    vec3::set(l, -light->direction[0], -light->direction[1], -light->direction[2]);
  else
    vec3::sub(l, light->location, r->point);

  if ((kind & PWRF_LT_LUMINAIRE) && !directional &&
      vec3::dot(l, l) <= light->radius_sq + r->eps) {
    for (int k = 0; k < 3; ++k) {
      r->diffuse[k] += 255.0 * colour[k];
      r->specular[k] += 255.0 * colour[k];
    }
    return;
  }

  double c = vec3::dot(r->normal, l);
  if (!on_level || c <= 0.0) return;

  double d2 = 1.0, distance = kFarAway;
  if (!directional) {
    d2 = vec3::dot(l, l);
    if (d2 < 1.0) d2 = 1.0;  // a light on the surface counts as one unit away
    distance = std::sqrt(d2);
    for (double& v : l) v /= distance;
    c /= distance;
  }

  double h = 0.0;
  for (int k = 0; k < 3; ++k) h += (2.0 * c * r->normal[k] - l[k]) * r->direction[k];
  h = -h;

  double f = 1.0;
  if (!directional) {
    if (kind & (PWRF_LT_SPOT | PWRF_LT_CELL_SPOT)) {
      const double s = -vec3::dot(light->direction, l);
      if (s < light->cos_half_cone)
        f = 0.0;
      else if (kind & PWRF_LT_SPOT)
        f = int_power(s, light->dispersion);
      else if (s < light->cos_inner)
        f = (s - light->cos_half_cone) / (light->cos_inner - light->cos_half_cone);
    }
    if (kind & PWRF_LT_R2)
      f = f * light->radius * light->radius / d2;
    else if (kind & PWRF_LT_R1)
      f = f * light->radius / distance;
    else if (kind & PWRF_LT_ATTENUATED)
      f = f / (distance / light->radius + 1.0);
  }

  double intensity[3];
  for (int k = 0; k < 3; ++k) intensity[k] = 255.0 * f * colour[k];

  if (!(kind & PWRF_LT_NO_SHADOW) && shadow_worth_tracing(intensity, c) && scene_root) {
    const double end = (kind & PWRF_LT_LUMINAIRE) ? distance - r->eps - light->radius : distance;
    mos_shadow(scene_root, r->eps, end, r->point, l, intensity);
  }

  if (kind & PWRF_LT_AMBIENT) {
    for (int k = 0; k < 3; ++k) r->ambient[k] += intensity[k] * c;
    return;
  }
  for (int k = 0; k < 3; ++k) r->diffuse[k] += intensity[k] * c;
  if (h > 0.0) {
    const double highlight = int_power(h, r->exponent);
    for (int k = 0; k < 3; ++k) r->specular[k] += intensity[k] * highlight;
  }
}

void illuminate_lights(light_sums* r) {
  for (int k = 0; k < 3; ++k) {
    r->specular[k] = 0.0;
    r->diffuse[k] = 0.0;
    r->ambient[k] = lights.ambient;
  }
  for (const PWRF_LIGHT* light = lights.list; light; light = light->next)
    light_contribution(light, r);
}
