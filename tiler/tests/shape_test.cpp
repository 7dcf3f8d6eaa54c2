// Planar shapes: fitted plane, texture frame and frame records of plain and complex
// shapes, straight projected pieces, arc stroking and degenerate outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tiler/tests/tiler_test_support.h"

using namespace tilertest;

namespace {

// Places small outlines whose plane, texture frame and extent can be worked out by hand, and
// compares the captured polygons with those values. An outline goes through a plane fit, then a
// frame of U and V in that plane, and leaves as one polygon with three records: the origin, the
// corner along u and the corner along v. Arc records are first stroked into points, their number
// set by the segment rule given to the CaptureScope. A scope must be alive before the placement
// call, and its table keeps growing until it ends, so cases that count polygons open a scope of
// their own.
constexpr real kShapeTol = real(1e-5);


void expect_record(const TILE_VERTEX& t, real u, real v, const std::array<real, 3>& pos,
                   const char* what) {
  EXPECT_NEAR(t.u, u, kShapeTol) << what;
  EXPECT_NEAR(t.v, v, kShapeTol) << what;
  expect_vec(t.pos, pos[0], pos[1], pos[2], what);
}

// Constant segment rules that ignore the arc, so the point count follows from the rule alone: n
// segments give n + 1 points.
int sixteen(void*, float, float, float, float, float, float) { return 16; }
int segments_199(void*, float, float, float, float, float, float) { return 199; }
int segments_200(void*, float, float, float, float, float, float) { return 200; }
int huge_segments(void*, float, float, float, float, float, float) { return 2000000000; }

// Appends an arc record (five entries) to a geometry buffer.
void add_arc(std::vector<std::array<real, 3>>& pts, std::string& codes,
             std::array<real, 3> centre, real r, real start, real sweep) {
  // An arc takes five entries in fixed order: centre, x axis, y axis, radii, then start angle and
  // sweep in radians. Each entry needs its own letter in the code string, so points and codes must
  // grow together; here both axes are fixed and the two radii equal, which gives a circle in a
  // plane of constant z.
  pts.push_back(centre);
  pts.push_back({1, 0, 0});
  pts.push_back({0, 1, 0});
  pts.push_back({r, r, 0});
  pts.push_back({start, sweep, 0});
  codes += "ouusa";
}

// Views the vector's storage without copying, which relies on pwrf_point being laid out as three
// consecutive reals. The pointer is borrowed and goes stale once the vector grows or is destroyed.
const pwrf_point* as_points(const std::vector<std::array<real, 3>>& v) {
  return reinterpret_cast<const pwrf_point*>(v.data());
}

}  // namespace

TEST(ShapeTiling, UnitSquareFrame) {
  CaptureScope scope;
  const pwrf_point square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  real c[3], n[3], u[3], v[3], nn[3];
  // A null code string marks a plain outline. The outline is given without repeating its first
  // point, so the centroid is the mean of four corners: (0 + 1 + 1 + 0) / 4 = 0.5 on both axes.
  ASSERT_EQ(shp_best_plane(4, square, nullptr, c, n), 1);
  expect_vec(c, 0.5, 0.5, 0, "centroid");
  expect_vec(n, 0, 0, 1, "normal");
  // The frame call takes the centroid and normal found by the plane fit, so the fit has to succeed
  // first.
  ASSERT_EQ(shp_best_space(4, square, nullptr, c, n, u, v, nn), 1);
  expect_vec(u, 1, 0, 0, "U");
  expect_vec(v, 0, 1, 0, "V");

  place_shape(1, 2, 0x102030, 0, 4, square, 0, nullptr, 0, 0);
  ASSERT_EQ(scope.out().polygons.size(), 1u);
  const Polygon& p = scope.out().polygons[0];
  EXPECT_FALSE(p.has_codes);
  ASSERT_EQ(p.points.size(), 4u);
  expect_record(p.origin, 0, 0, {0, 0, 0}, "origin");
  expect_record(p.along_u, 1, 0, {1, 0, 0}, "along u");
  expect_record(p.along_v, 0, 1, {0, 1, 0}, "along v");
  for (const TILE_VERTEX* t : {&p.origin, &p.along_u, &p.along_v}) {
    expect_vec(t->normal, 0, 0, 1, "record normal");
    expect_vec(t->udir, 1, 0, 0, "u direction");
    expect_vec(t->vdir, 0, 1, 0, "v direction");
  }
  EXPECT_TRUE(scope.out().tiles.empty());
}

