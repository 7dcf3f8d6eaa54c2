// The control-point fit against numpy's lstsq on the same weighted points, its documented
// returns and messages, the report's lines, the affine model of a rotation, and the weighted
// solve against the full products of its normal equations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "retoucher/geomfit.h"
#include "retoucher/tests/editor_harness.h"

namespace {

struct Fit {
  int model, count;
  double scale;
  std::vector<double> points, targets, weights;
};

// Points spread over 0..scale with smooth targets and a little noise.
Fit make_fit(int model, int count, double scale) {
  Fit f{model, count, scale, {}, {}, {}};
  uint32_t s = 777u + uint32_t(model) * 31u;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return double(s >> 8) / double(1u << 24);
  };
  for (int i = 0; i < count; ++i) {
    const double r = next() * scale, c = next() * scale;
    f.points.insert(f.points.end(), {r, c});
    const double R = 3.0 + 0.9 * r - 0.2 * c + 1e-4 * r * c / (scale / 10) + (next() - 0.5);
    const double C = -7.0 + 0.3 * r + 1.1 * c + (next() - 0.5);
    f.targets.insert(f.targets.end(), {R, C});
    f.weights.insert(f.weights.end(), {0.5 + 1.5 * next(), 0.5 + 1.5 * next()});
  }
  return f;
}

std::vector<std::string> captured;
int capture(const char* text) {
  captured.emplace_back(text);
  return 0;
}

TEST(Geomfit, MatchesLeastSquares) {
  const std::vector<Fit> fits = {make_fit(0, 4, 1000), make_fit(1, 6, 1000), make_fit(15, 6, 1000),
                                 make_fit(2, 12, 1000), make_fit(3, 20, 10),  make_fit(4, 30, 10),
                                 make_fit(5, 42, 10),   make_fit(8, 8, 1000)};
  const std::string dir = editortest::scratch_dir();
  {
    std::ofstream f(dir + "/fits.txt");
    f.precision(17);
    for (const Fit& fit : fits) {
      f << fit.model << " " << fit.count << "\n";
      for (int i = 0; i < fit.count; ++i)
        f << fit.points[2 * i] << " " << fit.points[2 * i + 1] << " " << fit.targets[2 * i] << " "
          << fit.targets[2 * i + 1] << " " << fit.weights[2 * i] << " " << fit.weights[2 * i + 1] << "\n";
    }
  }
  const std::string cmd = std::string("/usr/bin/python3 ") + RETOUCHER_TEST_DIR + "/geomfit_model.py " + dir +
                          "/fits.txt " + dir + "/fitted.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir + "/fitted.txt");
  for (const Fit& fit : fits) {
    std::vector<double> a(size_t(get_ncoeff(fit.model))), v(size_t(2 * fit.count));
    double se = 0;
    ASSERT_EQ(trans_it(fit.points.data(), fit.targets.data(), fit.weights.data(), fit.count, fit.model, a.data(),
                       v.data(), &se),
              0)
        << fit.model;
    EXPECT_GT(se, 0.0);
    for (int i = 0; i < fit.count; ++i) {
      double wantR = 0, wantC = 0;
      in >> wantR >> wantC;
      // The fitted value is the target plus its residual; for all but the linearised
      // projective model also the model evaluated at the point.
      EXPECT_NEAR(fit.targets[size_t(2 * i)] + v[size_t(2 * i)], wantR, 1e-6) << "model " << fit.model << " pt " << i;
      EXPECT_NEAR(fit.targets[size_t(2 * i + 1)] + v[size_t(2 * i + 1)], wantC, 1e-6) << "model " << fit.model;
      if (fit.model == 8) continue;
      double R = 0, C = 0;
      eval_trans(fit.points[size_t(2 * i)], fit.points[size_t(2 * i + 1)], fit.model, a.data(), &R, &C);
      EXPECT_NEAR(R, wantR, 1e-6) << "model " << fit.model << " pt " << i;
      EXPECT_NEAR(C, wantC, 1e-6) << "model " << fit.model;
    }
  }
}

