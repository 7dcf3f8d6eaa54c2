// Puts back what a ray tracer run leaves process-wide (options, design file and view,
// scene root, light list, pen tables, pen-coded output, output type), so that tests and
// the fuzz target can run one render after another in one process. Test support.
#pragma once

#include "commline/commline.h"
#include "pen/pen.h"
#include "ray/lights.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "util/qzvals.h"

void pwrf_reset();

inline void reset_ray_run() {
  ray_set_light_list(nullptr);
  pen_reset();
  patter_reset();
  pwrf_reset();
  qz_values_reset();
  reset_default_file_specs();
  ray_opt = RayOptions();
  ray_design = RayDesign();
  scene_root = nullptr;
}
