// B-spline curves and typed curves: basis values and stroked points against an
// independent evaluator (python3-scipy), knot and order checks, counts of compound
// curves and the chaining of parameter-plane pieces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "view/tests/view_test_support.h"

using vtest::ClearWarnings;
using vtest::Numbers;
using vtest::PyList;
using vtest::RunPython;
using vtest::FlatSurface;
using vtest::Recorder;
using vtest::Warned;

namespace {

constexpr double kBsplinePi = 3.14159265358979323846;

// The number of basis functions is not stored: it follows as knots.size() - order, so 12 knots at
// order 4 give 8. The u values must lie within the curve's own range, from knots[order - 1] to
// knots[size - order].
struct BlendCase {
  int order;
  std::vector<double> knots;
  std::vector<double> u;
};

TEST(BsplineScipy, BasisAndDerivativesAgree) {
  // The sets differ in how the knots repeat: a clamped cubic with a double knot at 0.5, a polygon
  // order, a high order with uneven spans and a negative start, and uniform knots that are not
  // clamped. Several u values fall exactly on a knot, where the choice of span matters most.
  const BlendCase cases[] = {
      {4, {0, 0, 0, 0, 0.3, 0.5, 0.5, 0.9, 1, 1, 1, 1}, {0, 0.1, 0.3, 0.45, 0.5, 0.77, 0.95, 1}},
      {2, {0, 0, 1, 2, 3, 3}, {0, 0.5, 1, 2.5, 3}},
      {6, {-1, -1, -1, -1, -1, -1, 0, 0.25, 2, 2, 2, 2, 2, 2}, {-1, -0.5, 0.1, 0.25, 1.7, 2}},
      {3, {-0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1, 1.2, 1.4}, {0, 0.13, 0.5, 0.99}},
  };
  std::ostringstream script;
  for (const BlendCase& k : cases) {
    // scipy takes the degree, so order - 1 is passed as k. A coefficient vector that is 1 at j and
    // 0 elsewhere turns the spline into basis function j alone. The output is a value and a
    // derivative per function, with j running fastest, and the comparison below indexes it in that
    // order.
    script << "t=np.array(" << PyList(k.knots) << ")\nk=" << k.order - 1 << "\n"
           << "n=len(t)-k-1\n"
           << "for u in " << PyList(k.u) << ":\n"
           << "    for j in range(n):\n"
           << "        c=np.zeros(n); c[j]=1\n"
           << "        b=BSpline(t,c,k,extrapolate=True)\n"
           << "        print(repr(float(b(u))), repr(float(b.derivative()(u))) if k>0 else 0.0)\n";
  }
  const std::string out = RunPython(script.str());
  if (out.rfind("SKIP", 0) == 0) GTEST_SKIP() << out;
  const std::vector<double> all = Numbers(out);
  size_t at = 0;
  for (const BlendCase& k : cases) {
    const int n = static_cast<int>(k.knots.size()) - k.order;
    // A case uses two numbers for each pair of parameter and function: the first has 8 parameters
    // and 8 functions, hence 128. The bound is asserted before the pointer is taken, so short
    // output from the script fails here and is not read past its end.
    ASSERT_LE(at + k.u.size() * n * 2, all.size()) << out;
    const double* ref = &all[at];
    at += k.u.size() * n * 2;
    for (size_t s = 0; s < k.u.size(); ++s) {
      double N[VIEW_MAX_ORDER], D[VIEW_MAX_ORDER];
      // ViewBlend returns the index of the last pole that acts at u and fills the arrays backwards
      // from it: N[0] belongs to pole i and N[order - 1] to pole i - order + 1.
      const int i = ViewBlend(k.u[s], static_cast<int>(k.knots.size()), k.knots.data(),
                              static_cast<short>(k.order), 1, N, D);
      // A refused call returns 0, which is below order - 1 for the orders used here, so this also
      // stops the test before N and D are read unset.
      ASSERT_GE(i, k.order - 1) << "u " << k.u[s];
      for (int j = 0; j < n; ++j) {
        // Undo the reversed storage. With i = 4 and order 4, pole 4 reads N[0], pole 1 reads N[3],
        // and pole 0 gives kk = 4, outside the support, where the basis must be zero.
        const int kk = i - j;
        const double value = (kk >= 0 && kk < k.order) ? N[kk] : 0.0;
        const double deriv = (kk >= 0 && kk < k.order) ? D[kk] : 0.0;
        const double* r = &ref[(s * n + j) * 2];
        EXPECT_NEAR(value, r[0], 1e-12) << "order " << k.order << " u " << k.u[s] << " pole " << j;
        EXPECT_NEAR(deriv, r[1], 1e-12) << "order " << k.order << " u " << k.u[s] << " pole " << j;
      }
    }
  }
  // Leftover numbers would mean that the script and this loop disagree about the number of
  // functions or parameters.
  EXPECT_EQ(at, all.size());
}

// Empty weights stand for a plain curve and become a null m_weights. Whether the curve is closed
// is not a field: it follows from having more knots than order + poles.
struct CurveCase {
  const char* name;
  int order;
  std::vector<VECTOR> poles;
  std::vector<double> weights;
  std::vector<double> knots;
};

TEST(BsplineScipy, StrokedCurvesAgree) {
  const CurveCase cases[] = {
      {"open cubic", 4, {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 2}, {6, 1, 0}}, {},
       {0, 0, 0, 0, 0.4, 1, 1, 1, 1}},
      {"rational quadratic", 3, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}},
       {1, std::sqrt(0.5), 1, std::sqrt(0.5), 1}, {0, 0, 0, 0.5, 0.5, 1, 1, 1}},
      {"closed cubic", 4, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 1}, {0, -1, 0}, {0.5, -0.5, -1}}, {},
       {-0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1, 1.2, 1.4, 1.6}},
      {"unclamped quintic", 6,
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 2, 0}, {4, 0, 0}, {5, 1, 1}, {6, 0, 0}}, {},
       {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2}},
  };
  Recorder r(0);
  r.Orthographic(1.0);
  const int count = 25;
  std::ostringstream script;
  std::vector<std::vector<VECTOR>> points, tangents;
  for (const CurveCase& k : cases) {
    tagGBspCurve curve{};
    // The record takes pointers to writable arrays while the cases are const, hence the copies.
    // They live for one pass of the loop, so the curve has to be stroked before the pass ends.
    std::vector<VECTOR> poles = k.poles;
    std::vector<double> knots = k.knots, weights = k.weights;
    curve.m_poles = poles.data();
    curve.m_weights = weights.empty() ? nullptr : weights.data();
    curve.m_knots = knots.data();
    curve.m_numPoles = static_cast<int>(poles.size());
    curve.m_numKnots = static_cast<int>(knots.size());
    curve.m_order = static_cast<unsigned char>(k.order);
    std::vector<VECTOR> pts(count), tan(count);
    ViewStrokeGBspCurve(r.ctx, &curve, count, pts.data(), tan.data());
    points.push_back(pts);
    tangents.push_back(tan);

    // The same parameters, accumulated the same way, through scipy.
    const bool closed = k.order + poles.size() < knots.size();
    std::vector<double> flat;
    for (const VECTOR& p : poles) flat.insert(flat.end(), {p.x, p.y, p.z});
    // The reference works in homogeneous form: A carries the weighted poles, W the weights, and
    // the point is A/W. The tangent is the quotient rule, A'/W - (W'/W) * point, scaled to unit
    // length. Indices wrap modulo the pole count, so the closed cubic with 12 knots has 8
    // functions over poles 0 to 4, 0, 1, 2. An open curve maps s from 0..1 onto its knot range,
    // which is 0.5 to 0.7 for the quintic; a closed one uses s directly.
    script << "t=np.array(" << PyList(knots) << ")\nk=" << k.order - 1 << "\no=" << k.order
           << "\nP=np.array(" << PyList(flat) << ").reshape(-1,3)\n"
           << "w=np.array(" << PyList(weights.empty() ? std::vector<double>(poles.size(), 1.0) : weights) << ")\n"
           << "n=len(t)-o\nidx=[j % len(P) for j in range(n)]\n"
           << "A=BSpline(t,(P*w[:,None])[idx],k,extrapolate=True)\n"
           << "W=BSpline(t,w[idx],k,extrapolate=True)\n"
           << "s=0.0\nstep=1.0/" << count - 1 << "\n"
           << "for p in range(" << count << "):\n"
           << "    u=s if " << (closed ? "True" : "False") << " else t[o-1]+s*(t[len(t)-o]-t[o-1])\n"
           << "    a=A(u); ad=A.derivative()(u); ww=W(u); wd=W.derivative()(u)\n"
           << "    pt=a/ww; tg=ad/ww-(wd/ww)*pt; tg=tg/np.linalg.norm(tg)\n"
           << "    print(*[repr(float(x)) for x in list(pt)+list(tg)])\n"
           << "    s+=step\n    s=1.0 if s>1 else s\n";
  }
  const std::string out = RunPython(script.str());
  if (out.rfind("SKIP", 0) == 0) GTEST_SKIP() << out;
  const std::vector<double> ref = Numbers(out);
  // Six numbers per point, three for position and three for tangent: 4 curves of 25 points make
  // 600. The comparison below relies on this exact size for its offsets.
  ASSERT_EQ(ref.size(), std::size(cases) * count * 6) << out;
  for (size_t c = 0; c < std::size(cases); ++c) {
    const char* name = cases[c].name;
    for (int p = 0; p < count; ++p) {
      const double* e = &ref[(c * count + p) * 6];
      const VECTOR pt = points[c][p], tg = tangents[c][p];
      EXPECT_NEAR(pt.x, e[0], 1e-12) << name << " point " << p;
      EXPECT_NEAR(pt.y, e[1], 1e-12) << name << " point " << p;
      EXPECT_NEAR(pt.z, e[2], 1e-12) << name << " point " << p;
      EXPECT_NEAR(tg.x, e[3], 1e-12) << name << " tangent " << p;
      EXPECT_NEAR(tg.y, e[4], 1e-12) << name << " tangent " << p;
      EXPECT_NEAR(tg.z, e[5], 1e-12) << name << " tangent " << p;
    }
  }
}

