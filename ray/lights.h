// The lights of the ray tracer: the light list of the current image (the design file's
// lights for the view, with the sun and the flashlight), the ambient level, the sums the
// image set-up reads for its exposure, and the direct light at a hit.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"

// The light list of the current image: copy_light_list's list for the view; the list it
// replaces is freed.
void ray_set_light_list(PWRF_LIGHT* list);
PWRF_LIGHT* ray_light_list();
// Ambient level = value (0 to 1) x 255.
void set_ambient_light(double value);
double ray_ambient_level();
// Adds the flashlight at the eye point to the light list, or updates it: a point ball
// light casting no shadow, colour power / 255 (power in 0 to 255 units).
void set_flashlight(double power);
// Sets colour to the sum of the lights' colours at the view's target point (0 to 255
// units); 128 when every light is a sun or a ball light (or there is none), else 0.
int sum_lights_at_target(double colour[3]);
// Adds one light's colour at the view's target to colour.
void light_at_target(const PWRF_LIGHT* light, double colour[3]);

// The direct light at one hit, gathered over the light list. The shading model fills the
// hit's fields; the three sums are in 0 to 255 units.
struct light_sums {
  double specular[3];
  double diffuse[3];
  double ambient[3];
  int exponent;         // specular exponent, at least 1
  double point[3];      // the hit point
  double normal[3];     // unit shading normal, facing the viewer
  double direction[3];  // direction of the ray that hit
  double eps;           // start offset of shadow rays
  uint32_t atom_id;     // (colour << 6) | level of the element hit
};
// Zeroes the specular and diffuse sums, starts the ambient sum at the ambient level, and
// adds every light's share in list order.
void illuminate_lights(light_sums* sums);
// Adds one light's share: its level, spot cone and distance falloff, and a shadow ray
// through the scene that the objects in the way filter by their transmission.
void light_contribution(const PWRF_LIGHT* light, light_sums* sums);
// 1 when the light (0 to 255 units) at this incidence cosine could change a colour by
// more than one level, so that its shadow ray is worth tracing.
int shadow_worth_tracing(const double intensity[3], double cosine);
// x to the power n (n >= 0) by repeated squaring; 1 for n 0.
double int_power(double x, int n);
