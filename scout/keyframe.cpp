// Saving the primary view as a key view of the design file, with its field of view given
// for the saved "$scout" size.

#include "scout/keyframe.h"

#include "scout/view_record.h"
#include "scout/viewer_state.h"

PWRF_VIEW* save_keyframe(const char* name) {
  viewer_state& s = viewer();
  viewer_view* v = s.primary_view;
  if (!v || !s.design) return nullptr;
  PWRF_VIEW* saved = nullptr;
  pwrf_loc_create_view(s.design, name, &saved);
  if (!saved) return nullptr;
  const float focal = v->width != 0
                          ? v->focal * (float(s.saved_width) * s.saved_aspect) / float(v->width)
                          : v->focal;
  store_view_descr(v, saved, focal, v->frame);
  return saved;
}