// ---- Knot and order checks ----

struct Cubic {
  VECTOR poles[4] = {{0, 0, 0}, {10, 20, 0}, {30, 20, 0}, {40, 0, 0}};
  // Eight knots are set and the other entries are zero. The spare room lets a test claim more than
  // eight knots, or write them, without leaving the array.
  double knots[40] = {0, 0, 0, 0, 1, 1, 1, 1};
  tagGBspCurve curve{};
  // The curve keeps pointers into this object's own arrays. A copied Cubic would still refer to
  // the arrays of its source, so build it in place and keep it alive while the curve is in use.
  Cubic(int numKnots, int order = 4) {
    curve.m_poles = poles;
    curve.m_knots = knots;
    curve.m_numPoles = 4;
    curve.m_numKnots = numKnots;
    curve.m_order = static_cast<unsigned char>(order);
  }
};

// With 4 poles of order 4, an open curve needs exactly 8 knots; 7 is too few. Twelve are accepted
// as a closed curve, and 13 are too many even for that.
TEST(BsplineCurve, KnotCountsDecideValidityAndClosure) {
  struct Case {
    int numKnots;
    bool drawn;
  };
  for (Case k : {Case{8, true}, Case{7, false}, Case{13, false}, Case{12, true}}) {
    Recorder r(0);
    r.Orthographic(1.0);
    Cubic c(k.numKnots);
    // The zero tail of the array would make the knots fall after 1, so the closed case gets
    // uniform ones: knots[3] is 0 and knots[7] is 1, four spans in between. The 13-knot case keeps
    // the zero tail and must still report the count, not the knot values.
    if (k.numKnots == 12)
      for (int i = 0; i < 12; ++i) c.knots[i] = (i - 3) / 4.0;
    ClearWarnings();
    ViewGBspCurve(r.ctx, &c.curve);
    EXPECT_EQ(Warned("viewGBspCurve, invalid m_numKnots"), !k.drawn) << k.numKnots;
    EXPECT_EQ(r.strips.size(), k.drawn ? 1u : 0u) << k.numKnots;
  }
}

