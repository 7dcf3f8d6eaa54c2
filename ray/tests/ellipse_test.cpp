// The ellipse class: discs, rings and sectors (hits on the rim and the hole's edge,
// sector boundaries), rays in or along the plane, texture coordinates and their
// derivatives, the cell test, and the ellipses that are not made.
#include "ray/ellipse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ray/overlap.h"
#include "ray/tests/flat_support.h"

namespace {

constexpr double kEllipsePi = 3.141592653589793;
const double kCentre[3] = {0, 0, 0}, kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0};
const double kEllipseDown[3] = {0, 0, -1};

ellipse* disc(double rx, double ry, double hole = 0, double start = 0,
              double sweep = RAY_TWO_PI) {
  return make_ellipse(1, 1, 0, 0, kCentre, kX, kY, rx, ry, hole, start, sweep);
}

TEST(Ellipse, DiscsRingsAndSectors) {
  fresh_flat_scene();
  ellipse* oval = disc(2, 1);
  ellipse* ring = disc(1, 1, 2);
  ellipse* half = disc(1, 1, 0, 0, kEllipsePi);
  ellipse* three_quarters = disc(1, 1, 0, 0, 1.5 * kEllipsePi);
  ASSERT_TRUE(oval && ring && half && three_quarters);
  EXPECT_EQ(oval->flags, 0);
  EXPECT_EQ(ring->flags, ELLIPSE_HOLE_INVERTED);
  EXPECT_EQ(ring->rx, 2);
  EXPECT_EQ(ring->hole, 0.5);
  EXPECT_EQ(half->flags, ELLIPSE_SECTOR);
  EXPECT_EQ(three_quarters->flags, ELLIPSE_SECTOR | ELLIPSE_WIDE_SECTOR);
  struct {
    const char* what;
    ellipse* e;
    double x, y;
    bool hit;
  } cases[] = {
      {"inside", oval, 1.9, 0, true},
      {"on the rim", oval, 2, 0, true},
      {"beyond the rim", oval, 2.01, 0, false},
      {"within the box, outside the rim", oval, 1.5, 0.8, false},
      {"on the hole's edge", ring, 1, 0, true},
      {"in the hole", ring, 0.9, 0, false},
      {"between hole and rim", ring, 1.5, 0, true},
      {"on the ring's rim", ring, 0, -2, true},
      {"half: inside", half, 0.5, 0.5, true},
      {"half: other side", half, 0.5, -0.5, false},
      {"half: on the diameter", half, 0.5, 0, true},
      {"half: beside the diameter, far side", half, -0.5, 1e-9, true},
      {"three quarters: second quadrant", three_quarters, -0.5, 0.5, true},
      {"three quarters: third quadrant", three_quarters, -0.5, -0.5, true},
      {"three quarters: cut quadrant", three_quarters, 0.5, -0.5, false},
  };
  for (const auto& k : cases) {
    const double origin[3] = {k.x, k.y, 10};
    EXPECT_EQ(hits(k.e, origin, kEllipseDown), k.hit) << k.what;
  }
  // Rays that start in the plane or run along it never hit.
  const double in_plane[3] = {0.5, 0, 0};
  EXPECT_FALSE(hits(oval, in_plane, kEllipseDown, -1, 1e37));
  const double beside[3] = {-5, 0, 0}, along[3] = {1, 0, 0};
  EXPECT_FALSE(hits(oval, beside, along, -1e37, 1e37));
  // The t window's ends count.
  const double above[3] = {0, 0, 10};
  EXPECT_TRUE(hits(oval, above, kEllipseDown, 10, 10));
  EXPECT_FALSE(hits(oval, above, kEllipseDown, 0.5, 9.99));
}

TEST(Ellipse, ZeroSemiAxisMakesNothing) {
  fresh_flat_scene();
  EXPECT_EQ(disc(0, 1), nullptr);
  EXPECT_EQ(disc(1, 0, 2), nullptr);
  EXPECT_EQ(linked_objects(), 0);
  place_ellipse(1, 1, 0, 0, kCentre, kX, kY, 3, 2, 0, nullptr, 0, 0);
  ASSERT_EQ(linked_objects(), 1);
  const auto* e = static_cast<const ellipse*>(static_cast<const s_grid*>(scene_root)->objects->data);
  EXPECT_EQ(e->flags, 0);
  EXPECT_EQ(e->sweep, RAY_TWO_PI);
}

double u_at(ellipse* e, const double p[3], double* v) {
  double u = 0;
  int flag = 0;
  mos_get_uv(e, mos_hit{}, p, &u, v, &flag);
  EXPECT_EQ(flag, 1);
  return u;
}