// In each case U follows the first edge, the normal follows the winding by the right-hand rule,
// and V is N x U. For the clockwise square, (0, 0, -1) x (0, 1, 0) gives V = (1, 0, 0).
TEST(ShapeTiling, FramesOfOtherOutlines) {
  struct Case {
    const char* name;
    std::vector<std::array<real, 3>> points;
    std::array<real, 3> normal, u, v, origin, corner_u, corner_v;
  } cases[] = {
      {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
       {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
      {"square in the plane y = 0", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
       {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      // A concave L: the extent is its bounding rectangle in the frame.
      {"concave L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
       {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}},
  };
  for (const Case& k : cases) {
    CaptureScope scope;
    place_shape(0, 0, 0, 0, (int)k.points.size(), as_points(k.points), 0, nullptr, 0, 0);
    ASSERT_EQ(scope.out().polygons.size(), 1u) << k.name;
    const Polygon& p = scope.out().polygons[0];
    expect_vec(p.origin.normal, k.normal[0], k.normal[1], k.normal[2], k.name);
    expect_vec(p.origin.pos, k.origin[0], k.origin[1], k.origin[2], k.name);
    expect_vec(p.along_u.pos, k.corner_u[0], k.corner_u[1], k.corner_u[2], k.name);
    expect_vec(p.along_v.pos, k.corner_v[0], k.corner_v[1], k.corner_v[2], k.name);
    // The records carry the per-unit directions: the extent over a range of 1.
    real len_u = 0, len_v = 0;
    // Projects the corner offsets on the unit directions to get the extents. For the L these are 2
    // and 3, so the expected per-unit directions are (2, 0, 0) and (0, 3, 0), although no outline
    // point lies at (2, 3, 0).
    for (int i = 0; i < 3; ++i) {
      len_u += (k.corner_u[i] - k.origin[i]) * k.u[i];
      len_v += (k.corner_v[i] - k.origin[i]) * k.v[i];
    }
    expect_vec(p.origin.udir, k.u[0] * len_u, k.u[1] * len_u, k.u[2] * len_u, k.name);
    expect_vec(p.origin.vdir, k.v[0] * len_v, k.v[1] * len_v, k.v[2] * len_v, k.name);
  }
}

TEST(ShapeTiling, TurnedFrameVariant) {
  const pwrf_point square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const real c[3] = {0.5, 0.5, 0}, n[3] = {0, 0, 1};
  real u[3], v[3], nn[3];
  ASSERT_EQ(shp_best_space_ms(4, square, nullptr, c, n, u, v, nn), 1);
  // Both axes point opposite to those of the plain frame for the same square, a half turn about
  // the normal. V is still N x U, so the frame keeps its handedness.
  expect_vec(v, 0, -1, 0, "V");
  expect_vec(u, -1, 0, 0, "U");
}

TEST(ShapeTiling, DegenerateOutlinesDrawNothing) {
  const real nan = std::numeric_limits<real>::quiet_NaN();
  const real inf = std::numeric_limits<real>::infinity();
  struct Case {
    const char* name;
    std::vector<std::array<real, 3>> points;
  } cases[] = {
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
      {"coincident", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}}},
      {"one point", {{1, 2, 3}}},
      {"not a number", {{0, 0, 0}, {nan, 0, 0}, {1, 1, 0}}},
      {"infinite", {{0, 0, 0}, {inf, 0, 0}, {1, 1, 0}}},
  };
  // One scope serves all the cases, so a polygon drawn by one outline also fails every check after
  // it; the first name reported is the culprit.
  CaptureScope scope;
  for (const Case& k : cases) {
    place_shape(0, 0, 0, 0, (int)k.points.size(), as_points(k.points), 0, nullptr, 0, 0);
    EXPECT_TRUE(scope.out().polygons.empty()) << k.name;
  }
  // Empty and negative counts come with null points, and the complex shape announces three entries
  // without any, so these calls must return before reading the outline.
  place_shape(0, 0, 0, 0, 0, nullptr, 0, nullptr, 0, 0);
  place_shape(0, 0, 0, 0, -5, nullptr, 0, nullptr, 0, 0);
  place_complex_shape(0, 0, 0, 0, 3, nullptr, "ppp", 0, nullptr, 0, 0);
  EXPECT_TRUE(scope.out().polygons.empty());
}

TEST(ShapeTiling, ComplexShapeSecondLoop) {
  CaptureScope scope(sixteen);
  // First loop: unit square, counter-clockwise. Second loop: a larger clockwise square
  // beside it, which would turn the normal round if it counted.
  std::vector<std::array<real, 3>> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {5, 3, 0},
                                          {5, 0, 0}};
  // One letter per entry: p is a point and d separates the loops, so the fifth entry holds no
  // outline point.
  const std::string codes = "ppppdpppp";
  real c[3], n[3];
  // The second loop has area 9 against 1 and winds the other way, so adding both loops would give
  // a normal along -z. The separator sits at the origin and cannot change the sums; counting it
  // would show only in the divisor, as 16 / 9 instead of 16 / 8.
  ASSERT_EQ(shp_best_plane((int)pts.size(), as_points(pts), codes.c_str(), c, n), 1);
  expect_vec(n, 0, 0, 1, "normal from the first loop");
  // The centroid counts the points of both loops (the separator adds nothing).
  expect_vec(c, 16.0 / 8, 8.0 / 8, 0, "centroid");

  place_complex_shape(0, 0, 0, 0, (int)pts.size(), as_points(pts), codes.c_str(), 0, nullptr,
                      0, 0);
  ASSERT_EQ(scope.out().polygons.size(), 1u);
  const Polygon& p = scope.out().polygons[0];
  EXPECT_EQ(p.codes, codes);  // the separator is handed on
  // The extent covers both loops: 0..5 along u, 0..3 along v.
  expect_record(p.origin, 0, 0, {0, 0, 0}, "origin");
  expect_record(p.along_u, 1, 0, {5, 0, 0}, "along u");
  expect_record(p.along_v, 0, 1, {0, 3, 0}, "along v");
}

TEST(ShapeTiling, ComplexShapeCircleIsStroked) {
  CaptureScope scope(sixteen);
  std::vector<std::array<real, 3>> pts;
  std::string codes;
  // A full circle about (2, 3, 1) in a single record of five entries.
  add_arc(pts, codes, {2, 3, 1}, 1, 0, real(2 * M_PI));
  place_complex_shape(0, 0, 0, 0, (int)pts.size(), as_points(pts), codes.c_str(), 0, nullptr,
                      0, 0);
  ASSERT_EQ(scope.out().polygons.size(), 1u);
  const Polygon& p = scope.out().polygons[0];
  // Sixteen segments give 17 points, and the last one repeats the first within rounding. The five
  // arc codes are replaced by one p for each stroked point.
  ASSERT_EQ(p.points.size(), 17u);
  EXPECT_EQ(p.codes, std::string(17, 'p'));
  const real tol = real(1e-4);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.points[16][k], p.points[0][k], tol);
  EXPECT_NEAR(p.points[0][0], 3, tol);
  // Each step turns 22.5 degrees, so point 4 is at 90 degrees, which is (2, 4, 1).
  EXPECT_NEAR(p.points[4][1], 4, tol);  // a quarter turn on
  for (const auto& q : p.points)
    EXPECT_NEAR(std::hypot(q[0] - 2, q[1] - 3), 1, tol);
  expect_vec(p.origin.normal, 0, 0, 1, "normal");
  // The frame comes from the arc's x axis: V = N x X.
  expect_vec(p.origin.vdir, 0, 2, 0, "v direction");
}