TEST(BsplineCurve, KnotsThatDoNotIncreaseDrawNothing) {
  struct Case {
    const char* name;
    double knots[8];
    bool drawn;
  };
  const double inf = INFINITY;
  // The curve runs from knots[3] to knots[4], which explains the less obvious rows. "zero-length
  // range" never decreases, yet both are 0.5. In "range overflows" the difference is 2e308, beyond
  // a double. "knot steps overflow" has a good range of 0 to 1, but the basis also divides by
  // knots[5] - knots[2], again 2e308. "far outer knots" is drawn: the differences that the cubic
  // basis needs reach 1e308 at most, although the full spread from first to last knot would
  // overflow.
  const Case cases[] = {
      {"clamped", {0, 0, 0, 0, 1, 1, 1, 1}, true},
      {"decreasing inner knot", {0, 0, 0, 0.6, 0.4, 1, 1, 1}, false},
      {"decreasing end", {0, 0, 0, 0, 1, 1, 1, 0.5}, false},
      {"zero-length range", {0, 0, 0, 0.5, 0.5, 1, 1, 1}, false},
      {"all equal", {1, 1, 1, 1, 1, 1, 1, 1}, false},
      {"reversed", {1, 1, 1, 1, 0, 0, 0, 0}, false},
      {"not finite", {0, 0, 0, 0, 1, 1, 1, inf}, false},
      {"range overflows", {-1e308, -1e308, -1e308, -1e308, 1e308, 1e308, 1e308, 1e308}, false},
      {"knot steps overflow", {-1e308, -1e308, -1e308, 0, 1, 1e308, 1e308, 1e308}, false},
      {"far outer knots", {-1e308, -1e308, 0, 0, 1, 1, 1e308, 1e308}, true},
  };
  for (const Case& k : cases) {
    // The element itself warns; as a piece of a compound curve it counts nothing.
    Recorder r(0);
    r.Orthographic(1.0);
    Cubic c(8);
    std::copy(k.knots, k.knots + 8, c.knots);
    ClearWarnings();
    ViewGBspCurve(r.ctx, &c.curve);
    EXPECT_EQ(Warned("viewGBspCurve, invalid m_knots"), !k.drawn) << k.name;
    EXPECT_EQ(r.strips.size(), k.drawn ? 1u : 0u) << k.name;
    // A piece with bad knots must count zero points, so that a compound curve reserves no room for
    // it. The count has to agree with what the draw call accepts.
    EXPECT_EQ(ViewToleranceGBspCurve(r.ctx, &c.curve, 0) > 0, k.drawn) << k.name;
    for (const vtest::Strip& s : r.strips)
      for (float f : s.data) EXPECT_TRUE(std::isfinite(f)) << k.name;
  }
}

