// The shared geometric routines against exact cases: touching, edge-on, inside, parallel
// and degenerate inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "ray/overlap.h"
#include "ray/tests/mos_support.h"

namespace {

TEST(Overlap, BoxInsideBox) {
  const double cell_lo[3] = {0, 0, 0}, cell_hi[3] = {10, 10, 10};
  struct {
    double lo[3], hi[3];
    int inside;
  } cases[] = {
      {{0, 0, 0}, {10, 10, 10}, 1},    // equal to the cell
      {{1, 2, 3}, {4, 5, 6}, 1},       // strictly inside
      {{-1e-12, 0, 0}, {1, 1, 1}, 0},  // a hair below on x
      {{0, 0, 0}, {1, 1, 10.5}, 0},    // beyond on z
      {{5, 5, 5}, {5, 5, 5}, 1},       // a point
  };
  for (const auto& c : cases)
    EXPECT_EQ(box_inside_box(c.lo, c.hi, cell_lo, cell_hi), c.inside) << c.lo[0] << " " << c.hi[2];
}

TEST(Overlap, ClipSegmentToBox) {
  const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
  struct {
    const char* what;
    double p[3], d[3], t0, t1;
    int meets;
    double out0, out1;
  } cases[] = {
      {"through along x", {-5, 5, 5}, {1, 0, 0}, 0, 100, 1, 5, 15},
      {"inside, window kept", {5, 5, 5}, {0, 1, 0}, 0, 2, 1, 0, 2},
      {"in the face y = 10, parallel", {-5, 10, 5}, {1, 0, 0}, 0, 100, 1, 5, 15},
      {"in the face x = 0, along y", {0, -1, 5}, {0, 1, 0}, 0, 100, 1, 1, 11},
      {"parallel outside the slab", {-5, 11, 5}, {1, 0, 0}, -100, 100, 0, 0, 0},
      {"parallel outside, reversed", {-5, 11, 5}, {-1, 0, 0}, -100, 100, 0, 0, 0},
      {"above and leaving", {5, 5, 12}, {0, 0, 1}, -100, 100, 0, 0, 0},
      {"segment ends before the box", {-5, 5, 5}, {1, 0, 0}, 0, 4, 0, 0, 0},
      {"touching an edge", {-5, 10, 10}, {1, 0, 0}, 0, 100, 1, 5, 15},
      {"touching a corner at the segment's end", {-1, -1, -1}, {1, 1, 1}, 0, 1, 1, 1, 1},
      {"backwards", {15, 5, 5}, {-1, 0, 0}, 0, 100, 1, 5, 15},
  };
  for (const auto& c : cases) {
    double t0 = c.t0, t1 = c.t1;
    EXPECT_EQ(clip_segment_to_box(lo, hi, c.p, c.d, &t0, &t1), c.meets) << c.what;
    if (c.meets) {
      EXPECT_DOUBLE_EQ(t0, c.out0) << c.what;
      EXPECT_DOUBLE_EQ(t1, c.out1) << c.what;
    }
  }
}

TEST(Overlap, ClosestPointsOfLines) {
  struct {
    double p0[3], d0[3], p1[3], d1[3];
    int result;
    double s, t;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {5, -3, 2}, {0, 1, 0}, 1, 5, 3},  // skew lines
      {{0, 0, 0}, {2, 0, 0}, {4, 1, 0}, {0, 0, 1}, 1, 2, 0},   // scaled direction
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, 0, 0, 0},   // parallel
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0, 0, 0},   // no direction
  };
  for (const auto& c : cases) {
    double s = 99, t = 99;
    EXPECT_EQ(closest_points_of_lines(c.p0, c.d0, c.p1, c.d1, &s, &t), c.result);
    EXPECT_DOUBLE_EQ(s, c.s);
    EXPECT_DOUBLE_EQ(t, c.t);
  }
}

