// The curve numerics: tridiagonal solver, B-spline basis and derivatives, elliptical arc
// length and boundary length.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"

namespace {

// Puts the numerical routines through inputs whose results are known in closed form or can be
// checked by putting the result back into the equations. Each test builds its own arrays, calls
// the routine directly and compares within a tolerance, so no state passes between tests. Refusals
// and degenerate input are checked beside the ordinary cases.
const double kCurvePi = 3.14159265358979323846;

// A row holds the coefficients below, on and above the diagonal, so the first row's first entry
// and the last row's third lie outside the matrix. A refused system has no expected x.
struct TridiagCase {
  const char* name;
  std::vector<std::array<double, 3>> rows;
  std::vector<double> rhs;
  int ok;
  std::vector<double> x;
};

TEST(curve_tridiag, SolvesOrRefuses) {
  // The zero middle pivot appears only during elimination: row 0 taken from row 1 leaves 1 - 1 * 1
  // = 0. In the overflow case 1e300 / 1e-300 exceeds the range of a double.
  const TridiagCase cases[] = {
      {"three by three", {{0, 2, 1}, {1, 2, 1}, {1, 2, 0}}, {3, 4, 3}, 1, {1, 1, 1}},
      {"single row", {{0, 2, 0}}, {4}, 1, {2}},
      {"zero first diagonal", {{0, 0, 1}, {1, 2, 1}, {1, 2, 0}}, {3, 4, 3}, 0, {}},
      {"zero middle pivot", {{0, 1, 1}, {1, 1, 1}, {1, 2, 0}}, {1, 1, 1}, 0, {}},
      {"zero last pivot", {{0, 1, 1}, {1, 2, 1}, {1, 1, 0}}, {1, 1, 1}, 0, {}},
      {"overflowing result", {{0, 1e-300, 0}, {0, 1, 0}}, {1e300, 1}, 0, {}},
  };
  for (const auto& c : cases) {
    const int n = (int)c.rows.size();
    std::vector<double> flat(3 * n);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < 3; k++) flat[3 * i + k] = c.rows[i][k];
    // No case expects -7, so an entry the solver leaves unwritten shows up as a mismatch.
    std::vector<double> x(n, -7);
    int ok = tridiag_solve(n, reinterpret_cast<const double(*)[3]>(flat.data()), c.rhs.data(),
                           x.data());
    EXPECT_EQ(ok, c.ok) << c.name;
    for (int i = 0; ok && i < n; i++) EXPECT_NEAR(x[i], c.x[i], 1e-12) << c.name << " " << i;
  }
  double row[1][3] = {{0, 1, 0}}, rhs[1] = {1}, x[1];
  EXPECT_EQ(tridiag_solve(0, row, rhs, x), 0);
}

TEST(curve_tridiag, LargerSystemSatisfiesEveryRow) {
  const int n = 9;
  double rows[n][3], rhs[n], x[n];
  // The diagonal 4 + i exceeds the sum of its neighbours, 2 + 0.05 * i, so no pivot can vanish.
  for (int i = 0; i < n; i++) {
    rows[i][0] = 1 + 0.1 * i;
    rows[i][1] = 4 + i;
    rows[i][2] = 1 - 0.05 * i;
    rhs[i] = std::sin(i + 1.0) * 10;
  }
  ASSERT_EQ(tridiag_solve(n, rows, rhs, x), 1);
  for (int i = 0; i < n; i++) {
    // rows[0][0] and rows[8][2] are non-zero but outside the matrix; the rows balance only if the
    // solver ignores them.
    double lhs = rows[i][1] * x[i];
    if (i > 0) lhs += rows[i][0] * x[i - 1];
    if (i < n - 1) lhs += rows[i][2] * x[i + 1];
    EXPECT_NEAR(lhs, rhs[i], 1e-12) << i;
  }
}

