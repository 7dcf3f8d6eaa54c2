// 3D input for the camera, framing and light commands: a typed point (the design-file
// reader's unit text, relative with a leading '+') or a click on the plane through the
// view's target that faces its eye. The accepted point becomes the last 3D point.

#include <cstring>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/messages.h"
#include "scout/pick_ray.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

namespace {
constexpr int kPointField = 3;
constexpr int kPointLeft = 3;
constexpr const char* kPointBlank = " ";
}  // namespace

void get_3d_point(float point[3], int* reset, int* abort) {
  viewer_state& s = viewer();
  *reset = *abort = 0;
  vec3::copy(point, s.last_point);
  for (;;) {
    Set_msg_field(kPointField, kPointLeft, lookup_message("3D input, enter location point"));
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, r = 0, deleted = 0;
    char text[COMMAND_BUFFER] = "";
    get_data_point(&view, &x, &y, &dbl, &r, &deleted, "location>", text);
    if (deleted) {
      *abort = 1;
      break;
    }
    if (r && !dbl) {
      *reset = 1;
      break;
    }
    if (!view) {
      const char* t = text;
      while (*t == ' ') ++t;
      const bool relative = *t == '+';
      if (relative) ++t;
      if (*t && s.design) {
        real p[3] = {0, 0, 0};
        pwrf_ascii_to_pnt(s.design, t, p);
        for (int k = 0; k < 3; ++k) point[k] = relative ? s.last_point[k] + float(p[k]) : float(p[k]);
      }
      break;
    }
    float O[3], D[3], N[3], to_target[3];
    screen_to_world_ray(view, x, y, O, D);
    vec3::sub(N, view->eye, view->target);
    const float dn = vec3::dot(D, N);
    if (dn == 0.0f) continue;
    vec3::sub(to_target, view->target, O);
    const float t = vec3::dot(to_target, N) / dn;
    for (int k = 0; k < 3; ++k) point[k] = O[k] + t * D[k];
    break;
  }
  Set_msg_field(4, kPointLeft, kPointBlank);
  if (*reset || *abort) {
    Set_msg_field(kPointField, kPointLeft, kPointBlank);
    return;
  }
  vec3::copy(s.last_point, point);
  if (s.design) {
    char shown[3 * COMMAND_BUFFER] = "";
    pwrf_pnt_to_ascii(s.design, point[0], point[1], point[2], shown);
    Set_msg_field(kPointField, kPointLeft, shown);
  }
}
