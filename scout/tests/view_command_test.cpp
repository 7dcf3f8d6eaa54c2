// The value a view command's parameter takes from a pick ray: degrees turned about the
// command's axis, distances along it and ratios of distances from its reference point,
// each counted from the value the interaction started from, and the geometry that gives
// no value.

#include <gtest/gtest.h>

#include <array>

#include "scout/view_command.h"

namespace {

using V3 = std::array<float, 3>;

TEST(ViewCommands, ValueFromAPickRay) {
  struct Case {
    const char* name;
    char type;
    double base;
    V3 P, A, H, o, d;
    bool ok;
    double value;
  } cases[] = {
      // The element point (1, 0, 0) about the z axis; the ray comes down at (0, 1): a
      // quarter turn further.
      {"rotation a quarter turn on", 'r', 30, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 10}, {0, 0, -1}, true, 120},
      {"rotation back an eighth", 'r', 30, {0, 0, 0}, {0, 0, 1}, {1, 0, 5}, {2, -2, 10}, {0, 0, -1}, true, -15},
      {"scale at twice the distance", 's', 1, {0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {4, 0, 10}, {0, 0, -1}, true, 2},
      {"scale from 3 at half the distance", 's', 3, {1, 0, 0}, {0, 0, 1}, {5, 0, 0}, {3, -5, 0}, {0, 1, 0}, true, 1.5},
      {"translation 3 along the axis", 't', 5, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {4, 1, 10}, {0, 0, -1}, true, 8},
      {"rotation of a point on the axis", 'r', 30, {0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 1, 10}, {0, 0, -1}, false, 0},
      {"rotation of the reference point", 'r', 30, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 10}, {0, 0, -1}, false, 0},
      {"rotation by a ray in the plane", 'r', 30, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, false, 0},
      {"scale of the reference point", 's', 1, {2, 0, 0}, {0, 0, 1}, {2, 0, 0}, {4, 0, 10}, {0, 0, -1}, false, 0},
      {"translation by a ray along the axis", 't', 5, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {4, 1, 10}, {1, 0, 0}, false, 0},
      {"another type", 'q', 5, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {4, 1, 10}, {0, 0, -1}, false, 0},
  };
  for (const Case& c : cases) {
    double v = -999;
    EXPECT_EQ(view_command_value(c.type, c.base, c.P.data(), c.A.data(), c.H.data(), c.o.data(),
                                 c.d.data(), &v),
              c.ok)
        << c.name;
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-4) << c.name;
    }
  }
  // Pointing again at the same place gives the same value.
  double first = 0, again = 0;
  const V3 P{0, 0, 0}, A{0, 0, 1}, H{1, 0, 0}, o{0, 1, 10}, d{0, 0, -1};
  view_command_value('r', 30, P.data(), A.data(), H.data(), o.data(), d.data(), &first);
  view_command_value('r', 30, P.data(), A.data(), H.data(), o.data(), d.data(), &again);
  EXPECT_EQ(first, again);
}

}  // namespace
