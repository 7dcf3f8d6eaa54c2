// Stand-ins for the drawable base class's shading methods until the shading model, the
// lights and the material look-ups are built:
// - graphic_illuminate shades flat: grey 255 x |d . N| from the class's normal, no
//   material, no fog;
// - graphic_shadow treats every surface as opaque: the first hit in the interval sets the
//   filter to black (a surface that casts no shadow does not exist yet);
// - graphic_texture_color answers white.
#include <cmath>

#include "ray/graphic.h"
#include "util/vec3.h"

void graphic_illuminate(mos_object* self, double colour[3], const double origin[3],
                        const double direction[3], mos_hit* hit) {
  double n[3] = {0, 0, 0};
  double ng[3] = {0, 0, 0};
  mos_normal(self, n, ng, origin, direction, hit);
  const double c = std::fabs(vec3::dot(direction, n));
  vec3::set(colour, 255.0 * c, 255.0 * c, 255.0 * c);
}

void graphic_shadow(mos_object* self, double t_min, double t_max, const double origin[3],
                    const double direction[3], double filter[3]) {
  if (!(t_max > t_min)) return;
  double lo = t_min;
  double hi = t_max;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  mos_intersect(self, &lo, &hi, origin, direction, &hit_object, &hit);
  if (hit_object == nullptr) return;
  vec3::set(filter, 0.0, 0.0, 0.0);
}

void graphic_texture_color(mos_object*, uint32_t* colour, const double*, const double*,
                           mos_hit*) {
  *colour = 0x00FFFFFFu;
}