TEST(ShapeTiling, ComplexShapeAroundTheLocalBuffer) {
  // An arc of 199 segments strokes to 200 points; 200 segments to 201 (heap buffers).
  struct Case {
    TILE_ARC_SEGMENTS_FN rule;
    size_t points;
  } cases[] = {{segments_199, 200}, {segments_200, 201}};
  for (const Case& k : cases) {
    CaptureScope scope(k.rule);
    std::vector<std::array<real, 3>> pts;
    std::string codes;
    add_arc(pts, codes, {0, 0, 0}, 10, 0, real(M_PI));
    place_complex_shape(0, 0, 0, 0, (int)pts.size(), as_points(pts), codes.c_str(), 0,
                        nullptr, 0, 0);
    ASSERT_EQ(scope.out().polygons.size(), 1u);
    EXPECT_EQ(scope.out().polygons[0].points.size(), k.points);
    // The count alone would not reveal a lost tail. The last point of the half circle must land at
    // 10 * cos(pi) = -10.
    EXPECT_NEAR(scope.out().polygons[0].points.back()[0], -10, real(1e-3));
  }
}

TEST(ShapeTiling, ComplexShapeBadRecords) {
  const real nan = std::numeric_limits<real>::quiet_NaN();
  {
    // An arc record cut short at the end of the buffer is not read past.
    CaptureScope scope(sixteen);
    std::vector<std::array<real, 3>> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0},
                                            {1, 0, 0}};
    // The o opens an arc record that needs five entries, but only two remain. The partial record
    // is dropped and the three points before it still make a triangle.
    place_complex_shape(0, 0, 0, 0, 5, as_points(pts), "pppou", 0, nullptr, 0, 0);
    ASSERT_EQ(scope.out().polygons.size(), 1u);
    EXPECT_EQ(scope.out().polygons[0].codes, "ppp");
  }
  {
    // A stroke count beyond the limit draws nothing rather than allocating it.
    CaptureScope scope(huge_segments);
    std::vector<std::array<real, 3>> pts;
    std::string codes;
    add_arc(pts, codes, {0, 0, 0}, 1, 0, real(M_PI));
    place_complex_shape(0, 0, 0, 0, 5, as_points(pts), codes.c_str(), 0, nullptr, 0, 0);
    EXPECT_TRUE(scope.out().polygons.empty());
  }
  {
    // Arcs with a sweep or radius that is not a number.
    CaptureScope scope;
    std::vector<std::array<real, 3>> pts;
    std::string codes;
    // Both bad arcs share one buffer, so this checks that the pair leaves nothing to draw, not
    // each arc on its own.
    add_arc(pts, codes, {0, 0, 0}, 1, 0, nan);
    add_arc(pts, codes, {0, 0, 0}, nan, 0, 1);
    place_complex_shape(0, 0, 0, 0, (int)pts.size(), as_points(pts), codes.c_str(), 0,
                        nullptr, 0, 0);
    EXPECT_TRUE(scope.out().polygons.empty());
  }
}