// A rational curve with a weight that is not finite and positive would draw NaN points:
// it warns and draws nothing, and counts nothing as a piece of a compound curve. A valid
// rational circle draws on its circle.
TEST(BsplineCurve, WeightsThatAreNotPositiveDrawNothing) {
  // The cosine of 45 degrees, the weight that makes a quadratic with a corner pole trace an exact
  // quarter circle. Four such quarters share their end poles, which gives 9 poles and, at order 3,
  // 12 knots.
  const double h = std::sqrt(0.5);
  struct Case {
    const char* name;
    int index;  // the weight replaced, or -1
    double weight;
  };
  // The bad weights sit at the first, an inner and the last position, so a check that skipped
  // either end would be noticed.
  const Case cases[] = {
      {"valid circle", -1, 0}, {"zero", 1, 0},          {"negative", 4, -1},
      {"NaN", 0, NAN},         {"infinite", 8, INFINITY},
  };
  for (const Case& k : cases) {
    Recorder r(0);
    r.Orthographic(1.0);
    VECTOR poles[9] = {{10, 0, 0},  {10, 10, 0},  {0, 10, 0},  {-10, 10, 0}, {-10, 0, 0},
                       {-10, -10, 0}, {0, -10, 0}, {10, -10, 0}, {10, 0, 0}};
    double weights[9] = {1, h, 1, h, 1, h, 1, h, 1};
    double knots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    if (k.index >= 0) weights[k.index] = k.weight;
    tagGBspCurve curve{};
    curve.m_poles = poles;
    curve.m_weights = weights;
    curve.m_knots = knots;
    curve.m_numPoles = 9;
    curve.m_numKnots = 12;
    curve.m_order = 3;
    const bool valid = k.index < 0;
    ClearWarnings();
    ViewGBspCurve(r.ctx, &curve);
    EXPECT_EQ(Warned("viewGBspCurve, invalid m_weights"), !valid) << k.name;
    EXPECT_EQ(r.strips.size(), valid ? 1u : 0u) << k.name;
    EXPECT_EQ(ViewToleranceGBspCurve(r.ctx, &curve, 0) > 0, valid) << k.name;
    // Strip data is a flat run of x, y, z floats. The radius is therefore compared to 1e-4, far
    // looser than the limits used for points in double precision.
    for (const vtest::Strip& s : r.strips)
      for (size_t i = 0; i + 3 <= s.data.size(); i += 3)
        EXPECT_NEAR(std::hypot(s.data[i], s.data[i + 1]), 10, 1e-4) << k.name;
  }
}

TEST(BsplineCurve, OrdersAboveTheBasisArraysAreRefused) {
  Recorder r(0);
  r.Orthographic(1.0);
  std::vector<VECTOR> poles(20, VECTOR{1, 2, 3});
  // 20 poles of order 17 need 37 knots, and 37 are given: 17 zeros, then ones. The count is
  // consistent, so the order alone causes the refusal, although the warning names m_numKnots.
  std::vector<double> knots(40, 0.0);
  for (int i = 17; i < 40; ++i) knots[i] = 1.0;
  tagGBspCurve curve{};
  curve.m_poles = poles.data();
  curve.m_knots = knots.data();
  curve.m_numPoles = 20;
  curve.m_numKnots = 37;
  curve.m_order = 17;
  ClearWarnings();
  ViewGBspCurve(r.ctx, &curve);
  EXPECT_TRUE(Warned("viewGBspCurve, invalid m_numKnots"));
  EXPECT_TRUE(r.strips.empty());
  // As a piece of a compound curve it counts nothing.
  EXPECT_EQ(ViewToleranceGBspCurve(r.ctx, &curve, 0), 0);
  double N[VIEW_MAX_ORDER], D[VIEW_MAX_ORDER];
  // The basis function guards its arrays itself: an order larger than they hold returns 0,
  // whatever the caller has checked before.
  EXPECT_EQ(ViewBlend(0.5, 37, knots.data(), 17, 0, N, D), 0);
  // Order 16 is the largest that is evaluated.
  curve.m_order = 16;
  // The knot count must drop with the order, 20 + 16 = 36, or the curve would be refused for its
  // count. The same knot array still gives a range of 0 to 1.
  curve.m_numKnots = 36;
  ViewGBspCurve(r.ctx, &curve);
  EXPECT_EQ(r.strips.size(), 1u);
}

TEST(BsplineCurve, EndsOfAClampedCurveAreItsEndPoles) {
  Recorder r(0);
  r.Orthographic(1.0);
  Cubic c(8);
  // The usual order of calls: ask for the count, allocate that many points, then stroke with the
  // same count. A null tangent array means that tangents are not wanted.
  const int n = ViewToleranceGBspCurve(r.ctx, &c.curve, 0);
  std::vector<VECTOR> pts(n);
  ViewStrokeGBspCurve(r.ctx, &c.curve, n, pts.data(), nullptr);
  EXPECT_EQ(pts.front().x, 0);
  // The first point is compared exactly, but the last is reached through an accumulated parameter
  // and so gets a tolerance.
  EXPECT_NEAR(pts.back().x, 40, 1e-12);
  EXPECT_NEAR(pts.back().y, 0, 1e-12);
}

