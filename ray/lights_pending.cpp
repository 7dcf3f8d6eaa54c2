// The light list and the exposure look-ups the image loop needs, built as the lights are
// to work: the list of the image, the ambient level, the flashlight and the light sums at
// the view's target. Not yet here: the light loop of the shading (illuminate_lights,
// light_contribution, the shadow rays); until the shading model arrives graphic_illuminate
// shades flat and reads none of this.
#include <cmath>
#include <cstring>

#include "ray/camera.h"
#include "ray/lights.h"
#include "util/util.h"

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