TEST(ShapeTiling, ArcPlaneSegments) {
  const real centre[3] = {0, 0, 0};
  // The count is the size of the sweep over the step, cut to a whole number and held between 4 and
  // the cap: 7 / (pi / 3) is 6.68 and gives 6, while 0.1 / (pi / 3) is below 1 and is raised to 4.
  // A sweep that is not a number ends at the cap.
  struct Case {
    real rx, ry, sweep;
    int cap, expected;
  } cases[] = {
      {1, 1, 7, 100, 6},                // tolerance 0.5: a step of pi / 3
      {1, 0.5, -7, 100, 6},             // the larger radius, the size of the sweep
      {0.4, 0.4, 1, 100, 4},            // tolerance above the radius
      {1, 1, real(0.1), 100, 4},        // raised to 4
      {1000, 1000, real(2 * M_PI), 100, 100},  // lowered to the cap
      {1, 1, std::numeric_limits<real>::quiet_NaN(), 100, 100},
  };
  CaptureScope scope;
  for (const Case& k : cases)
    EXPECT_EQ(arc_plane_segments(centre, k.rx, k.ry, k.sweep, k.cap), k.expected)
        << k.rx << " " << k.sweep;
}

TEST(ShapeTiling, StrokeEllipseRecurrence) {
  CaptureScope scope(sixteen);
  const real x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
  // The caller supplies the buffer, which needs room for one point more than the segment count.
  pwrf_point out[17];
  ASSERT_EQ(stroke_ellipse(1, 2, 3, x, y, 2, 1, real(M_PI / 2), real(M_PI), out), 17);
  const real tol = real(1e-4);
  for (int i = 0; i <= 16; ++i) {
    // Each point is compared with a direct sine and cosine, so error building up from step to step
    // would show towards the end. Point 0 is (1, 2, 4) and point 16, at 3 pi / 2, is (1, 2, 2).
    const double a = M_PI / 2 + i * M_PI / 16;
    EXPECT_NEAR(out[i][0], 1, tol);
    EXPECT_NEAR(out[i][1], 2 + 2 * std::cos(a), tol) << i;
    EXPECT_NEAR(out[i][2], 3 + std::sin(a), tol) << i;
  }
}