TEST(Ellipse, TextureCoordinates) {
  fresh_flat_scene();
  ellipse* oval = disc(2, 1);
  double v = 0;
  const double low[3] = {-2, -1, 0}, high[3] = {2, 1, 0};
  EXPECT_NEAR(u_at(oval, low, &v), 0, 1e-15);
  EXPECT_NEAR(v, 0, 1e-15);
  EXPECT_NEAR(u_at(oval, high, &v), 1, 1e-15);
  EXPECT_NEAR(v, 1, 1e-15);
  oval->material = flag_material(SYMB_ABSOLUTE_SCALE);
  EXPECT_NEAR(u_at(oval, high, &v), 4, 1e-15);
  EXPECT_NEAR(v, 2, 1e-15);

  // A ring of hole ratio 0.25 given directly: u runs from h to 1, or from 1 - h to 0 in
  // the file's form; a ring made by inverting the ratio keeps the plain direction.
  ellipse* ring = disc(1, 1, 0.25);
  ellipse* inverted = disc(1, 1, 4);  // rim 4, hole 1
  const double inner[3] = {0.25, 0, 0}, outer[3] = {0, 1, 0};
  EXPECT_NEAR(u_at(ring, inner, &v), 0.25, 1e-15);
  EXPECT_NEAR(u_at(ring, outer, &v), 1, 1e-15);
  EXPECT_NEAR(v, 0.25, 1e-15);  // a quarter turn of the full sweep
  ring->material = flag_material(SYMB_FILE_FORM);
  EXPECT_NEAR(u_at(ring, inner, &v), 0.75, 1e-15);
  EXPECT_NEAR(u_at(ring, outer, &v), 0, 1e-15);
  inverted->material = flag_material(SYMB_FILE_FORM);
  const double inverted_inner[3] = {1, 0, 0};
  EXPECT_NEAR(u_at(inverted, inverted_inner, &v), 0.25, 1e-15);
}

TEST(Ellipse, TextureDerivativesFollowTheMapping) {
  fresh_flat_scene();
  // Moving by a small step along a (or b) changes u (or v) by that step and the other
  // coordinate not at all, for every mapping.
  struct {
    const char* what;
    double rx, ry, hole, start, sweep;
    int flags;
  } cases[] = {
      {"full disc", 2, 1, 0, 0, RAY_TWO_PI, 0},
      {"ring", 2, 1, 0.3, 0, RAY_TWO_PI, 0},
      {"sector", 2, 1, 0, 0.2, 2.0, 0},
      {"ring in the file's form", 2, 1, 0.3, 0, RAY_TWO_PI, SYMB_FILE_FORM},
      {"sector in design units", 2, 1.5, 0.1, 0.2, 2.0, SYMB_ABSOLUTE_SCALE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ellipse* e = make_ellipse(1, 1, 0, 0, kCentre, kX, kY, k.rx, k.ry, k.hole, k.start, k.sweep);
    ASSERT_NE(e, nullptr);
    e->material = flag_material(k.flags);
    const double p[3] = {0.9, 0.6, 0};
    double u, v, a[3], b[3], n[3];
    mos_hit hit{};
    mos_texture_map(e, &hit, p, &u, &v, a, b, n);
    EXPECT_EQ(n[2], 1);
    const double step = 1e-6;
    for (int which = 0; which < 2; ++which) {
      const double* d = which == 0 ? a : b;
      const double q[3] = {p[0] + step * d[0], p[1] + step * d[1], 0};
      double v2 = 0;
      const double u2 = u_at(e, q, &v2);
      EXPECT_NEAR(u2 - u, which == 0 ? step : 0, 1e-9) << which;
      EXPECT_NEAR(v2 - v, which == 0 ? 0 : step, 1e-9) << which;
    }
  }
}

TEST(Ellipse, CellTest) {
  fresh_flat_scene();
  ellipse* ring = disc(4, 4, 0.5);  // hole radius 2
  ellipse* half = disc(4, 4, 0, 0, kEllipsePi);
  // A tilted disc whose rim passes through a cell without any cell edge meeting it.
  const double tilted_y[3] = {0, 0.6, 0.8};
  ellipse* tilted = make_ellipse(1, 1, 0, 0, kCentre, kX, tilted_y, 4, 4, 0, 0, RAY_TWO_PI);
  ASSERT_TRUE(ring && half && tilted);
  struct {
    const char* what;
    ellipse* e;
    double lo[3], hi[3];
    int overlaps;
  } cases[] = {
      {"over the ring", ring, {2.5, -0.5, -1}, {3.5, 0.5, 1}, 1},
      {"in the hole", ring, {-1, -1, -1}, {1, 1, 1}, 0},
      {"outside the rim, in the box", ring, {3.2, 3.2, -1}, {3.9, 3.9, 1}, 0},
      {"across the hole's edge", ring, {1.5, -0.2, -1}, {2.5, 0.2, 1}, 1},
      {"half: cut side", half, {-1, -3, -1}, {1, -1, 1}, 0},
      {"half: kept side", half, {-1, 1, -1}, {1, 3, 1}, 1},
      {"tilted rim through a thin cell", tilted, {-0.1, 2.3, 3.1}, {0.1, 2.5, 3.3}, 1},
  };
  for (const auto& k : cases) {
    int overlaps = -1;
    mos_bin(k.e, k.lo, k.hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps) << k.what;
  }
}

}  // namespace
