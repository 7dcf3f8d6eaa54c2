// The scene root: created over the scene box with the object window of -q / -Q, and the
// objects linked to it binned so that rays find them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ray/binning.h"
#include "ray/grid.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"

namespace {

TEST(Scene, RootTakesTheBoxAndTheObjectWindowAndBinsItsObjects) {
  register_test_classes();
  for (double factor : {1.0, 3.0}) {
    SCOPED_TRACE(factor);
    ray_opt = RayOptions();
    ray_opt.opt_min_object = 2;
    ray_opt.opt_max_object = 3;
    ray_opt.opt_threads_factor = factor;
    const double lo[3] = {-1, -2, -3}, hi[3] = {40, 30, 20};
    scene_root = nullptr;
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    ASSERT_NE(scene_root, nullptr);
    keep_grid(scene_root);
    const s_grid* root = static_cast<const s_grid*>(scene_root);
    EXPECT_EQ(root->class_id, MOS_CLASS_S_GRID);
    EXPECT_EQ(root->two_level, 1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(root->lo[k], lo[k]);
      EXPECT_EQ(root->hi[k], hi[k]);
    }
    EXPECT_EQ(root->min_object, 2);
    EXPECT_EQ(root->max_object, 3);

    // Four boxes in a row along x: the first lies outside the window, so a ray along x
    // meets the second first; before binning it meets nothing.
    for (int i = 0; i < 4; ++i) {
      const double box_lo[3] = {5.0 + 8 * i, 0, 0}, box_hi[3] = {7.0 + 8 * i, 2, 2};
      mos_link_object(scene_root, make_test_box(box_lo, box_hi));
    }
    const double origin[3] = {0, 1, 1}, direction[3] = {1, 0, 0};
    auto nearest = [&](mos_object** hit_object) {
      double t_min = 0, t_best = INFINITY;
      mos_hit hit{};
      *hit_object = nullptr;
      mos_intersect(scene_root, &t_min, &t_best, origin, direction, hit_object, &hit);
      return *hit_object ? hit.t : -1.0;
    };
    mos_object* hit_object;
    EXPECT_EQ(nearest(&hit_object), -1.0);
    ray_preprocess_scene();
    EXPECT_EQ(nearest(&hit_object), 13.0);
  }
}

}  // namespace