TEST(BsplineCurve, PolygonOrdersStrokeTheirPoles) {
  Recorder r(0);
  r.Orthographic(1.0);
  VECTOR poles[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 3, 0}};
  double knots[7] = {0, 0, 0.25, 0.5, 0.75, 1, 1};
  tagGBspCurve curve{};
  curve.m_poles = poles;
  curve.m_knots = knots;
  curve.m_numPoles = 5;
  curve.m_numKnots = 7;
  curve.m_order = 2;
  // An order 2 curve is its own polygon, so one point per pole is enough. With the last argument
  // 1, both ends of each segment are counted, 2 * (5 - 1) = 8, so that a corner can carry two
  // different tangents.
  EXPECT_EQ(ViewToleranceGBspCurve(r.ctx, &curve, 0), 5);
  EXPECT_EQ(ViewToleranceGBspCurve(r.ctx, &curve, 1), 8);
  VECTOR pts[8], tan[8];
  ViewStrokeGBspCurve(r.ctx, &curve, 8, pts, tan);
  // The pole expected at each output point: inner poles appear twice, once as the end of a segment
  // and once as the start of the next.
  const int from[8] = {0, 1, 1, 2, 2, 3, 3, 4};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(pts[k].x, poles[from[k]].x) << k;
    EXPECT_EQ(pts[k].y, poles[from[k]].y) << k;
  }
  // Points 2 and 3 belong to the segment from pole 1 to pole 2, and point 6 starts the last
  // segment. That one is 2 units long, so a 1 here also shows that tangents have unit length.
  EXPECT_EQ(tan[2].y, 1);
  EXPECT_EQ(tan[3].y, 1);
  EXPECT_EQ(tan[6].y, 1);
}

TEST(BsplineCurve, RationalWithUnitWeightsMatchesPlain) {
  Recorder r(0);
  r.Orthographic(1.0);
  Cubic plain(8), rational(8);
  double w[4] = {1, 1, 1, 1};
  // Weights of 1 send the same cubic through the rational evaluation, where the division by the
  // weight sum must change nothing.
  rational.curve.m_weights = w;
  VECTOR a[20], b[20];
  ViewStrokeGBspCurve(r.ctx, &plain.curve, 20, a, nullptr);
  ViewStrokeGBspCurve(r.ctx, &rational.curve, 20, b, nullptr);
  for (int k = 0; k < 20; ++k) {
    EXPECT_NEAR(a[k].x, b[k].x, 1e-12);
    EXPECT_NEAR(a[k].y, b[k].y, 1e-12);
  }
}

TEST(BsplineCurve, ClosedCurveWrapsItsPoles) {
  Recorder r(0);
  r.Orthographic(1.0);
  // Uniform periodic quadratic over a square: start and end meet.
  VECTOR poles[4] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  double knots[9];
  // The knots run from -0.5 to 1.5, with knots[2] at 0 and knots[6] at 1. Nine knots at order 3
  // make 6 functions over 4 poles, so the last two use poles 0 and 1 again and the curve closes.
  for (int i = 0; i < 9; ++i) knots[i] = (i - 2) / 4.0;
  tagGBspCurve curve{};
  curve.m_poles = poles;
  curve.m_knots = knots;
  curve.m_numPoles = 4;
  curve.m_numKnots = 9;
  curve.m_order = 3;
  VECTOR pts[9];
  // Nine points give steps of 1/8, so pts[4] is at t = 0.5 and pts[8] at t = 1.
  ViewStrokeGBspCurve(r.ctx, &curve, 9, pts, nullptr);
  EXPECT_NEAR(pts[0].x, pts[8].x, 1e-12);
  EXPECT_NEAR(pts[0].y, pts[8].y, 1e-12);
  // t = 0 is a knot: the midpoint of poles 0 and 1. Halfway, t = 0.5 (knot 6 of 9),
  // lies between poles 2 and 3; t = 1 wraps back round to poles 0 and 1.
  EXPECT_NEAR(pts[0].x, 0, 1e-12);
  EXPECT_NEAR(pts[0].y, 1, 1e-12);
  EXPECT_NEAR(pts[4].x, 0, 1e-12);
  EXPECT_NEAR(pts[4].y, -1, 1e-12);
}

TEST(BsplineCurve, CoincidentPolesCountThree) {
  Recorder r(0);
  r.Orthographic(1.0);
  VECTOR poles[5] = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
  // Poles with no extent have a size and a length of zero, a degenerate input for a count based on
  // size. The result must still be a small usable number.
  EXPECT_EQ(ViewToleranceBspline(r.ctx, 4, 5, poles, VIEW_STATE_TRANSFORM), 3);
}

TEST(BsplineCurve, ToleranceSeesTheTransformedSize) {
  Recorder r(0);
  r.Orthographic(1.0);
  Cubic c(8);
  const int plain = ViewToleranceGBspCurve(r.ctx, &c.curve, 0);
  VECTOR o{0, 0, 0};
  MATRIX I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Origin and offset are both zero and the matrix is the identity, so the factor of 10 acts
  // alone: the end pole at x = 40 must come out at 400, and the larger curve needs more points.
  ViewSetGeometryTransform(r.ctx, &o, &I, 10.0, &o);
  EXPECT_GT(ViewToleranceGBspCurve(r.ctx, &c.curve, 0), plain);
  // Transformed poles are evaluated, the record is left as it was.
  VECTOR pts[5];
  ViewStrokeGBspCurve(r.ctx, &c.curve, 5, pts, nullptr);
  EXPECT_NEAR(pts[4].x, 400, 1e-9);
  EXPECT_EQ(c.poles[3].x, 40);
}