TEST(Overlap, PlaneAgainstEllipse) {
  // Ellipse of radii 4 and 2 in z = 0.
  struct {
    const char* what;
    double p[3], n[3];
    int result;
    double x1, y1, x2, y2;
  } cases[] = {
      {"parallel plane", {0, 0, 1}, {0, 0, 1}, 0, 0, 0, 0, 0},
      {"x = 0", {0, 0, 0}, {1, 0, 0}, 2, 0, 2, 0, -2},
      {"touching x = 4", {4, 0, 0}, {1, 0, 0}, 2, 4, 0, 4, 0},
      {"beyond x = 5", {5, 0, 0}, {1, 0, 0}, 0, 0, 0, 0, 0},
      {"y = 1", {0, 1, 0}, {0, 1, 0}, 2, std::sqrt(12.0), 1, -std::sqrt(12.0), 1},
      {"tilted x = 2 through z", {2, 0, 3}, {1, 0, 1}, 2, 5 - 5, 0, 0, 0},
      {"diagonal x + y = 0", {0, 0, 0}, {1, 1, 0}, 2, 0, 0, 0, 0},
  };
  // The tilted plane x + z = 5 cuts z = 0 at x = 5: outside.
  cases[5].result = 0;
  // The diagonal x + y = 0 meets x^2/16 + y^2/4 = 1 at x^2 (1/16 + 1/4) = 1.
  const double xd = std::sqrt(1 / (1.0 / 16 + 1.0 / 4));
  cases[6].x1 = xd, cases[6].y1 = -xd, cases[6].x2 = -xd, cases[6].y2 = xd;
  for (const auto& c : cases) {
    double a[3] = {99, 99, 99}, b[3] = {99, 99, 99};
    EXPECT_EQ(intersect_plane_ellipse(4, 2, c.p, c.n, a, b), c.result) << c.what;
    if (!c.result) continue;
    EXPECT_NEAR(a[0], c.x1, 1e-12) << c.what;
    EXPECT_NEAR(a[1], c.y1, 1e-12) << c.what;
    EXPECT_NEAR(b[0], c.x2, 1e-12) << c.what;
    EXPECT_NEAR(b[1], c.y2, 1e-12) << c.what;
    EXPECT_EQ(a[2], 0);
    // Both points lie on the ellipse and in the plane.
    for (const double* q : {a, b}) {
      EXPECT_NEAR(q[0] * q[0] / 16 + q[1] * q[1] / 4, 1, 1e-12) << c.what;
      EXPECT_NEAR(c.n[0] * (q[0] - c.p[0]) + c.n[1] * (q[1] - c.p[1]) - c.n[2] * c.p[2], 0, 1e-12);
    }
  }
}

TEST(Overlap, AngleReduction) {
  struct {
    double in, out;
  } cases[] = {{-0.5, RAY_TWO_PI - 0.5}, {RAY_TWO_PI, 0}, {0, 0}, {1, 1},
               {3 * RAY_TWO_PI + 1, 1}, {-RAY_TWO_PI, 0}};
  for (const auto& c : cases) EXPECT_NEAR(angle_to_0_2pi(c.in), c.out, 1e-12) << c.in;
}

TEST(Overlap, CosineRange) {
  struct {
    const char* what;
    double c0, a, phase, start, sweep, lo, hi;
  } cases[] = {
      {"full turn", 3, 2, 0.3, 1, RAY_TWO_PI, 1, 5},
      {"full turn, negative amplitude", 3, -2, 0.3, 1, RAY_TWO_PI, 1, 5},
      {"no sweep", 0, 1, 0, 0.5, 0, std::cos(0.5), std::cos(0.5)},
      {"first quadrant", 0, 1, 0, 0, M_PI / 2, std::cos(M_PI / 2), 1},
      {"over the minimum", 0, 1, 0, M_PI / 2, M_PI, -1, std::cos(M_PI / 2)},
      {"negative sweep", 0, 1, 0, M_PI / 2, -M_PI / 2, std::cos(M_PI / 2), 1},
  };
  for (const auto& c : cases) {
    double lo, hi;
    cosine_range(c.c0, c.a, c.phase, c.start, c.sweep, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, c.lo) << c.what;
    EXPECT_DOUBLE_EQ(hi, c.hi) << c.what;
  }
}

