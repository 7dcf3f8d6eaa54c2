// The lights of a shaded view: the sun aimed against the view's sun vector or dropped
// without one, and glow lights weighed by how far the target lies in their reach, also at
// the target itself with a radius of 0 and when every glow light is black.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "rdpwrf/rdpwrf.h"
#include "scout/update.h"
#include "scout/view_record.h"

namespace {

PWRF_LIGHT* light(uint16_t flags, float x, float radius, float r, float g, float b, PWRF_LIGHT* next) {
  PWRF_LIGHT* l = static_cast<PWRF_LIGHT*>(calloc(1, sizeof(PWRF_LIGHT)));
  l->type_flags = flags;
  l->location[0] = x;
  l->radius = radius;
  l->red = r, l->green = g, l->blue = b;
  l->next = next;
  return l;
}

TEST(ViewLights, SunAndGlowLights) {
  viewer_view v{};  // target at the origin
  struct Case {
    const char* name;
    float sun[3];
    PWRF_LIGHT* list;
    int count;
    float first_red;   // red of the first light afterwards
    float second_red;  // red of the second light, or -1
  };
  Case cases[] = {
      {"no sun vector: the sun is dropped", {0, 0, 0},
       light(PWRF_LT_SUN, 0, 0, 1, 1, 1, light(PWRF_LT_POINT, 5, 0, 0.5f, 0, 0, nullptr)), 1, 0.5f, -1},
      // Glow lights at 2 (radius 4: whole) and 8 (radius 4: a quarter): sums 1 + 0.25.
      {"glow lights weighed", {0, 0, 0},
       light(PWRF_LT_LUMINAIRE, 2, 4, 1, 0, 0, light(PWRF_LT_LUMINAIRE, 8, 4, 1, 0, 0, nullptr)), 2, 0.8f, 0.8f},
      {"a glow light of radius 0 at the target counts whole", {0, 0, 0},
       light(PWRF_LT_LUMINAIRE, 0, 0, 0.5f, 0, 0, nullptr), 1, 1.0f, -1},
      {"black glow lights stay black", {0, 0, 0},
       light(PWRF_LT_LUMINAIRE, 0, 0, 0, 0, 0, light(PWRF_LT_LUMINAIRE, 3, 1, 0, 0, 0, nullptr)), 2, 0.0f, 0.0f},
      {"the sun's colour is weighed with the glow lights", {0, 0, 2},
       light(PWRF_LT_SUN, 0, 0, 1, 0, 0, light(PWRF_LT_LUMINAIRE, 1, 2, 1, 0, 0, nullptr)), 2, 0.5f, 0.5f},
  };
  for (Case& c : cases) {
    v.sun[0] = c.sun[0], v.sun[1] = c.sun[1], v.sun[2] = c.sun[2];
    PWRF_LIGHT* list = c.list;
    EXPECT_EQ(weigh_view_lights(&list, &v), c.count) << c.name;
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_TRUE(std::isfinite(list->red)) << c.name;
    EXPECT_FLOAT_EQ(list->red, c.first_red) << c.name;
    if (c.second_red >= 0) {
      ASSERT_NE(list->next, nullptr) << c.name;
      EXPECT_FLOAT_EQ(list->next->red, c.second_red) << c.name;
    }
    if (list->type_flags & PWRF_LT_SUN) {
      // Aimed against the sun vector.
      EXPECT_FLOAT_EQ(list->direction[2], -1.0f) << c.name;
    }
    pwrf_free_lights(&list);
  }
}

}  // namespace