TEST(curve_bspline, ClampedCubicIsBernstein) {
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  // k[0] to k[m] spans the parameter range, here 0 to 1 with m = 1, and the repeated knots sit at
  // negative indices.
  const double* k = knots + 3;  // indexed from the fourth knot
  for (int i = 1; i <= 4; i++)
    EXPECT_DOUBLE_EQ(bspline_blend_u(4, i, 1.0, k, 1), i == 4 ? 1.0 : 0.0) << i;
  // Bernstein values at 0.5, for example 3 * 0.5 * 0.25 = 0.375.
  const double half[] = {0.125, 0.375, 0.375, 0.125};
  double sum = 0;
  for (int i = 1; i <= 4; i++) {
    double v = bspline_blend_u(4, i, 0.5, k, 1);
    EXPECT_NEAR(v, half[i - 1], 1e-15) << i;
    sum += v;
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_EQ(bspline_blend_u(4, 1, -0.1, k, 1), 0.0);
  EXPECT_EQ(bspline_blend_u(4, 1, 1.1, k, 1), 0.0);
}

// Derivatives against central differences of the function one order lower in the chain,
// on a non-uniform knot vector with a double knot.
TEST(curve_bspline, DerivativesMatchDifferences) {
  const double knots[] = {0, 0, 0, 0.2, 0.5, 0.5, 0.8, 1, 1, 1};
  const double* k = knots + 2;
  const int order = 3, m = 5;
  const double h = 1e-5;
  // Each t is at least 0.05 from a knot, far more than h, so both sides of a difference fall in
  // the same polynomial piece.
  for (double t : {0.1, 0.3, 0.45, 0.6, 0.9}) {
    double dsum = 0;
    for (int i = 1; i <= 7; i++) {
      double d = bspline_Dblend_u(order, i, t, k, m);
      double num = (bspline_blend_u(order, i, t + h, k, m) - bspline_blend_u(order, i, t - h, k, m)) /
                   (2 * h);
      EXPECT_NEAR(d, num, 1e-5) << "t " << t << " i " << i;
      double dd = bspline_DDblend_u(order, i, t, k, m);
      double num2 = (bspline_Dblend_u(order, i, t + h, k, m) -
                     bspline_Dblend_u(order, i, t - h, k, m)) / (2 * h);
      EXPECT_NEAR(dd, num2, 1e-4) << "t " << t << " i " << i;
      dsum += d;
    }
    // The functions sum to 1 at every t in the range, so their slopes cancel.
    EXPECT_NEAR(dsum, 0.0, 1e-12) << t;
  }
  EXPECT_EQ(bspline_Dblend_u(1, 3, 0.3, k, m), 0.0);
}

TEST(curve_arc_length, CirclesAndEllipses) {
  // The length is signed: swapping start and end negates it, and two turns double it.
  struct Case {
    double r1, r2, start, end, length, tol;
  } cases[] = {
      {2, 2, 0, kCurvePi, 2 * kCurvePi, 1e-12},
      {1, 2, 0, 2 * kCurvePi, 9.68844822, 1e-6},
      {2, 1, 0, 2 * kCurvePi, 9.68844822, 1e-6},
      {-2, 1, 0, 2 * kCurvePi, 9.68844822, 1e-6},
      {1, 2, 0, kCurvePi / 2, 9.68844822 / 4, 1e-6},
      {1, 2, 2 * kCurvePi, 0, -9.68844822, 1e-6},
      {2, 1, -kCurvePi, 3 * kCurvePi, 2 * 9.68844822, 1e-5},
      {3, 0, 0, 2 * kCurvePi, 12, 1e-9},  // a flat ellipse: its diameter there and back
      {0, 3, 0, kCurvePi / 2, 3, 1e-9},
      {0, 0, 0, kCurvePi, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(arc_length(c.r1, c.r2, c.start, c.end), c.length, c.tol)
        << c.r1 << " " << c.r2 << " " << c.start << " " << c.end;
  // non-finite input ends without hanging
  EXPECT_TRUE(std::isnan(arc_length(1, 2, 0, NAN)));
}

TEST(curve_measure_boundary, LinesArcsAndBreaks) {
  pwrf_point pts[12] = {{0, 0, 0}, {3, 4, 0}, {0, 0, 0}, {9, 9, 9},
                        // arc record: quarter of a circle of radius 2
                        {5, 5, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}, {0, (real)(kCurvePi / 2), 0},
                        {1, 1, 1}, {1, 1, 4}};
  // codes[i] belongs to pts[i]. The 'd' breaks the line, so the step from (3,4,0) to (9,9,9) adds
  // nothing.
  char codes[12] = {'p', 'p', 'd', 'p', 'o', 'u', 'u', 's', 'a', 'p', 'p'};
  PWRF_GEOMBUF buf = {11, 12, pts, codes};
  EXPECT_NEAR(measure_boundary(&buf), 5 + kCurvePi + 3, 1e-5);
  EXPECT_NEAR(pts[8][2], kCurvePi, 1e-5);  // the arc's length slot

  PWRF_GEOMBUF lone = {1, 12, pts, codes};
  EXPECT_EQ(measure_boundary(&lone), 0);
  // an arc record cut short is skipped, not read past
  char cut_codes[3] = {'o', 'u', 'u'};
  // Starts at the arc record but holds three of its five points.
  PWRF_GEOMBUF cut = {3, 3, pts + 4, cut_codes};
  EXPECT_EQ(measure_boundary(&cut), 0);
}

}  // namespace
