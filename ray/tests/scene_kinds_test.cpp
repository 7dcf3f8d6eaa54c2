// The drawings of the scenes compared with POV-Ray become the primitives their twins
// hold: a coverage mask alone would also pass a surface cut into fine tiles.
#include <gtest/gtest.h>

#include <map>

#include "ray/mos.h"
#include "ray/tests/design_view_support.h"
#include "tests/support/scenegen/scenes.h"

namespace {

class SceneKindsTest : public DesignViewTest {};

TEST_F(SceneKindsTest, ComparedScenesBecomeTheirPrimitives) {
  struct Case {
    const char* name;
    scenegen::Scene (*build)();
    std::map<int, int> kinds;  // objects of each class, no others
  };
  const Case cases[] = {
      // a tilted ring, half a ring, a spindle (two pieces, cut at the axis), the outer
      // half of a tube
      {"tori", scenegen::tori_scene, {{MOS_CLASS_TORUS, 5}}},
      // a cone element without caps, a revolved slanted line, a revolved line that
      // crosses its axis (two cones meeting at the crossing), a frustum over three
      // quarters of a turn
      {"cones", scenegen::cones_scene, {{MOS_CLASS_CONE, 5}}},
      // a ring, a disc and two sectors of rings: flat revolved lines, no cones or tiles
      {"flats", scenegen::flats_scene, {{MOS_CLASS_ELLIPSE, 4}}},
      // the benchmark's field: spheres, and tori about leaning axes in every other cell
      {"field", [] { return scenegen::field_scene(6); },
       {{MOS_CLASS_SPHERE, 3}, {MOS_CLASS_TORUS, 3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    open_design(k.build().elements, {{"EyePoint", "20000 -100000 60000"}});
    const std::map<int, int> got = load_design_scene();
    ASSERT_NE(scene_root, nullptr);
    EXPECT_EQ(got, k.kinds);
  }
}

}  // namespace
