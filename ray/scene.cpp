// The scene root: the grid over the padded scene box that every object is linked to, and
// the binning of those objects once the design file is loaded.
#include "ray/binning.h"
#include "ray/grid.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/workers.h"
#include "scanshade/dialog.h"

namespace {

// Flag of the root's create: any non-zero value makes a two-level grid.
constexpr int kTopLevelGrid = 9;

}  // namespace

int ray_create_scene(const double low[3], const double high[3]) {
  scene_root = nullptr;
  mos_create(MOS_CLASS_S_GRID, &scene_root, low, high, kTopLevelGrid);
  if (!scene_root) return 0;
  s_grid_set_window(static_cast<s_grid*>(scene_root), ray_opt.opt_min_object,
                    ray_opt.opt_max_object);
  return 1;
}

void ray_preprocess_scene() {
  // Workers only with two processors or more and threaded binning on (-t b and -P turn
  // it off); then processors x -T, truncated.
  binning_set_thread_count(ray_worker_threads(ray_opt.opt_thread_binning));
  binning_set_hooks({RGUI_SetStage, RGUI_UpdateProgress});
  mos_preprocess(scene_root);
}
