// The design file's view of each frame: the first pass, the named, scout or animation view,
// and the animation's next frame.
#include <cstdlib>

#include "qzprintf/qzprintf.h"
#include "ray/options.h"
#include "ray/ray.h"

RayDesign ray_design;

namespace {

constexpr int kFirstTweenFrame = 1;
constexpr int kLastTweenFrame = 65535;

}  // namespace

int locate_start_view(const char* path) {
  RayDesign& d = ray_design;
  if (!pwrf_open(&d.file, path) || !d.file) return 0;
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t width = 0, height = 0;
  if (!pwrf_pass1(d.file, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
                  &d.background))
    return 0;
  if (ray_opt.opt_width != 0 || ray_opt.opt_height != 0) {
    if (ray_opt.opt_width == 0) ray_opt.opt_width = width;
    if (ray_opt.opt_height == 0) ray_opt.opt_height = height;
  }
  d.view = nullptr;
  if (!ray_opt.opt_basename.empty()) {
    d.animating = 1;
    d.end_frame = int(ray_opt.opt_endframe);
    pwrf_tween_init(d.file, kFirstTweenFrame, kLastTweenFrame);
    pwrf_view_restart_tween();
    // The start is held to the key frames, not wrapped round them: a start after the last
    // key would begin again at the first, and one before the first key would jump to the
    // last and skip the keys between. The frame found must then lie in the range asked
    // for, so that a range wholly before or after the keys renders nothing (as scanshade).
    pwrf_view_seek_tween(int32_t(ray_opt.opt_startframe));
    pwrf_view_next_tween(&d.view);
    if (d.view) pwrf_view_get_frame(d.view, &d.frame);
    if (!d.view || d.frame < ray_opt.opt_startframe || d.frame > ray_opt.opt_endframe) {
      d.view = nullptr;
      qz_printf(1, "Starting frame %d not found.\n", int(ray_opt.opt_startframe));
      return 0;
    }
  } else {
    const char* name = ray_opt.opt_view_name ? ray_opt.opt_view_name : "$scout";
    pwrf_locate_view(d.file, name, &d.view);
    if (!d.view) {
      if (ray_opt.opt_view_name)
        qz_printf(1, "Could not locate view %s.\n", name);
      else
        qz_printf(1, "Could not locate scout view.\n");
      std::exit(1);
    }
    d.animating = d.frame = d.end_frame = 0;
  }
  setup_camera(RAY_EYE_CENTRE, 0.0);
  return 1;
}

int QZ_view_next() {
  RayDesign& d = ray_design;
  if (!d.animating) {
    qz_printf(3, "terminate on single frame\n");
    return 0;
  }
  pwrf_view_next_tween(&d.view);
  if (!d.view) {
    qz_printf(3, "terminate on next view status=0\n");
    return 0;
  }
  pwrf_view_get_frame(d.view, &d.frame);
  if (d.frame > d.end_frame) {
    qz_printf(3, "terminate frame %d > endframe %d\n", d.frame, d.end_frame);
    return 0;
  }
  setup_camera(RAY_EYE_CENTRE, 0.0);
  return 1;
}
