// The shared vector arithmetic: cross products in place, and normalising vectors with
// and without length.

#include "util/vec3.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Vec3, CrossMayWriteOverAnInput) {
  double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  // Stored straight into a, x = 0 would overwrite a[0] = 1 before z = 1*1 - 0*0 is formed, and z
  // would come out 0 instead of 1.
  vec3::cross(a, b, a);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 1);
}

TEST(Vec3, NormalizeLeavesVectorsWithoutLengthAlone) {
  struct Case {
    float in[3];
    bool scaled;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{{3, 0, 4}, true}, {{0, 0, 0}, false}, {{inf, 0, 0}, false}};
  for (const Case& c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    const float len = vec3::normalize(v);
    if (c.scaled) {
      EXPECT_FLOAT_EQ(len, 5);
      EXPECT_FLOAT_EQ(v[0], 0.6f);
      EXPECT_FLOAT_EQ(v[2], 0.8f);
    } else {
      // The zero vector returns 0 and the infinite one infinity; dividing by either would make
      // v[0] NaN, which equals nothing.
      EXPECT_FALSE(len > 0 && std::isfinite(len));
      EXPECT_EQ(v[0], c.in[0]);
    }
  }
}
