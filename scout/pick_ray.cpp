// The pick ray of a pixel: from the eye through the pixel in perspective views, along the
// viewing direction from the pixel's place on the eye plane in parallel ones.

#include "scout/pick_ray.h"

#include "scout/view_record.h"
#include "util/vec3.h"

void screen_to_world_ray(const viewer_view* v, int x, int y, float O[3], float D[3]) {
  const float* right = v->rot;
  const float* down = v->rot + 3;
  const float* forward = v->rot + 6;
  if (v->flags & VIEW_PERSPECTIVE) {
    const float a = float(x) - v->centre[0], b = float(y) - v->centre[1], c = -v->centre[2];
    for (int k = 0; k < 3; ++k) D[k] = right[k] * a + down[k] * b + forward[k] * c;
    vec3::copy(O, v->eye);
  } else {
    const float k = v->scale != 0.0f ? 1.0f / v->scale : 1.0f;
    const float t = (float(x) - v->centre[0]) * k, u = (float(y) - v->centre[1]) * k;
    for (int i = 0; i < 3; ++i) O[i] = v->eye[i] + right[i] * t + down[i] * u;
    vec3::sub(D, v->target, v->eye);
  }
  if (!(vec3::normalize(D) > 0.0f)) vec3::set(D, 0.0f, 0.0f, -1.0f);
}