TEST(BsplineCurve, ManyPolesUnderATransform) {
  Recorder r(0);
  r.Orthographic(1.0);
  std::vector<VECTOR> poles(400);
  for (int k = 0; k < 400; ++k) poles[k] = {double(k), std::sin(k * 0.1), 0};
  std::vector<double> knots(404);
  // Clamping makes the first four knots 0 and the last four 1, so the curve ends on its last pole.
  for (int k = 0; k < 404; ++k) knots[k] = std::clamp((k - 3) / 397.0, 0.0, 1.0);
  tagGBspCurve curve{};
  curve.m_poles = poles.data();
  curve.m_knots = knots.data();
  curve.m_numPoles = 400;
  curve.m_numKnots = 404;
  curve.m_order = 4;
  VECTOR o{0, 0, 0}, d{1, 0, 0};
  MATRIX I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  ViewSetGeometryTransform(r.ctx, &o, &I, 1.0, &d);
  VECTOR pts[3];
  ViewStrokeGBspCurve(r.ctx, &curve, 3, pts, nullptr);
  // The end point depends on pole 399 alone, so it shows that the transform reached the far end of
  // a long pole array.
  EXPECT_NEAR(pts[2].x, 400, 1e-9);  // last pole 399, moved by 1
}

// ---- Typed curves and complex strings ----

TEST(TypedCurves, WireFrameRoundsEllipsesAndArcs) {
  Recorder r(0);
  r.Orthographic(1.0);
  tagGEllipse ell{{0, 0, 0}, {0, 0, 1}, {8, 0, 0}, 1};           // 10 points
  tagGArc arc10{{0, 0, 0}, {0, 0, 1}, {31, 0, 0}, 1, 0, kBsplinePi};    // 10 points
  tagGArc arc9{{0, 0, 0}, {0, 0, 1}, {24, 0, 0}, 1, 0, kBsplinePi};     // 9 points
  // These plain counts are the basis of the sums below. If the tolerance rules change, the test
  // stops here and not at a puzzling total.
  ASSERT_EQ(ViewToleranceGEllipse(r.ctx, &ell), 10);
  ASSERT_EQ(ViewToleranceGArc(r.ctx, &arc10), 10);
  ASSERT_EQ(ViewToleranceGArc(r.ctx, &arc9), 9);
  tagGTypedCurve pieces[3] = {{&ell, VIEW_CURVE_ELLIPSE}, {&arc10, VIEW_CURVE_ARC},
                              {&arc9, VIEW_CURVE_ARC}};
  short counts[3];
  // Inside a compound curve, wire-frame counts are rounded up: the ellipse from 10 to 13, which is
  // 4 * 3 + 1, and the arc from 10 to the odd number 11. The arc with 9 points is already odd and
  // stays. The return value is the sum of the counts.
  EXPECT_EQ(ViewToleranceGCurve(r.ctx, 3, pieces, counts, 0), 13 + 11 + 9);
  EXPECT_EQ(counts[0], 13);
  EXPECT_EQ(counts[1], 11);
  EXPECT_EQ(counts[2], 9);
  // After this call the pieces keep their plain counts, so the total falls from 33 to 29.
  ViewModifyContext(r.ctx, 1);
  EXPECT_EQ(ViewToleranceGCurve(r.ctx, 3, pieces, counts, 0), 10 + 10 + 9);
}

TEST(TypedCurves, OddPiecesCountNothing) {
  Recorder r(0);
  r.Orthographic(1.0);
  tagGComplexString inner{};
  VECTOR many[1];
  // The array behind it has one element, so the piece has to be turned down by its count, without
  // reading the points.
  tagGLineString huge{many, 40000, 0};  // more points than a 16-bit count holds
  tagGLine line{{0, 0, 0}, {1, 0, 0}, 0, 1};
  tagGTypedCurve pieces[4] = {{&inner, VIEW_CURVE_COMPLEX}, {&line, 99},
                              {&huge, VIEW_CURVE_LINESTRING}, {&line, VIEW_CURVE_LINE}};
  short counts[4];
  ClearWarnings();
  // Only the last line contributes, with its two end points. The nested string, the unknown type
  // 99 and the oversized line string each count zero, and none of them stops the pieces that
  // follow.
  EXPECT_EQ(ViewToleranceGCurve(r.ctx, 4, pieces, counts, 0), 2);
  EXPECT_TRUE(Warned("ViewToleranceGCurve, nested complex not expected"));
  EXPECT_EQ(counts[2], 0);
  // Types in the parameter plane are the ordinary codes shifted by VIEW_CURVE_2D.
  tagGTypedCurve2d pieces2d[1] = {{&inner, VIEW_CURVE_2D + VIEW_CURVE_COMPLEX}};
  ClearWarnings();
  EXPECT_EQ(ViewToleranceGCurve2d(r.ctx, 1, pieces2d, counts), 0);
  EXPECT_TRUE(Warned("ViewToleranceGCurve2d, nested complex not expected"));
}

