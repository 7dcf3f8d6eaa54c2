// Saving the primary view as a key view of the design file, with its field of view given
// for the saved "$scout" size.

#include "scout/keyframe.h"

#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

PWRF_VIEW* save_keyframe(const char* name) {
  viewer_state& s = viewer();
  viewer_view* v = s.primary_view;
  if (!v || !s.design) return nullptr;
  PWRF_VIEW* saved = nullptr;
  pwrf_loc_create_view(s.design, name, &saved);
  if (!saved) return nullptr;
  real eye[3], target[3], up[3], tilt[3], bp[3], bx[3], by[3], sun[3];
  vec3::copy(eye, v->eye);
  vec3::copy(target, v->target);
  vec3::copy(up, v->up);
  vec3::copy(tilt, v->tilt);
  vec3::copy(bp, v->base_point);
  vec3::copy(bx, v->base_x);
  vec3::copy(by, v->base_y);
  vec3::copy(sun, v->sun);
  const float focal = v->width != 0
                          ? v->focal * (float(s.saved_width) * s.saved_aspect) / float(v->width)
                          : v->focal;
  pwrf_view_set_descr(saved, eye, target, up, tilt, s.saved_width, s.saved_height,
                      s.saved_aspect, focal, (v->flags & VIEW_PERSPECTIVE) ? 1 : 0,
                      (v->flags & VIEW_FIXED_TARGET) ? 1 : 0, bp, bx, by, sun, v->frame,
                      v->ambient, v->bright, v->fog);
  if (v->vazerivudu.data) pwrf_view_set_vazerivudu(saved, v->vazerivudu.data);
  return saved;
}