TEST(ShapeTiling, ProjectedLinePieceRelativeAndAbsolute) {
  const pwrf_point line1[] = {{0, 0, 0}, {4, 0, 0}};
  const pwrf_point line2[] = {{0, 2, 0}, {4, 2, 0}};
  PEN_ATOM absolute{};
  absolute.symbology.flags = SYMB_ABSOLUTE_SCALE;
  struct Case {
    PEN_ATOM* atom;
    real ou, ov, uu, vv;              // (u, v) of origin, u of along-u, v of along-v
    // The relative u direction is the length 4 divided by the u range 0.5 - 0.25, which is 16
    // world units for one whole u.
    std::array<real, 3> udir, vdir;   // per-unit directions
    std::array<real, 3> corner_u;
  } cases[] = {
      // Relative: u from 2/8 to 4/8 over a length of 4, v from 0 to 1 over 2.
      {nullptr, 0.25, 0, 0.5, 1, {16, 0, 0}, {0, 2, 0}, {16, 0, 0}},
      // Absolute: world units from the boundary length 2.
      {&absolute, 2, 0, 4, 1, {1, 0, 0}, {0, 1, 0}, {4, 0, 0}},
  };
  for (const Case& k : cases) {
    CaptureScope scope;
    place_projected_line2_atom(k.atom, 2, 4, 8, line1, line2);
    ASSERT_EQ(scope.out().polygons.size(), 1u);
    const Polygon& p = scope.out().polygons[0];
    EXPECT_EQ(p.atom, k.atom);
    ASSERT_EQ(p.points.size(), 4u);
    // The outline runs forward along the first line and back along the second. Taking the second
    // line's start as the third point would make the outline cross itself.
    expect_vec(p.points[2].data(), 4, 2, 0, "third point from the second line's end");
    expect_record(p.origin, k.ou, k.ov, {0, 0, 0}, "origin");
    expect_record(p.along_u, k.uu, k.ov, k.corner_u, "along u");
    expect_record(p.along_v, k.ou, k.vv, {0, 2, 0}, "along v");
    expect_vec(p.origin.udir, k.udir[0], k.udir[1], k.udir[2], "u direction");
    expect_vec(p.origin.vdir, k.vdir[0], k.vdir[1], k.vdir[2], "v direction");
  }
}

TEST(ShapeTiling, EmptyTextureRangeDrawsNothing) {
  CaptureScope scope;
  const pwrf_point line1[] = {{0, 0, 0}, {4, 0, 0}};
  const pwrf_point line2[] = {{0, 2, 0}, {4, 2, 0}};
  // With no atom the range is relative. Here both ends are equal, so the u range to divide by is
  // zero; the next call has a boundary length of zero, which leaves 1 / 0 and 2 / 0.
  place_projected_line2_atom(nullptr, 3, 3, 8, line1, line2);
  place_projected_line2_atom(nullptr, 1, 2, 0, line1, line2);
  EXPECT_TRUE(scope.out().polygons.empty());
}
