// The B-spline surface evaluator: points and derivatives against an independent
// evaluator (python3-scipy, tensor products of BSpline, rational surfaces through
// homogeneous coordinates), tangents at a collapsed edge, row and column counts and
// their adaptive stroking, the control-net length estimate, and the record checks.
#include "view/bsurf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "view/tests/view_test_support.h"

using vtest::ClearWarnings;
using vtest::Numbers;
using vtest::PyList;
using vtest::Recorder;
using vtest::RunPython;
using vtest::Warned;
using vtest::Clamped;
using vtest::Periodic;
using vtest::Surface;

namespace {

constexpr double kBsurfPi = 3.14159265358979323846;

// Exact comparison without a tolerance: a NaN component makes two points differ, while 0 and -0
// count as equal.
bool BsurfSame(VECTOR a, VECTOR b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Poles row by row with the u index running fastest, so pole (r, c) sits at r * nU + c. Each
// column is also raised by 0.3 in y, so that x and y both change along u: in Grid(5, 4) pole (2,
// 3) has index 13 and lies at (4.5, 2.9).
std::vector<VECTOR> Grid(int nU, int nV, double (*z)(int, int)) {
  std::vector<VECTOR> p;
  for (int r = 0; r < nV; ++r)
    for (int c = 0; c < nU; ++c) p.push_back({c * 1.5, r * 1.0 + 0.3 * c, z(r, c)});
  return p;
}

struct ScipyCase {
  const char* name;
  Surface s;
};

// Tests below pick surfaces by position (0 bilinear, 1 bicubic, 3 quarter cylinder): append new
// cases at the end, or adjust those indices.
std::vector<ScipyCase> ScipyCases() {
  const double h = std::sqrt(0.5);
  std::vector<ScipyCase> cases;
  cases.push_back({"bilinear", Surface(2, 2, 2, 2, {{0, 0, 0}, {2, 0, 1}, {0, 3, 1}, {2, 3, -1}},
                                       {0, 0, 1, 1}, {0, 0, 1, 1})});
  // The v knots run over [2, 5], so a mix-up of the [0, 1] parameter with the knot value shows: v
  // = 0.31 has to be evaluated at 2 + 0.31 * 3 = 2.93. The inner u knot at 0.4 splits each row
  // into two polynomial pieces.
  cases.push_back(
      {"bicubic",
       Surface(4, 4, 5, 4, Grid(5, 4, [](int r, int c) { return std::sin(r + 2.0 * c); }),
               {0, 0, 0, 0, 0.4, 1, 1, 1, 1}, {2, 2, 2, 2, 5, 5, 5, 5})});
  // Closed in u: a ring of 6 poles, cubic, swept along a quadratic in v.
  std::vector<VECTOR> ring;
  // Radius and height grow with r, and the extra 0.2 a column keeps each ring out of a plane, so
  // that z also varies along u.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c)
      ring.push_back(
          {(2 + r) * std::cos(c * kBsurfPi / 3), (2 + r) * std::sin(c * kBsurfPi / 3), r * 1.5 + 0.2 * c});
  cases.push_back({"periodic", Surface(4, 3, 6, 3, ring, Periodic(4, 6), Clamped(3, 3))});
  // A quarter cylinder of radius 1 and height 2: exact circle through the weights.
  cases.push_back(
      {"rational quarter cylinder",
       Surface(3, 2, 3, 2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
               {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {1, h, 1, 1, h, 1})});
  // Cubic in u, quadratic in v. Seven v knots are one more than order 3 + 3 poles, which the
  // script below takes as periodic: its control rows in v are 0, 1, 2 and then 0 again. The
  // weights follow the order of the poles, four to a row.
  cases.push_back(
      {"rational bicubic",
       Surface(4, 3, 4, 3, Grid(4, 3, [](int r, int c) { return 0.5 * r * c; }), Clamped(4, 4),
               {0, 0, 0, 0.5, 1, 1, 1}, {1, 2, 0.5, 1, 1.5, 1, 3, 1, 0.7, 1, 1, 2})});
  // Degree 1 in u, 3 in v, with knots that are not clamped: the ranges end at knots
  // inside the vector.
  cases.push_back({"degree 1 x 3",
                   Surface(2, 4, 3, 5, Grid(3, 5, [](int r, int c) { return double(r * r - c); }),
                           {0, 1, 2.5, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8})});
  return cases;
}

// One script evaluates every case in a single Python run and prints nine numbers a line: point, u
// derivative, v derivative. The comparison loops walk that flat list in steps of 9, so they must
// keep the script's nesting of case, then u, then v. Six cases at 5 x 4 parameters give 1080
// numbers.
TEST(BsurfScipy, PointsAndDerivativesAgree) {
  const std::vector<ScipyCase> cases = ScipyCases();
  // The lists differ so that swapped u and v cannot pass unnoticed, and both include 0 and 1 to
  // reach the ends of the knot ranges.
  const std::vector<double> ts = {0, 0.13, 0.5, 0.77, 1}, ss = {0, 0.31, 0.6, 1};
  Recorder r(2);
  r.Orthographic(1.0);
  std::ostringstream script;
  // A parameter in [0, 1] is mapped linearly onto the valid knot range k[o-1] to k[len-o];
  // periodic knots take it as it is. For order 2 and the knots 0, 1, 2.5, 3, 4 the range is [1,
  // 3], so t = 0.5 becomes 2.
  script << "def knotval(t,k,o,per):\n"
         << "    return t if per else k[o-1]+t*(k[len(k)-o]-k[o-1])\n";
  for (const ScipyCase& k : cases) {
    const tagGBspSurface& s = k.s.record;
    std::vector<double> flat, w;
    for (const VECTOR& p : k.s.poles) flat.insert(flat.end(), {p.x, p.y, p.z});
    // Surfaces without weights get ones here, so the script needs a single homogeneous path: the
    // denominator is then 1 and its derivative 0.
    w = k.s.weights.empty() ? std::vector<double>(k.s.poles.size(), 1.0) : k.s.weights;
    // H holds (w x, w y, w z, w). The index lists iu and iv repeat leading poles where a periodic
    // direction has more coefficients than poles. Splines in u give curves of coefficients in v,
    // which are evaluated in turn. Point and derivatives follow from the quotient rule, p = A / w
    // and p' = (A' - w' p) / w. The derivatives are taken per unit of knot value, not per unit of
    // the [0, 1] parameter, and the evaluator is held to the same convention.
    script << "tu=np.array(" << PyList(k.s.knotsU) << ")\ntv=np.array(" << PyList(k.s.knotsV)
           << ")\n"
           << "ou=" << int(s.m_orderU) << "\nov=" << int(s.m_orderV) << "\n"
           << "nu=" << s.m_numPolesU << "\nnv=" << s.m_numPolesV << "\n"
           << "P=np.array(" << PyList(flat) << ").reshape(nv,nu,3)\n"
           << "W=np.array(" << PyList(w) << ").reshape(nv,nu)\n"
           << "H=np.concatenate([P*W[:,:,None],W[:,:,None]],axis=2)\n"
           << "pu=ou+nu<len(tu)\npv=ov+nv<len(tv)\n"
           << "iu=[j%nu for j in range(len(tu)-ou)]\niv=[j%nv for j in range(len(tv)-ov)]\n"
           << "C=np.transpose(H[iv][:,iu],(1,0,2))\n"
           << "Bu=BSpline(tu,C,ou-1,extrapolate=True)\nBd=Bu.derivative()\n"
           << "for a in " << PyList(ts) << ":\n"
           << "  for b in " << PyList(ss) << ":\n"
           << "    u=knotval(a,tu,ou,pu); v=knotval(b,tv,ov,pv)\n"
           << "    R=Bu(u); Bv=BSpline(tv,R,ov-1,extrapolate=True)\n"
           << "    A=Bv(v); Av=Bv.derivative()(v); Au=BSpline(tv,Bd(u),ov-1,extrapolate=True)(v)\n"
           << "    p=A[:3]/A[3]; du=(Au[:3]-Au[3]*p)/A[3]; dv=(Av[:3]-Av[3]*p)/A[3]\n"
           << "    print(*[repr(float(x)) for x in list(p)+list(du)+list(dv)])\n";
  }
  const std::string out = RunPython(script.str());
  // Output that begins with SKIP skips the test instead of failing it.
  if (out.rfind("SKIP", 0) == 0) GTEST_SKIP() << out;
  const std::vector<double> ref = Numbers(out);
  // Guards the reads of ref below, which index without a check, and prints the script's output
  // when the count is off, for instance after a Python error.
  ASSERT_EQ(ref.size(), cases.size() * ts.size() * ss.size() * 9) << out;
  size_t at = 0;
  for (const ScipyCase& k : cases) {
    ASSERT_EQ(ViewBspSurfaceFault(&k.s.record), nullptr) << k.name;
    VBSURF e;
    ASSERT_TRUE(e.Setup(r.ctx, &k.s.record));
    for (double a : ts)
      for (double b : ss) {
        VECTOR p, du, dv;
        // The weighted and unweighted evaluators are separate functions at this level, and the
        // caller has to choose by e.weights.
        if (e.weights)
          e.UVWToPntTan(a, b, &p, &du, &dv);
        else
          e.UVToPntTan(a, b, &p, &du, &dv);
        const double got[9] = {p.x, p.y, p.z, du.x, du.y, du.z, dv.x, dv.y, dv.z};
        for (int q = 0; q < 9; ++q)
          EXPECT_NEAR(got[q], ref[at + q], 1e-12)
              << k.name << " at " << a << ", " << b << " value " << q;
        // The point alone comes out the same.
        VECTOR only;
        if (e.weights)
          e.UVWToPnt(a, b, &only);
        else
          e.UVToPnt(a, b, &only);
        // Compared exactly, not within a tolerance: asking for derivatives must not change the
        // point by even a rounding error.
        EXPECT_EQ(only.x, p.x);
        EXPECT_EQ(only.z, p.z);
        at += 9;
      }
  }
}

TEST(BsurfEvaluator, QuarterCylinderLiesOnItsCircle) {
  std::vector<ScipyCase> cases = ScipyCases();
  // This reference points into cases, which therefore has to outlive it.
  const Surface& s = cases[3].s;
  Recorder r(2);
  r.Orthographic(1.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  for (int i = 0; i <= 10; ++i) {
    VECTOR p, tu, tv;
    // UVToPointTan needs no choice by weights and returns unit tangents, unlike the raw
    // derivatives of UVToPntTan. Between two vectors the operator / is the dot product, so tu / tu
    // is a squared length.
    e.UVToPointTan(i / 10.0, 0.5, &p, &tu, &tv);
    // This fails if the weights are ignored: at u = 0.5 the unweighted curve passes through (0.75,
    // 0.75), whose squared radius is 1.125, while the weighted one gives (0.7071, 0.7071).
    EXPECT_NEAR(p.x * p.x + p.y * p.y, 1.0, 1e-14);
    EXPECT_NEAR(p.z, 1.0, 1e-14);
    // Unit tangents: around the circle and up the axis.
    EXPECT_NEAR(tu / tu, 1.0, 1e-14);
    EXPECT_NEAR(tu.x * p.x + tu.y * p.y, 0.0, 1e-14);
    EXPECT_NEAR(tv.z, 1.0, 1e-14);
  }
}

// A cone: the first row of poles collapses to the apex.
Surface Cone() {
  std::vector<VECTOR> p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // Columns lie 30 degrees apart and cover a quarter turn. Row 0 has radius 0, so its four
      // poles coincide at (0, 0, 3); row 2 has radius 2 at height 1.
      const double radius = r * 1.0, a = c * kBsurfPi / 6;
      p.push_back({radius * std::cos(a), radius * std::sin(a), 3.0 - r});
    }
  return Surface(4, 3, 4, 3, p, Clamped(4, 4), Clamped(3, 3));
}

// At v = 0 the u derivative vanishes and has no direction to normalise. The evaluator then uses
// the iso-curve at v = 0.0001; the exact comparisons fix both that offset and the way the
// derivative is normalised, so changing either breaks this test.
TEST(BsurfEvaluator, ApexTakesTheTangentOfTheNeighbouringIsoCurve) {
  Surface s = Cone();
  Recorder r(2);
  r.Orthographic(1.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  for (double u : {0.0, 0.3, 0.8}) {
    VECTOR p, tu, tv, q, du;
    e.UVToPointTan(u, 0, &p, &tu, &tv);
    EXPECT_NEAR(p.z, 3.0, 1e-14);
    e.UVToPntTan(u, 0.0001, &q, &du, nullptr);
    const VECTOR expect = du / std::sqrt(du / du);
    EXPECT_EQ(tu.x, expect.x) << u;
    EXPECT_EQ(tu.y, expect.y) << u;
    EXPECT_EQ(tu.z, expect.z) << u;
    EXPECT_NEAR(tv / tv, 1.0, 1e-14);
  }
}

TEST(BsurfEvaluator, CoincidentPolesGiveNoNaN) {
  Surface s(3, 3, 3, 3, std::vector<VECTOR>(9, VECTOR{1, 2, 3}), Clamped(3, 3), Clamped(3, 3));
  Recorder r(2);
  r.Orthographic(10.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  VECTOR p, tu, tv;
  e.UVToPointTan(0.4, 0.6, &p, &tu, &tv);
  EXPECT_NEAR(p.x, 1, 1e-15);
  // The derivatives are zero or rounding noise: the tangents are zero or unit, never NaN.
  for (VECTOR t : {tu, tv}) {
    EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
    EXPECT_TRUE(IsZero(t) || std::fabs(t / t - 1) < 1e-12);
  }
  // A row shrunk to a point counts and strokes as one point, so code that uses these counts cannot
  // assume two.
  EXPECT_EQ(e.TolRow(1), 1);
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  EXPECT_EQ(e.TolStrokeRow(0.5, pts), 1);
}

TEST(BsurfEvaluator, ParametersOutsideTheSquareEvaluateAtItsEdge) {
  std::vector<ScipyCase> cases = ScipyCases();
  Recorder r(2);
  r.Orthographic(1.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &cases[1].s.record));
  VECTOR a, b;
  // Each parameter is clamped on its own: (-0.5, 1.5) gives the corner (0, 1).
  e.UVToPnt(-0.5, 1.5, &a);
  e.UVToPnt(0, 1, &b);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  // NaN fails every comparison, so a clamp has to treat it explicitly or by the sense of its
  // tests; here it ends up at 0.
  e.UVToPnt(std::nan(""), 0, &a);
  e.UVToPnt(0, 0, &b);
  EXPECT_EQ(a.z, b.z);
}

// The patch itself is twisted, yet each of its rows is a straight segment, so two points suffice
// at v = 0 and at v = 0.5 alike.
TEST(BsurfCounts, BilinearRowsAreTheirTwoCorners) {
  std::vector<ScipyCase> cases = ScipyCases();
  Recorder r(2);
  r.Orthographic(50.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &cases[0].s.record));
  EXPECT_EQ(e.TolRow(0), 2);
  EXPECT_EQ(e.TolRow(0.5), 2);
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  ASSERT_EQ(e.TolStrokeRow(0.0, pts), 2);
  EXPECT_EQ(pts[0].x, 0);
  EXPECT_EQ(pts[1].x, 2);
  EXPECT_EQ(pts[1].z, 1);
}

TEST(BsurfCounts, PeriodicLinearRowEndsAtItsStart) {
  // Order 2, closed in u over 5 poles: 6 points, the last at parameter 1 back at pole 0.
  std::vector<VECTOR> p;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c)
      p.push_back({std::cos(c * 2 * kBsurfPi / 5), std::sin(c * 2 * kBsurfPi / 5), double(r)});
  Surface s(2, 2, 5, 2, p, Periodic(2, 5), {0, 0, 1, 1});
  ASSERT_EQ(ViewBspSurfaceFault(&s.record), nullptr);
  Recorder r(2);
  r.Orthographic(50.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  EXPECT_EQ(e.TolRow(1), 6);
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  ASSERT_EQ(e.TolStrokeRow(1.0, pts), 6);
  for (int k = 0; k < 6; ++k) {
    // The row at v = 1 uses the second row of poles, which starts at index 5; k = 5 wraps round to
    // p[5], the point the row began with.
    EXPECT_NEAR(pts[k].x, p[5 + k % 5].x, 1e-14) << k;
    EXPECT_NEAR(pts[k].y, p[5 + k % 5].y, 1e-14) << k;
  }
}

// A cubic row shaped like an S: its middle lies exactly on the chord of its ends.
Surface SRow(double height) {
  // At u = 0.5 the two inner poles have equal weight 3/8 and cancel: y = 0 at x = 1.5. At u = 0.25
  // y is (27 - 9) / 64 = 0.28 of the height.
  std::vector<VECTOR> p;
  for (int r = 0; r < 2; ++r) {
    p.push_back({0, 0, double(r)});
    p.push_back({1, height, double(r)});
    p.push_back({2, -height, double(r)});
    p.push_back({3, 0, double(r)});
  }
  return Surface(4, 2, 4, 2, p, Clamped(4, 4), {0, 0, 1, 1});
}

// A division that tested the midpoint alone would stop at once and return the two ends. At 40
// pixels a unit the quarter points lie about 11 pixels off the chord, far beyond half a pixel.
TEST(BsurfStroke, MiddleOnTheChordStillLooksAtTheQuarters) {
  Surface s = SRow(1.0);
  Recorder r(2);
  r.Orthographic(40.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  VECTOR mid;
  e.UVToPnt(0.5, 0, &mid);
  ASSERT_NEAR(mid.y, 0, 1e-15);
  ASSERT_GE(e.TolRow(0.0), 5);  // minDepth 1 or more
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  const int n = e.TolStrokeRow(0.0, pts);
  EXPECT_GT(n, 2);
  // Sorted by parameter, every kept point on the surface at its parameter.
  for (int k = 1; k < n; ++k) EXPECT_LT(e.params[k - 1], e.params[k]);
  // e.params holds the parameters of the latest stroke, so it is read before another one is made.
  // Exact equality requires each kept point to be evaluated on the surface, not interpolated.
  for (int k = 0; k < n; ++k) {
    VECTOR q;
    e.UVToPnt(e.params[k], 0, &q);
    EXPECT_EQ(q.x, pts[k].x);
    EXPECT_EQ(q.y, pts[k].y);
  }
  EXPECT_EQ(e.params[0], 0);
  EXPECT_EQ(e.params[n - 1], 1);
}

TEST(BsurfStroke, PointsKeepToHalfAPixelInPerspective) {
  Surface s = SRow(1.0);
  Recorder r(2);
  r.Perspective();
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  const int n = e.TolStrokeRow(0.0, pts);
  ASSERT_GT(n, 2);
  // The surface between neighbouring points stays within half a pixel of their chord.
  const VECTOR eye{0, 0, 10};
  for (int k = 1; k < n; ++k) {
    VECTOR m;
    e.UVToPnt((e.params[k - 1] + e.params[k]) / 2, 0, &m);
    const VECTOR a = pts[k - 1], b = pts[k], d = m - a, c = b - a;
    // Squared distance of m from the line through a and b: the squared length of d less that of
    // its projection on c. With d = (1, 1, 0) and c = (2, 0, 0) it is 2 - 2 * 2 / 4 = 1.
    const double off2 = d / d - (d / c) * (d / c) / (c / c);
    // A unit covers 500 / depth pixels. This row lies at z = 0, depth 10, so it is 50 pixels a
    // unit and half a pixel is 0.01 units.
    const double depth = eye.z - m.z;
    EXPECT_LE(std::sqrt(off2) * 500 / depth, 0.5 + 1e-9) << k;
  }
}

// With both ends at one point the chord has no direction, so distance has to be measured from that
// point instead. The curve's middle lies 2.25 units away, 45 pixels at this scale; taking the
// zero-length chord for a flat row would lose the loop.
TEST(BsurfStroke, ClosedRowIsDividedAlthoughItsEndsMeet) {
  // A clamped cubic row whose first and last poles coincide: a loop from one point.
  std::vector<VECTOR> p;
  for (int r = 0; r < 2; ++r) {
    p.push_back({0, 0, double(r)});
    p.push_back({3, 3, double(r)});
    p.push_back({-3, 3, double(r)});
    p.push_back({0, 0, double(r)});
  }
  Surface s(4, 2, 4, 2, p, Clamped(4, 4), {0, 0, 1, 1});
  Recorder r(2);
  r.Orthographic(20.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  const int n = e.TolStrokeRow(0.5, pts);
  ASSERT_TRUE(BsurfSame(pts[0], pts[n - 1]));
  EXPECT_GT(n, 8);
  // The far side of the loop, measured from its start, is kept.
  EXPECT_NE(std::find(e.params, e.params + n, 0.5), e.params + n);
}

// Rows far longer than 300 points at the view: stores of 300 are filled, never passed.
TEST(BsurfStroke, RowsStopAtThreeHundredPoints) {
  struct Case {
    const char* name;
    int order, poles;
  };
  for (Case k : {Case{"cubic", 4, 60}, Case{"linear", 2, 500}}) {
    std::vector<VECTOR> p;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < k.poles; ++c) p.push_back({double(c), (c % 2) * 3.0, double(r)});
    Surface s(k.order, 2, k.poles, 2, p, Clamped(k.order, k.poles), {0, 0, 1, 1});
    Recorder r(2);
    r.Orthographic(1000.0);
    VBSURF e;
    ASSERT_TRUE(e.Setup(r.ctx, &s.record));
    // The control polygon of a linear row asks for all its poles; a curved row's count
    // comes from the chord rule, whose cap lies below the store's.
    if (k.order < 3) {
      EXPECT_EQ(e.TolRow(1), VIEW_MAX_ROW_POINTS) << k.name;
    }
    EXPECT_LE(e.TolRow(1), VIEW_MAX_ROW_POINTS) << k.name;
    // Eight extra entries act as a guard zone. No point of these rows has a negative x, so a
    // changed -7 past the limit means that the stroke wrote beyond its 300 points.
    VECTOR pts[VIEW_MAX_ROW_POINTS + 8];
    for (VECTOR& q : pts) q = {-7, -7, -7};
    EXPECT_EQ(e.TolStrokeRow(0.5, pts), VIEW_MAX_ROW_POINTS) << k.name;
    for (int q = VIEW_MAX_ROW_POINTS; q < VIEW_MAX_ROW_POINTS + 8; ++q)
      EXPECT_EQ(pts[q].x, -7) << k.name;
  }
}

TEST(BsurfStroke, ColumnsStrokeAlongV) {
  std::vector<ScipyCase> cases = ScipyCases();
  Recorder r(2);
  r.Orthographic(30.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &cases[1].s.record));
  VECTOR pts[VIEW_MAX_ROW_POINTS];
  const int n = e.TolStrokeColumn(0.25, pts);
  ASSERT_GT(n, 2);
  // For a column e.params holds v values, still in [0, 1] although this surface's v knots run over
  // [2, 5].
  for (int k = 0; k < n; ++k) {
    VECTOR q;
    e.UVToPnt(0.25, e.params[k], &q);
    EXPECT_EQ(q.y, pts[k].y);
  }
  VECTOR uniform[5];
  // Five uniform points lie at v = k / 4, which puts uniform[3] at 0.75.
  e.StrokeColumn(0.25, 5, uniform);
  VECTOR q;
  e.UVToPnt(0.25, 0.75, &q);
  EXPECT_EQ(uniform[3].z, q.z);
}

TEST(BsurfLengths, MeshLengthFromTheControlNet) {
  // 2 columns, 4 rows: rows run along u with lengths 1, 2, 3, 4.
  std::vector<VECTOR> p;
  for (int r = 0; r < 4; ++r) {
    p.push_back({0, double(r), 0});
    p.push_back({r + 1.0, double(r), 0});
  }
  Surface s(2, 2, 2, 4, p, {0, 0, 1, 1}, Clamped(2, 4));
  Recorder r(2);
  r.Orthographic(1.0);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  EXPECT_EQ(e.longestRow, 3);
  VECTOR2D one{0.3, 0.3};
  EXPECT_EQ(e.MeshLength(1, &one), 0);
  VECTOR2D alongU[2] = {{0.2, 0.5}, {0.7, 0.5}};
  // The longest row, 4 units at v = 1, sets the scale although the segment runs at v = 0.5: a step
  // of 0.5 in u gives 2.
  EXPECT_DOUBLE_EQ(e.MeshLength(2, alongU), 4 * 0.5);
  // Along v the column lengths near the segment are used: both columns span 3 in v,
  // the second also 3 across, so its polygon is longer.
  VECTOR2D alongV[2] = {{0.9, 0.0}, {0.9, 0.5}};
  // Column 1 runs from (1, 0) to (4, 3), so its length is 3 * sqrt(2), about 4.24, and half of it
  // about 2.12.
  EXPECT_DOUBLE_EQ(e.MeshLength(2, alongV), e.columnLength[1] * 0.5);
  // Parameters off the square read no length past the ends.
  VECTOR2D off[3] = {{std::nan(""), 0.5}, {7.0, -3.0}, {-1e300, 1e300}};
  // A NaN parameter comes through as a NaN length, which callers have to expect; off + 1 leaves
  // that point out and tests the far values alone.
  EXPECT_TRUE(std::isnan(e.MeshLength(3, off)));
  EXPECT_GT(e.MeshLength(2, off + 1), 0);
}

TEST(BsurfSetup, GeometryTransformMovesACopyOfThePoles) {
  for (int n : {4, 20}) {  // 16 poles on the stack, 400 on the heap
    std::vector<VECTOR> p = Grid(n, n, [](int r, int c) { return double(r + c); });
    Surface s(3, 3, n, n, p, Clamped(3, n), Clamped(3, n));
    Recorder r(2);
    r.Orthographic(1.0);
    VECTOR o{0, 0, 0}, d{5, 0, 0};
    MATRIX I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ViewSetGeometryTransform(r.ctx, &o, &I, 2.0, &d);
    VBSURF e;
    ASSERT_TRUE(e.Setup(r.ctx, &s.record));
    VECTOR q;
    e.UVToPnt(1, 1, &q);
    // Scale first, then displacement. The clamped surface ends exactly at its last pole, so no
    // basis functions enter: for n = 4 that pole has x = 4.5 and lands at 2 * 4.5 + 5 = 14.
    EXPECT_NEAR(q.x, 2 * p.back().x + 5, 1e-12) << n;
    EXPECT_NEAR(q.z, 2 * p.back().z, 1e-12) << n;
    // The caller's poles must keep their values, otherwise drawing the same record twice would
    // transform it twice.
    EXPECT_EQ(s.poles.back().x, p.back().x);
  }
}

// ---- Record checks through the entry point ----

TEST(BsurfEntry, FaultyRecordsWarnAndDrawNothing) {
  struct Case {
    const char* name;
    void (*spoil)(Surface&);
    const char* warning;
  };
  // Among the counts, v needs at least order 4 + 4 poles = 8 knots, so 7 is refused, and so are 2
  // * 4 + 6 + 1 = 15 in u. An order of 17 is reported under the knot count, not under a name of
  // its own.
  const Case cases[] = {
      {"decreasing knots",
       [](Surface& s) {
         // Indices 4 and 5 are the two inner knots of the ten; the clamped ends stay in order, so
         // a check of the range alone would miss this.
         s.knotsU[4] = 0.9;
         s.knotsU[5] = 0.2;
       },
       "viewGBspSurface, invalid m_knotsU"},
      {"zero range",
       [](Surface& s) {
         // Equal knots are not decreasing, but a range of zero length leaves nothing to map [0, 1]
         // onto.
         for (double& k : s.knotsV) k = 0.5;
       },
       "viewGBspSurface, invalid m_knotsV"},
      {"NaN knot", [](Surface& s) { s.knotsU[2] = std::nan(""); },
       "viewGBspSurface, invalid m_knotsU"},
      {"knot range overflows",
       [](Surface& s) {
         // Each knot is finite and in order, yet the difference 2e308 exceeds the largest double
         // and becomes infinite.
         for (int k = 0; k < 4; ++k) s.knotsU[k] = -1e308;
         for (int k = 4; k < 10; ++k) s.knotsU[k] = 1e308;
       },
       "viewGBspSurface, invalid m_knotsU"},
      {"order 17", [](Surface& s) { s.record.m_orderU = 17; },
       "viewGBspSurface, invalid m_numKnotsU"},
      {"too few knots", [](Surface& s) { s.record.m_numKnotsV = 7; },
       "viewGBspSurface, invalid m_numKnotsV"},
      {"too many knots", [](Surface& s) { s.record.m_numKnotsU = 2 * 4 + 6 + 1; },
       "viewGBspSurface, invalid m_numKnotsU"},
      {"periodic short of 1",
       [](Surface& s) {
         // Periodic knots take the parameter unscaled, so their range has to reach 1; halved, it
         // stops at 0.5. Assigning a new vector can change its storage and size, hence the Bind
         // that follows; the cases that overwrite single values do without it.
         s.knotsV = Periodic(4, 4);
         for (double& k : s.knotsV) k *= 0.5;
         s.Bind(4, 4, 6, 4);
       },
       "viewGBspSurface, invalid m_knotsV"},
      {"zero weight",
       [](Surface& s) {
         s.weights.assign(24, 1.0);
         s.weights[7] = 0;
         s.Bind(4, 4, 6, 4);
       },
       "viewGBspSurface, invalid m_weights"},
  };
  for (const Case& k : cases) {
    // Built anew for each case, since spoil alters the surface in place.
    Surface s(4, 4, 6, 4, Grid(6, 4, [](int r, int c) { return double(r * c); }), Clamped(4, 6),
              Clamped(4, 4));
    k.spoil(s);
    Recorder r(3);
    r.Orthographic(10.0);
    // Cleared before drawing so that a message left by an earlier case cannot satisfy the check.
    ClearWarnings();
    ViewGBspSurface(r.ctx, &s.record);
    EXPECT_TRUE(Warned(k.warning)) << k.name;
    EXPECT_TRUE(r.strips.empty()) << k.name;
  }
}

// The same record goes through three contexts in turn: null, without a view, then with one. The
// last draw gives no warning, which shows that the first two came from the context and not from
// the surface.
TEST(BsurfEntry, ContextChecksAndValidSurfaces) {
  Surface s(4, 4, 6, 4, Grid(6, 4, [](int r, int c) { return double(r * c); }), Clamped(4, 6),
            Clamped(4, 4));
  ClearWarnings();
  ViewGBspSurface(nullptr, &s.record);
  EXPECT_TRUE(Warned("viewGBspSurface, VIEWCONTEXT invalid"));
  Recorder r(3);
  ClearWarnings();
  ViewGBspSurface(r.ctx, &s.record);
  EXPECT_TRUE(Warned("viewGBspSurface, view not defined"));
  r.Orthographic(10.0);
  ClearWarnings();
  ViewGBspSurface(r.ctx, &s.record);
  EXPECT_TRUE(vtest::warnings().empty());
}

}  // namespace
