// The lights of the ray tracer: the light list of the current image (the design file's
// lights for the view, with the sun and the flashlight), the ambient level, and the sums
// the image set-up reads for its exposure.
#pragma once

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