TEST(Overlap, ArcRange) {
  // A quarter of an ellipse of radii 3 and 1 about (10, 0, 5), in the plane x-z.
  const double centre[3] = {10, 0, 5}, u[3] = {1, 0, 0}, v[3] = {0, 0, 1};
  double lo[3], hi[3];
  arc_range_3d(centre, u, v, 3, 1, 0, M_PI / 2, lo, hi);
  EXPECT_NEAR(lo[0], 10, 1e-12);
  EXPECT_DOUBLE_EQ(hi[0], 13);
  EXPECT_EQ(lo[1], 0);
  EXPECT_EQ(hi[1], 0);
  EXPECT_DOUBLE_EQ(lo[2], 5);
  EXPECT_DOUBLE_EQ(hi[2], 6);
  // The whole ellipse.
  arc_range_3d(centre, u, v, 3, 1, 0, RAY_TWO_PI, lo, hi);
  EXPECT_DOUBLE_EQ(lo[0], 7);
  EXPECT_DOUBLE_EQ(hi[2], 6);
}

TEST(Overlap, ArcAgainstCell) {
  // Unit circle in z = 0 about the origin; the upper half runs counterclockwise from (1, 0)
  // to (-1, 0).
  const double centre[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, n[3] = {0, 0, 1};
  const double s[2] = {1, 0}, e[2] = {-1, 0};
  struct {
    const char* what;
    double lo[3], hi[3];
    char code;
    int meets;
  } cases[] = {
      {"cell across the top of the arc", {-0.2, 0.8, -1}, {0.2, 1.2, 1}, 'a', 1},
      {"cell across the bottom, half arc", {-0.2, -1.2, -1}, {0.2, -0.8, 1}, 'a', 0},
      {"cell across the bottom, full ellipse", {-0.2, -1.2, -1}, {0.2, -0.8, 1}, 'o', 1},
      {"cell inside the circle", {-0.3, -0.3, -1}, {0.3, 0.3, 1}, 'o', 0},
      {"cell holding the whole circle", {-2, -2, -1}, {2, 2, 1}, 'o', 0},
      {"cell beside the plane", {-0.2, 0.8, 0.5}, {0.2, 1.2, 1}, 'o', 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arc_meets_box(1, 1, s, e, centre, u, v, n, c.lo, c.hi, c.code), c.meets) << c.what;
}

TEST(Overlap, CellEdgeProbe) {
  register_test_classes();
  // A thin plate at z = 0.5 over x, y in [0, 1]: edges of a cell that crosses it meet it.
  const double plo[3] = {0, 0, 0.5}, phi[3] = {1, 1, 0.5};
  test_box* plate = make_test_box(plo, phi);
  struct {
    const char* what;
    double lo[3], hi[3], extension;
    cell_probe_result result;
  } cases[] = {
      {"cell far away", {5, 5, 5}, {6, 6, 6}, 0, CELL_PROBE_OUTSIDE},
      {"plate inside the cell", {-1, -1, -1}, {2, 2, 2}, 0, CELL_PROBE_OVERLAP},
      {"cell edges cross the plate", {0.2, 0.2, 0}, {0.4, 0.4, 1}, 0, CELL_PROBE_OVERLAP},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cell_edge_probe(plate, c.lo, c.hi, c.extension), c.result) << c.what;
  // A triangle in the plane z = x, and a cell above that plane inside the triangle's box:
  // no edge of the cell meets it, an edge extended by one unit does.
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 2}, c[3] = {0, 2, 0};
  test_triangle* slope = make_test_triangle(a, b, c);
  const double lo[3] = {0.5, 0.2, 0.8}, hi[3] = {0.7, 0.4, 1.0};
  EXPECT_EQ(cell_edge_probe(slope, lo, hi, 0), CELL_PROBE_UNDECIDED);
  EXPECT_EQ(cell_edge_probe(slope, lo, hi, 1), CELL_PROBE_OVERLAP);
}

}  // namespace