TEST(TypedCurves, ParameterPlanePiecesAreChained) {
  Recorder r(0);
  // Piece 0 given backwards: it runs (0.5,0) -> (0,0); piece 1 runs (1,1) -> (0.5,0).
  VECTOR2D a[2] = {{0.5, 0}, {0, 0}};
  VECTOR2D b[3] = {{1, 1}, {0.75, 0.5}, {0.5, 0}};
  tagGLineString2d la{a, 2}, lb{b, 3};
  tagGTypedCurve2d pieces[2] = {{&la, VIEW_CURVE_2D + VIEW_CURVE_LINESTRING},
                                {&lb, VIEW_CURVE_2D + VIEW_CURVE_LINESTRING}};
  short counts[2];
  ASSERT_EQ(ViewToleranceGCurve2d(r.ctx, 2, pieces, counts), 5);
  VECTOR2D out[5];
  // The counts from the tolerance call tell the stroker how many points each piece occupies in the
  // output, so both calls must get the same pieces.
  ViewStrokeGCurve2d(r.ctx, 2, pieces, counts, out);
  // Both pieces are turned round to meet at (0.5, 0), giving 0, 0.5 and then 0.5, 0.75, 1. The
  // shared point is kept twice, which is why 2 + 3 points come out as 5.
  const double xs[5] = {0, 0.5, 0.5, 0.75, 1};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k].x, xs[k]) << k;
  EXPECT_EQ(a[0].x, 0.5);  // the records are not touched
}

TEST(TypedCurves, StrokingAdvancesPieceByPiece) {
  Recorder r(0);
  r.Orthographic(1.0);
  tagGLine line{{0, 0, 0}, {1, 0, 0}, 0, 10};
  // Centre (10, 5) with start vector (0, -5) puts the start at (10, 0), the end of the line. Half
  // a turn about +z ends at (10, 10), and the arc sets out along +x.
  tagGArc arc{{10, 5, 0}, {0, 0, 1}, {0, -5, 0}, 1, 0, kBsplinePi};
  tagGTypedCurve pieces[2] = {{&line, VIEW_CURVE_LINE}, {&arc, VIEW_CURVE_ARC}};
  short counts[2];
  const int total = ViewToleranceGCurve(r.ctx, 2, pieces, counts, 0);
  std::vector<VECTOR> pts(total), tan(total);
  ViewStrokeGCurve(r.ctx, 2, pieces, counts, pts.data(), tan.data());
  // The line takes two points, so index 2 is the first point of the arc in both the point and the
  // tangent array.
  EXPECT_EQ(pts[1].x, 10);
  EXPECT_NEAR(pts[2].x, 10, 1e-12);  // the arc starts where the line ends
  EXPECT_NEAR(pts[2].y, 0, 1e-12);
  EXPECT_NEAR(pts[total - 1].y, 10, 1e-12);
  EXPECT_NEAR(tan[2].x, 1, 1e-12);
}

TEST(ComplexString, DrawsAllPiecesAsOnePolyline) {
  Recorder r(1);
  r.Orthographic(1.0);
  tagGLine line{{0, 0, 0}, {1, 0, 0}, 0, 10};
  VECTOR pts[3] = {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  tagGLineString ls{pts, 3, 0};
  tagGTypedCurve pieces[2] = {{&line, VIEW_CURVE_LINE}, {&ls, VIEW_CURVE_LINESTRING}};
  tagGComplexString cs{pieces, 2, 0};
  ViewGComplexString(r.ctx, &cs);
  ASSERT_EQ(r.strips.size(), 1u);
  // Two points from the line and three from the line string: the common point (10, 0, 0) is not
  // merged.
  EXPECT_EQ(r.strips[0].nVerts, 5);
  // Pieces totalling one point draw nothing.
  tagGLineString one{pts, 1, 0};
  tagGTypedCurve single[1] = {{&one, VIEW_CURVE_LINESTRING}};
  tagGComplexString tiny{single, 1, 0};
  ViewGComplexString(r.ctx, &tiny);
  EXPECT_EQ(r.strips.size(), 1u);
  // Context checks.
  ClearWarnings();
  ViewGComplexString(nullptr, &cs);
  EXPECT_TRUE(Warned("viewGComplexString, VIEWCONTEXT invalid"));
  Recorder undefined(1);
  ClearWarnings();
  ViewGComplexString(undefined.ctx, &cs);
  EXPECT_TRUE(Warned("viewGComplexString, view not defined"));
  ClearWarnings();
  // The context is tested before the record, so a null curve does not matter here.
  ViewGBspCurve(nullptr, nullptr);
  EXPECT_TRUE(Warned("viewGBspCurve, VIEWCONTEXT invalid"));
}

TEST(ComplexString, SurfaceContextsDrawOutlinesOnlyWhenLinear) {
  Recorder r(3);
  r.Orthographic(1.0);
  tagGLine line{{0, 0, 0}, {1, 0, 0}, 0, 10};
  tagGTypedCurve pieces[1] = {{&line, VIEW_CURVE_LINE}};
  tagGComplexString cs{pieces, 1, 0};
  Cubic c(8);
  ViewGComplexString(r.ctx, &cs);
  ViewGBspCurve(r.ctx, &c.curve);
  // A surface context accepts both calls but records no strip until linear elements are enabled.
  EXPECT_TRUE(r.strips.empty());
  ViewEnableLinear(r.ctx, 1);
  ViewGComplexString(r.ctx, &cs);
  ViewGBspCurve(r.ctx, &c.curve);
  // The string was drawn first, so strips[1] is the B-spline curve, which must arrive as a plain
  // polyline.
  ASSERT_EQ(r.strips.size(), 2u);
  EXPECT_EQ(r.strips[1].flags, VIEW_STRIP_POLYLINE);
}

}  // namespace