TEST(Geomfit, ReturnsMessagesAndReport) {
  qz_printf_set_batchprint(capture);
  const double pts[6] = {10, 20, 30, 40, 50, 10}, tg[6] = {12, 25, 33, 41, 48, 14}, w[6] = {1, 1, 1, 1, 1, 1};
  double a[6] = {9, 9, 9, 9, 9, 9}, v[6] = {}, se = 5;
  // Too few points: how many more, nothing written.
  EXPECT_EQ(trans_it(pts, tg, w, 2, 1, a, v, &se), 1);
  EXPECT_EQ(trans_it(pts, tg, w, 1, 1, a, v, &se), 2);
  EXPECT_EQ(a[0], 9);
  EXPECT_EQ(se, 5);
  EXPECT_EQ(get_ncoeff(7), -1);
  EXPECT_EQ(trans_it(pts, tg, w, 3, 7, a, v, &se), -1);
  // A zero pivot: every point at the origin.
  const double zero[6] = {};
  captured.clear();
  EXPECT_EQ(trans_it(zero, tg, w, 3, 1, a, v, &se), -2);
  EXPECT_EQ(captured, (std::vector<std::string>{"wsolve: error <-1> in fastinv()\n",
                                                "trans_it(): error <-4> in wsolve()\n"}));
  qz_printf_set_batchprint(nullptr);
  // Three points, no degrees of freedom: an exact fit and the undefined error.
  ASSERT_EQ(trans_it(pts, tg, w, 3, 1, a, v, &se), 0);
  EXPECT_EQ(se, 0.0);
  const int numbers[3] = {0, 1, 2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(trans_report(numbers, pts, tg, w, v, se, 6, 1), 0);
  const std::string report = testing::internal::GetCapturedStdout();
  const std::string want =
      "\nControl Points:\n"
      "              pt.      y(row)      x(col)\n"
      "               0:       10.00       20.00\n"
      "               1:       30.00       40.00\n"
      "               2:       50.00       10.00\n"
      "\nInput Points:\n"
      "              pt.         row         col     row wgt     col wgt\n"
      "               0:       12.00       25.00        1.00        1.00\n"
      "               1:       33.00       41.00        1.00        1.00\n"
      "               2:       48.00       14.00        1.00        1.00\n"
      "\nResiduals:\n"
      "              pt.         row         col         sse\n"
      "               0:     -0.0000     -0.0000      0.0000\n"
      "               1:      0.0000      0.0000      0.0000\n"
      "               2:      0.0000      0.0000      0.0000\n"
      "\nTransformation Model = 1\n"
      "\nStd. Error = undefined (Degrees of Freedom = 0)\n";
  // The residuals of an exact fit are round-off: their sign is not documented.
  std::string plain = report;
  for (size_t p; (p = plain.find("-0.0000")) != std::string::npos;) plain.replace(p, 7, " 0.0000");
  std::string want_plain = want;
  for (size_t p; (p = want_plain.find("-0.0000")) != std::string::npos;) want_plain.replace(p, 7, " 0.0000");
  EXPECT_EQ(plain, want_plain);
  // Degrees of freedom: the error and the count.
  const double pts4[8] = {10, 20, 30, 40, 50, 10, 70, 70}, tg4[8] = {12, 25, 33, 41, 48, 14, 71, 73},
               w4[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  double v4[8];
  ASSERT_EQ(trans_it(pts4, tg4, w4, 4, 1, a, v4, &se), 0);
  const int numbers4[4] = {0, 1, 2, 3};
  testing::internal::CaptureStdout();
  trans_report(numbers4, pts4, tg4, w4, v4, se, 8, 1);
  const std::string tail = testing::internal::GetCapturedStdout();
  char expect[128];
  std::snprintf(expect, sizeof expect, "\nStd. Error = %0.3lf (Input Units)\n\nDegrees of Freedom = 2\n", se);
  EXPECT_NE(tail.find(expect), std::string::npos) << tail;
}

TEST(Geomfit, AffineOfARotation) {
  double f[6], inv[6];
  ASSERT_EQ(load_trans(0, 0, 1, 1, 90 * 0.0174532925199433, 0, f, inv), 0);
  EXPECT_EQ(f[1], 1e-9);
  EXPECT_EQ(f[5], 1e-9);
  // The inverse undoes the forward model.
  ASSERT_EQ(load_trans(5, -3, 2, 0.5, 0.3, 0.1, f, inv), 0);
  double R, C, r, c;
  eval_trans(12.5, 40.25, 1, f, &R, &C);
  eval_trans(R, C, 1, inv, &r, &c);
  EXPECT_NEAR(r, 12.5, 1e-12);
  EXPECT_NEAR(c, 40.25, 1e-12);
  // The projective and two-scale models as tabled.
  const double p8[8] = {0.001, -0.002, 5, 1.1, 0.2, -3, 0.1, 0.9};
  eval_trans(10, 20, 8, p8, &R, &C);
  const double d = 1 + 0.001 * 10 - 0.002 * 20;
  EXPECT_DOUBLE_EQ(R, (5 + 1.1 * 10 + 0.2 * 20) / d);
  EXPECT_DOUBLE_EQ(C, (-3 + 0.1 * 10 + 0.9 * 20) / d);
  const double p15[5] = {1, 2, 3, 4, 5};
  eval_trans(10, 20, 15, p15, &R, &C);
  EXPECT_DOUBLE_EQ(R, 1 + 2 * 10 + 3 * 20);
  EXPECT_DOUBLE_EQ(C, 4 - 3 * 10 + 5 * 20);
  // A model without an evaluation leaves the outputs as they were.
  R = C = 77;
  eval_trans(10, 20, 9, p15, &R, &C);
  EXPECT_EQ(R, 77);
  EXPECT_EQ(C, 77);
  // Model 0 fitted to a pure rotation with scale and shift reproduces it.
  const double s = 1.7, th = 0.4;
  std::vector<double> pts, tg, w(8, 1.0);
  for (int i = 0; i < 4; ++i) {
    const double pr = 10.0 * i, pc = 7.0 * i * i;
    pts.insert(pts.end(), {pr, pc});
    tg.insert(tg.end(), {3 + s * std::cos(th) * pr + s * std::sin(th) * pc, -2 - s * std::sin(th) * pr + s * std::cos(th) * pc});
  }
  double a[4], v[8], se;
  ASSERT_EQ(trans_it(pts.data(), tg.data(), w.data(), 4, 0, a, v, &se), 0);
  for (int i = 0; i < 4; ++i) {
    eval_trans(pts[size_t(2 * i)], pts[size_t(2 * i + 1)], 0, a, &R, &C);
    EXPECT_NEAR(R, tg[size_t(2 * i)], 1e-9);
    EXPECT_NEAR(C, tg[size_t(2 * i + 1)], 1e-9);
  }
}

// The weighted solve and the standard error, with diagonal weights (scaled columns) and
// with weights off the diagonal or a design holding an infinity (the full products), give
// bit for bit what the full products of the normal equations give.
TEST(Geomfit, WeightedSolveEqualsTheFullProducts) {
  struct Case {
    const char* name;
    double off_diagonal, design_entry;
  };
  const double inf = INFINITY;
  for (const Case& c : {Case{"diagonal", 0.0, -0.0}, Case{"weights off the diagonal", 0.25, -0.0},
                        Case{"an infinite design entry", 0.0, inf}}) {
    constexpr int n = 7, u = 3;
    std::vector<double> A(n * u), L(n), W(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
      A[size_t(i * u)] = 1.0;
      A[size_t(i * u + 1)] = i % 3 == 0 ? -0.0 : -1.5 * i + 0.1;
      A[size_t(i * u + 2)] = 0.3 * i * i - 2.0;
      L[size_t(i)] = 4.0 - 0.7 * i + (i % 2 ? 0.01 : -0.02);
      W[size_t(i * n + i)] = i == 4 ? 0.0 : 0.5 + 0.25 * i;
    }
    W[size_t(1 * n + 5)] = c.off_diagonal;
    A[size_t(2 * u + 1)] = c.design_entry;
    // The normal equations by the full products.
    std::vector<double> At(u * n), T(u * n), N(u * u), X_full(u), X(u);
    mat_transpose(A.data(), At.data(), n, u);
    mat_mult(At.data(), W.data(), T.data(), u, n, n);
    mat_mult(T.data(), A.data(), N.data(), u, n, u);
    const int inverted = fastinv(N.data(), u);
    mat_mult(N.data(), At.data(), T.data(), u, u, n);
    mat_mult(T.data(), W.data(), At.data(), u, n, n);
    mat_mult(At.data(), L.data(), X_full.data(), u, n, 1);
    EXPECT_EQ(wsolve(A.data(), X.data(), L.data(), W.data(), n, u, 1), inverted == 0 ? 0 : -4) << c.name;
    if (inverted == 0) {
      for (int i = 0; i < u; ++i)
        EXPECT_EQ(std::memcmp(&X[size_t(i)], &X_full[size_t(i)], sizeof(double)), 0)
            << c.name << ": coefficient " << i << " " << X[size_t(i)] << " vs " << X_full[size_t(i)];
    }
    // The standard error of residuals with a negative zero and an infinity among them.
    std::vector<double> V(L), VtW(n);
    V[0] = -0.0;
    V[3] = c.design_entry;
    double full = 0.0, se = -1.0;
    mat_mult(V.data(), W.data(), VtW.data(), 1, n, n);
    mat_mult(VtW.data(), V.data(), &full, 1, n, 1);
    ASSERT_EQ(errval(V.data(), W.data(), n, u, &se), 0) << c.name;
    const double want = full >= 0.0 ? std::sqrt(full / double(n - u)) : 0.0;
    EXPECT_TRUE(std::memcmp(&se, &want, sizeof se) == 0 || (std::isnan(se) && std::isnan(want)))
        << c.name << ": " << se << " vs " << want;
  }
}

// The fit, which keeps only the diagonal of its weight matrix, gives bit for bit what the
// weighted solve and the standard error give with the full matrix: for ordinary points, a
// zero weight, and a point at infinity (the design then holds non-finite entries).
TEST(Geomfit, FitEqualsTheSolveWithTheFullWeightMatrix) {
  struct Case {
    const char* name;
    double weight_of_point_2, row_of_point_3;
  };
  const double inf = INFINITY;
  for (const Case& c : {Case{"ordinary points", 1.75, 31.0}, Case{"a zero weight", 0.0, 31.0},
                        Case{"a point at infinity", 1.75, inf}}) {
    constexpr int model = 1, count = 5, n = 2 * count, u = 6;
    Fit fit = make_fit(model, count, 100);
    fit.weights[4] = c.weight_of_point_2;
    fit.points[6] = c.row_of_point_3;
    std::vector<double> A(n * u), W(n * n, 0.0), X(u), V(n);
    for (int i = 0; i < n; ++i) W[size_t(i * n + i)] = fit.weights[size_t(i)];
    fill_design(A.data(), fit.points.data(), fit.targets.data(), model, n, u);
    const int solved = wsolve(A.data(), X.data(), fit.targets.data(), W.data(), n, u, 1);
    double want_se = -1.0;
    if (solved == 0) {
      calc_resid(A.data(), X.data(), fit.targets.data(), V.data(), n, u, 1);
      ASSERT_EQ(errval(V.data(), W.data(), n, u, &want_se), 0) << c.name;
    }
    std::vector<double> coefficients(u), residuals(n);
    double se = -1.0;
    ASSERT_EQ(trans_it(fit.points.data(), fit.targets.data(), fit.weights.data(), count, model,
                       coefficients.data(), residuals.data(), &se),
              solved == 0 ? 0 : -2)
        << c.name;
    if (solved != 0) continue;
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); };
    for (int i = 0; i < u; ++i)
      EXPECT_TRUE(same(coefficients[size_t(i)], X[size_t(i)])) << c.name << ": coefficient " << i;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(same(residuals[size_t(i)], V[size_t(i)])) << c.name << ": residual " << i;
    EXPECT_TRUE(same(se, want_se)) << c.name << ": " << se << " vs " << want_se;
  }
}

}  // namespace
