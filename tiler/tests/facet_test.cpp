// Facets, the kinds that draw nothing, the default output table, atom resolution through
// the pen table and the principal axes of an ellipse.
#include <gtest/gtest.h>

#include <cmath>

#include "mater/tests/mater_test_support.h"
#include "tiler/tests/tiler_test_support.h"

using namespace tilertest;

namespace {

// Comparisons are absolute. 1e-6 is a few rounding steps of a single-precision value near 1 (about
// 1.2e-7 each), so the tests hold for either width of real.
constexpr real kTol = real(1e-6);


// The corners run counter-clockwise seen from +z, without repeating the first. Calls that pass a
// count of 3 use only the first three.
const pwrf_point kSquare[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

}  // namespace

// The expected directions follow from two cross products: v is the auxiliary axis times the
// normal, made unit length, and u is the normal times v. For (0, 0, 2) with auxiliary axis x, v is
// (0, -1, 0) and u is (2, 0, 0), so u keeps the length of the normal.
TEST(Facet, DirectionsFromTheNormal) {
  struct Case {
    std::array<real, 3> n, vdir, udir;
  } cases[] = {
      {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  // auxiliary axis -z
      {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},   // auxiliary axis x
      {{0, 0, 2}, {0, -1, 0}, {2, 0, 0}},   // the normal is passed on unnormalised
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  for (const Case& k : cases) {
    CaptureScope scope;
    const pwrf_point points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const pwrf_point normals[] = {{k.n[0], k.n[1], k.n[2]},
                                  {k.n[0], k.n[1], k.n[2]},
                                  {k.n[0], k.n[1], k.n[2]}};
    const real u[] = {0.1f, 0.2f, 0.3f}, v[] = {0.4f, 0.5f, 0.6f};
    place_facet(1, 2, 0, 0, 3, points, normals, u, v, 0, 0);
    ASSERT_EQ(scope.out().tiles.size(), 1u);
    const Tile& t = scope.out().tiles[0];
    for (int i = 0; i < 3; ++i) {
      expect_vec(t.v[i].normal, k.n[0], k.n[1], k.n[2], "normal", kTol);
      expect_vec(t.v[i].vdir, k.vdir[0], k.vdir[1], k.vdir[2], "v direction", kTol);
      expect_vec(t.v[i].udir, k.udir[0], k.udir[1], k.udir[2], "u direction", kTol);
      expect_vec(t.v[i].pos, points[i][0], points[i][1], points[i][2], "position", kTol);
      // Texture coordinates must come through unchanged, so they are compared exactly, unlike the
      // computed vectors.
      EXPECT_EQ(t.v[i].u, u[i]);
      EXPECT_EQ(t.v[i].v, v[i]);
    }
  }
}

TEST(Facet, OnlyTheFirstTriangle) {
  CaptureScope scope;
  const pwrf_point points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const pwrf_point normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const real u[] = {0, 1, 1, 0}, v[] = {0, 0, 1, 1};
  place_facet(0, 0, 0, 0, 4, points, normals, u, v, 0, 0);
  ASSERT_EQ(scope.out().tiles.size(), 1u);
  // (1, 1, 0) is the third point; the fourth, (0, 1, 0), must not appear in the tile.
  expect_vec(scope.out().tiles[0].v[2].pos, 1, 1, 0, "third vertex", kTol);
  // Missing arrays and a degenerate normal do not crash.
  place_facet(0, 0, 0, 0, 3, nullptr, normals, u, v, 0, 0);
  place_facet(0, 0, 0, 0, 2, points, normals, u, v, 0, 0);  // fewer than three vertices
  const pwrf_point zero[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  place_facet(0, 0, 0, 0, 3, points, zero, u, v, 0, 0);
  // One tile comes from the four-point call and one from the zero normal, which does not cause its
  // facet to be dropped. The calls with null points and with two vertices add none.
  EXPECT_EQ(scope.out().tiles.size(), 2u);
}

// Apart from the precondition, nothing is asserted: the test passes if the calls return with the
// default table, with no table and with a table of null entries.
TEST(Dispatch, DefaultAndMissingTablesProduceNothing) {
  const pwrf_point normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const real u[] = {0, 1, 0};
  ASSERT_EQ(tiler_disp, &default_tiler_dispatch);
  place_shape(0, 0, 0, 0, 4, kSquare, 0, nullptr, 0, 0);
  place_facet(0, 0, 0, 0, 3, kSquare, normals, u, u, 0, 0);
  tiler_set_dispatch(nullptr, nullptr);
  place_shape(0, 0, 0, 0, 4, kSquare, 0, nullptr, 0, 0);
  place_facet(0, 0, 0, 0, 3, kSquare, normals, u, u, 0, 0);
  TILER_DISPATCH empty{nullptr, nullptr};
  tiler_set_dispatch(&empty, nullptr);
  place_shape(0, 0, 0, 0, 4, kSquare, 0, nullptr, 0, 0);
  place_facet(0, 0, 0, 0, 3, kSquare, normals, u, u, 0, 0);
  // The local table goes out of scope here, and later tests expect to start from the default one.
  tiler_set_dispatch(&default_tiler_dispatch, nullptr);
}

TEST(Dispatch, KindsWithoutOutput) {
  CaptureScope scope;
  const real c[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  const pwrf_point five[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 0}};
  PWRF_CPLXHEAD head{};
  // The casts only satisfy the buffer's non-const members. kSquare and the string literal are
  // constant, so the callee may only read them.
  PWRF_GEOMBUF buf{4, 4, const_cast<pwrf_point*>(kSquare), const_cast<char*>("pppp")};
  place_arc(0, 0, 0, 0, c, x, y, 1, 1, 0, 1, nullptr, 0, 0);
  place_line_string(0, 0, 0, 0, 4, kSquare, nullptr, 0, 0);
  place_text(0, 0, 0, 0, c, x, y, 1, 1, 3, "abc", 0, nullptr, 0, 0);
  // The tessellated kinds are accepted and draw nothing until their adapters exist.
  place_bsurf(0, 0, 0, 0, 2, 2, 2, 2, kSquare, nullptr, nullptr, nullptr, 0, nullptr, 0, 0,
              0, nullptr, 0, 0);
  place_rev_cplx(&head, 19, 0, &buf, &buf, five);
  EXPECT_TRUE(scope.out().tiles.empty());
  EXPECT_TRUE(scope.out().polygons.empty());
}

TEST(Dispatch, AtomFromTheCurrentPenTable) {
  matertest::ScratchDir dir;
  // Starts from a clean pen state even if an earlier run of a test stopped at a failed ASSERT
  // before its own closing reset.
  pen_reset();
  CaptureScope scope;
  ASSERT_NE(pen_table_open("scene.dgn"), nullptr);  // no assignment file: colour atoms
  place_shape(5, 3, 0x336699, 0, 4, kSquare, 0, nullptr, 0, 0);
  PWRF_CPLXHEAD head{};
  head.level = 7;
  head.color = 9;
  const pwrf_point line1[] = {{0, 0, 0}, {4, 0, 0}}, line2[] = {{0, 2, 0}, {4, 2, 0}};
  place_projected_line2(&head, 0, 1, 1, line1, line2);
  ASSERT_EQ(scope.out().polygons.size(), 2u);
  PEN_ATOM* a = nullptr;
  PEN_ATOM* b = nullptr;
  // The lookup takes colour before level, the reverse of the placement calls: the shape placed
  // with level 5 and colour 3 is looked up as (3, 5).
  pen_table_get_atom(3, 5, &a);
  pen_table_get_atom(9, 7, &b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(scope.out().polygons[0].atom, a);
  EXPECT_EQ(scope.out().polygons[1].atom, b);
  pen_reset();
}

// In the case notes, g has the sign of |a|² - |b|² and m that of a·b, where a and b are the
// directions scaled by their radii. In the second case a = (1, 0, 0) and b = (1, 1, 0), so g = -1;
// the resulting radii must have squares adding up to 3 and a product of 1.
TEST(EllipseAxes, PrincipalAxesOfConjugateSemiAxes) {
  struct Case {
    std::array<real, 3> a1, a2;
    real r1, r2;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, 2, 1},                                        // already principal
      {{1, 0, 0}, {real(M_SQRT1_2), real(M_SQRT1_2), 0}, 1, real(M_SQRT2)},  // g < 0
      {{1, 0, 0}, {0, 0.6f, 0.8f}, 3, 3},                                  // g = 0, m = 0
      {{1, 0, 0}, {real(M_SQRT1_2), real(M_SQRT1_2), 0}, 1, 1},            // g = 0, m > 0
      {{1, 0, 0}, {-real(M_SQRT1_2), real(M_SQRT1_2), 0}, 1, 1},           // g = 0, m < 0
      {{0, 0, 0}, {0, 1, 0}, 0, 1},                                        // a zero axis
  };
  for (const Case& k : cases) {
    real a1[3] = {k.a1[0], k.a1[1], k.a1[2]}, a2[3] = {k.a2[0], k.a2[1], k.a2[2]};
    real r1 = k.r1, r2 = k.r2, start = 1;
    ele_ortho(a1, a2, &r1, &r2, &start);
    // Conjugate semi-diameters keep the sum of squares and the area of the ellipse.
    real a[3], b[3];
    // Built from the case's own values, because ele_ortho has overwritten the local copies.
    for (int i = 0; i < 3; ++i) a[i] = k.r1 * k.a1[i], b[i] = k.r2 * k.a2[i];
    const real sum = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + b[0] * b[0] + b[1] * b[1] +
                     b[2] * b[2];
    const real cx = a[1] * b[2] - a[2] * b[1], cy = a[2] * b[0] - a[0] * b[2],
               cz = a[0] * b[1] - a[1] * b[0];
    // Looser than kTol because the sums reach 18 (radii 3 and 3), where single-precision steps are
    // already about 1.9e-6.
    const real tol = real(1e-5);
    EXPECT_NEAR(r1 * r1 + r2 * r2, sum, tol) << k.r1 << " " << k.r2;
    EXPECT_NEAR(r1 * r2, std::sqrt(cx * cx + cy * cy + cz * cz), tol);
    // An axis of zero length has no meaningful direction, so orthogonality is checked only when
    // both radii are non-zero.
    if (r1 != 0 && r2 != 0) {
      EXPECT_NEAR(a1[0] * a2[0] + a1[1] * a2[1] + a1[2] * a2[2], 0, tol);  // orthogonal
    }
    if (r1 != 0) {
      EXPECT_NEAR(std::sqrt(a1[0] * a1[0] + a1[1] * a1[1] + a1[2] * a1[2]), 1, tol);
    }
  }
  // Equal conjugate radii (g exactly 0, m > 0): turned by a quarter of pi, start decreases.
  real a1[3] = {1, 0, 0}, a2[3] = {3, 4, 0};  // b = (3, 4, 0): exact in both real types
  // Radius 5 on a unit vector and radius 1 on a vector of length 5 both give a squared length of
  // 25, so the difference is zero without rounding; a·b is 15.
  real r1 = 5, r2 = 1, start = 1;
  ele_ortho(a1, a2, &r1, &r2, &start);
  // With equal lengths, a cos t + b sin t is longest at t = pi/4. That point becomes the new first
  // axis, so the same start point has a parameter smaller by pi/4: 1 becomes about 0.2146.
  EXPECT_NEAR(start, 1 - M_PI / 4, 1e-6);
  EXPECT_EQ(vfabs(real(-2.5)), real(2.5));
}