namespace {

using Square = FlatSurface;

TEST(BsplineCurve2d, MeasuredOnTheSurfaceAndClampedWhenMapped) {
  Recorder r(0);
  r.Orthographic(1.0);
  VECTOR2D poles[4] = {{0.1, 0.1}, {0.4, 0.9}, {0.6, 0.9}, {0.9, 0.1}};
  double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  tagGBspCurve2d curve{};
  curve.m_poles = poles;
  curve.m_knots = knots;
  curve.m_numPoles = 4;
  curve.m_numKnots = 8;
  curve.m_order = 4;
  EXPECT_EQ(ViewToleranceGBspCurve2d(r.ctx, &curve), 0);  // no surface installed
  Square square;
  r.ctx->currentSurface = &square;
  // Box 80 x 80 units: R = 56.6 pixels; polygon 83 + 20 + 83 = 185 units.
  const int n = ViewToleranceGBspCurve2d(r.ctx, &curve);
  // The expected count is that of an arc whose radius is half the diagonal of the pole box on the
  // surface and whose sweep is the polygon length divided by that radius. The surface spans 100
  // units per unit of parameter, hence the factor.
  VECTOR c{50, 50, 0};
  const double R = 0.5 * std::hypot(80.0, 80.0);
  const double L = 100 * (2 * std::hypot(0.3, 0.8) + 0.2);
  EXPECT_EQ(n, ViewToleranceArc(r.ctx, &c, R, R, L / R));
  std::vector<VECTOR2D> pts(n);
  ViewStrokeGBspCurve2d(r.ctx, &curve, n, pts.data());
  EXPECT_NEAR(pts.front().x, 0.1, 1e-15);
  EXPECT_NEAR(pts.back().x, 0.9, 1e-12);
  // Mapped points are clamped to the unit square.
  r.ctx->mapActive = 1;
  // A parameter is mapped as (u - origin) * scale. The ends at u = 0.1 and 0.9 become -0.2 and
  // 1.4, which clamp to 0 and 1, while v = 0.1 passes through unchanged.
  r.ctx->mapOrigin = {0.2, 0};
  r.ctx->mapScaleU = 2;
  r.ctx->mapScaleV = 1;
  ViewStrokeGBspCurve2d(r.ctx, &curve, n, pts.data());
  EXPECT_EQ(pts.front().x, 0);
  EXPECT_EQ(pts.back().x, 1);
  EXPECT_NEAR(pts.back().y, 0.1, 1e-12);
  // The surface is a local declared after the recorder and so is destroyed first. Clearing the
  // pointer keeps the context from holding a dead surface while the recorder is torn down.
  r.ctx->currentSurface = nullptr;
}

TEST(TypedCurves, ParameterPlaneChainReversesLaterPieces) {
  Recorder r(0);
  VECTOR2D a[2] = {{0, 0}, {0.5, 0}};
  VECTOR2D b[2] = {{1, 0.5}, {0.5, 0}};  // backwards
  VECTOR2D c[2] = {{1, 0.5}, {1, 1}};
  tagGLineString2d la{a, 2}, lb{b, 2}, lc{c, 2};
  tagGLine2d gap{{0, 0}, {1, 0}, 0, 0};
  tagGTypedCurve2d pieces[4] = {{&la, VIEW_CURVE_2D + VIEW_CURVE_LINESTRING},
                                {&lb, VIEW_CURVE_2D + VIEW_CURVE_LINESTRING},
                                {&gap, 42},  // no points: takes no part
                                {&lc, VIEW_CURVE_2D + VIEW_CURVE_LINESTRING}};
  short counts[4];
  ASSERT_EQ(ViewToleranceGCurve2d(r.ctx, 4, pieces, counts), 6);
  VECTOR2D out[6];
  ViewStrokeGCurve2d(r.ctx, 4, pieces, counts, out);
  // Piece a already ends at (0.5, 0), so it stays as given; b is reversed to start there and ends
  // at (1, 0.5). The gap has no points, so c is matched against the end of b and runs forward to
  // (1, 1).
  const double xs[6] = {0, 0.5, 0.5, 1, 1, 1};
  const double ys[6] = {0, 0, 0, 0.5, 0.5, 1};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(out[k].x, xs[k]) << k;
    EXPECT_EQ(out[k].y, ys[k]) << k;
  }
}

}  // namespace
