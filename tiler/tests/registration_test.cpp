// The tiler's placement functions registered with the design-file reader: a design file
// written by the test is loaded, and its shape reaches the output table as one polygon
// while lines and text draw nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "mater/tests/mater_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tiler/tests/tiler_test_support.h"

using namespace tilertest;

TEST(Registration, LoadedShapeBecomesOnePolygon) {
  matertest::ScratchDir dir;
  dgnwrite::Symb symb;
  symb.level = 4;
  symb.color = 2;
  const int32_t s = 5000;
  ASSERT_TRUE(dgnwrite::save_design(
      "tiles.dgn", {dgnwrite::shape(symb, {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, 0}}),
                    dgnwrite::line(symb, {0, 0, 0}, {s, s, 0})}));
  CaptureScope scope;
  ASSERT_TRUE(load_design("tiles.dgn"));

  ASSERT_EQ(scope.out().polygons.size(), 1u);
  EXPECT_TRUE(scope.out().tiles.empty());
  const Polygon& p = scope.out().polygons[0];
  EXPECT_EQ(p.points.size(), 4u);  // the reader drops the closing point
  EXPECT_NEAR(std::fabs(p.origin.normal[2]), 1, 1e-5);
  // The frame spans the square: u and v from 0 to 1 over its two sides.
  EXPECT_EQ(p.origin.u, 0);
  EXPECT_EQ(p.along_u.u, 1);
  EXPECT_EQ(p.along_v.v, 1);
  const real side = p.points[1][0] - p.points[0][0];
  EXPECT_GT(side, 0);
  const real du = std::sqrt(p.origin.udir[0] * p.origin.udir[0] +
                            p.origin.udir[1] * p.origin.udir[1] +
                            p.origin.udir[2] * p.origin.udir[2]);
  EXPECT_NEAR(du, side, side * 1e-5);
}
