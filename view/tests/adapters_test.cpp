// Design-element adapters: coded point lists into typed curves (arcs, ellipses, line
// strings, B-spline pieces), complex strings, shapes, revolved and projected lists with
// their drawn lengths and areas, B-spline surfaces from arrays against the direct surface
// drawing, the chunk allocator, and malformed input that builds less and never reads past
// the caller's arrays.
#include "view/adapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "view/tests/view_test_support.h"

using vtest::ClearWarnings;
using vtest::Recorder;
using vtest::Strip;
using vtest::StripPosition;
using vtest::StripsFinite;
using vtest::Warned;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A coded point list under construction.
struct Coded {
  // Entries and codes run in parallel: codes[i] tells what e[i] holds. The builders append as many
  // characters as entries, and a new one must do the same, because n() counts only the entries
  // while the code string goes to the adapters without a length of its own.
  std::vector<VECTOR> e;
  std::string codes;

  Coded& P(double x, double y, double z) {
    e.push_back({x, y, z});
    codes += 'p';
    return *this;
  }
  // A separator takes up an entry like any other code, so its zero vector only keeps the two
  // sequences aligned.
  Coded& D() {
    e.push_back({0, 0, 0});
    codes += 'd';
    return *this;
  }
  // Elliptical arc: centre, major and minor directions, radii, start and sweep.
  Coded& O(VECTOR c, VECTOR u, VECTOR v, double a, double b, double start, double sweep) {
    // An arc takes five entries under "ouusa". The radii sit in x and y of the fourth and the
    // start and sweep in x and y of the fifth; their z is padding. A list with one arc therefore
    // ends at index 5.
    e.insert(e.end(), {c, u, v, {a, b, 0}, {start, sweep, 0}});
    codes += "ouusa";
    return *this;
  }
  // Values packed three to an entry under one code.
  Coded& Packed(char code, const std::vector<double>& values) {
    // The last entry is filled up with zeros: 10 values make 4 entries, the last being {v9, 0, 0}.
    // The entries alone cannot tell 10 values from 12, so the true count has to come from the
    // header written by B.
    for (size_t k = 0; k < values.size(); k += 3) {
      VECTOR v{values[k], k + 1 < values.size() ? values[k + 1] : 0,
               k + 2 < values.size() ? values[k + 2] : 0};
      e.push_back(v);
      codes += code;
    }
    return *this;
  }
  // The counts are taken as doubles because the entry stores them so; this lets a test write a
  // header with NaN, -6 or 1e12 in it.
  Coded& B(double order, double poles, double knots) {
    e.push_back({order, poles, knots});
    codes += 'b';
    return *this;
  }
  short n() const { return static_cast<short>(e.size()); }
  // The pointer goes into the vector's own storage, so it holds only until the next builder call
  // makes the vector grow. Finish the list first, then take the pointer.
  VECTOR* entries() { return e.data(); }
};

// Summed triangle areas of triangle strips.
double Area(const std::vector<Strip>& strips) {
  // Vertices v, v+1 and v+2 form one triangle, and half the length of the cross product of its two
  // edges is its area. The length drops the sign, so the alternating winding of a strip does not
  // cancel out, while overlapping triangles count twice. Repeated vertices add 0, and a strip of
  // fewer than three adds nothing.
  double area = 0;
  for (const Strip& s : strips)
    for (int v = 0; v + 2 < s.nVerts; ++v)
      area += 0.5 * Length((StripPosition(s, v + 1) - StripPosition(s, v)) *
                           (StripPosition(s, v + 2) - StripPosition(s, v)));
  return area;
}

// Summed lengths of polylines.
double PolylineLength(const std::vector<Strip>& strips) {
  // Only steps inside a strip are summed; the gap from the end of one strip to the start of the
  // next is not counted, so a curve drawn in several pieces still gives its own length.
  double length = 0;
  for (const Strip& s : strips)
    for (int v = 0; v + 1 < s.nVerts; ++v)
      length += Length(StripPosition(s, v + 1) - StripPosition(s, v));
  return length;
}

void ExpectVector(const VECTOR& got, const VECTOR& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-12) << what;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what;
  EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

// The chunk that holds the built records is local to this helper, so only the curve count and the
// stop index leave it. Tests that look into the records declare a chunk of their own and keep it
// in scope while they read.
int CurveCount(Coded& c, int* stop = nullptr) {
  CHUNK chunk;
  tagGTypedCurve* curves;
  int end;
  const int n = CodedCurveList(chunk, c.n(), c.entries(), c.codes.data(), 0, &curves, &end);
  if (stop) *stop = end;
  return n;
}

// ---- Curve lists ----

TEST(CodedCurves, ArcEntriesBecomeArcsOrFullEllipses) {
  struct Case {
    double start, sweep, a, b;
    int type;
    double wantStart, wantEnd, wantRatio;
    double normalSign;
  };
  // A negative sweep is expressed by turning the normal round and negating the start, so that the
  // end angle stays above the start: 0.3 with -pi/2 becomes -0.3 to -0.3 + pi/2 about -z. A sweep
  // short of a full turn by 0.00005 counts as a full ellipse, one short by 0.0002 stays an arc.
  // The ratio is b / a, here 1 / 2 = 0.5. The angle columns of the ellipse rows are placeholders
  // that are not compared.
  const Case cases[] = {
      {0.3, -kPi / 2, 2, 1, VIEW_CURVE_ARC, -0.3, -0.3 + kPi / 2, 0.5, -1},
      {0.3, kPi / 2, 2, 1, VIEW_CURVE_ARC, 0.3, 0.3 + kPi / 2, 0.5, 1},
      {0, 2 * kPi - 0.00005, 2, 1, VIEW_CURVE_ELLIPSE, 0, 0, 0.5, 1},
      {0, 2 * kPi - 0.0002, 2, 1, VIEW_CURVE_ARC, 0, 2 * kPi - 0.0002, 0.5, 1},
      {0, -2 * kPi, 2, 1, VIEW_CURVE_ELLIPSE, 0, 0, 0.5, -1},
      {0, 1, 0, 1, VIEW_CURVE_ARC, 0, 1, 0, 1},  // no major radius: ratio 0
  };
  for (const Case& c : cases) {
    Coded list;
    list.O({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, c.a, c.b, c.start, c.sweep);
    CHUNK chunk;
    tagGTypedCurve* curves;
    int stop;
    ASSERT_EQ(CodedCurveList(chunk, list.n(), list.entries(), list.codes.data(), 0, &curves, &stop),
              1);
    // The stop index is where reading ended; 5 means that the whole arc was consumed.
    EXPECT_EQ(stop, 5);
    const std::string what = "sweep " + std::to_string(c.sweep);
    ASSERT_EQ(curves[0].m_type, c.type) << what;
    // Both records start with centre, normal, major axis and ratio.
    const tagGArc* arc = static_cast<const tagGArc*>(curves[0].m_curve);
    ExpectVector(arc->m_center, {1, 2, 3}, what);
    ExpectVector(arc->m_normal, {0, 0, c.normalSign}, what);
    ExpectVector(arc->m_majorAxis, {c.a, 0, 0}, what);
    EXPECT_EQ(arc->m_axisRatio, c.wantRatio) << what;
    if (c.type == VIEW_CURVE_ARC) {
      EXPECT_DOUBLE_EQ(arc->m_startAngle, c.wantStart) << what;
      EXPECT_DOUBLE_EQ(arc->m_endAngle, c.wantEnd) << what;
    }
  }
}

TEST(CodedCurves, BsplinePieceTakesItsRunsAndClosesWithExtraKnots) {
  // Order 4 with 6 poles needs 4 + 6 = 10 knots. The second round has one more, and the record is
  // then expected to carry 2 in m_fill instead of 0.
  for (int knots : {10, 11}) {
    std::vector<double> k;
    for (int i = 0; i < knots; ++i) k.push_back(i);
    const std::vector<double> w = {1, 2, 3, 4, 5, 6};
    Coded list;
    list.P(9, 9, 9).B(4, 6, knots);
    for (int i = 0; i < 6; ++i) list.P(i, 0, 0);
    // Entry layout: 0 is a point, 1 the header, 2 to 7 the poles, 8 and 9 the six weights, 10 to
    // 13 the knots (10 and 11 values both need four entries), 14 and 15 two points. The B-spline
    // piece splits the points into two line strings, hence three curves.
    list.Packed('w', w).Packed('k', k).P(7, 7, 7).P(8, 8, 8);
    CHUNK chunk;
    tagGTypedCurve* curves;
    int stop;
    ASSERT_EQ(CodedCurveList(chunk, list.n(), list.entries(), list.codes.data(), 0, &curves, &stop),
              3);
    EXPECT_EQ(curves[0].m_type, VIEW_CURVE_LINESTRING);
    EXPECT_EQ(static_cast<tagGLineString*>(curves[0].m_curve)->m_numPoints, 1);
    ASSERT_EQ(curves[1].m_type, VIEW_CURVE_BSPLINE);
    const tagGBspCurve* b = static_cast<const tagGBspCurve*>(curves[1].m_curve);
    EXPECT_EQ(b->m_order, 4);
    EXPECT_EQ(b->m_numPoles, 6);
    EXPECT_EQ(b->m_numKnots, knots);
    EXPECT_EQ(b->m_fill, knots == 11 ? 2 : 0);
    // The poles are not copied: the record points at entry 2 of the caller's list, so that list
    // must outlive the record. Weights and knots are compared by value only.
    EXPECT_EQ(b->m_poles, list.entries() + 2);
    EXPECT_EQ(b->m_rational, 1);
    EXPECT_EQ(b->m_reservedDouble, -1.0);
    EXPECT_EQ(std::vector<double>(b->m_weights, b->m_weights + 6), w);
    EXPECT_EQ(std::vector<double>(b->m_knots, b->m_knots + knots), k);
    const tagGLineString* tail = static_cast<const tagGLineString*>(curves[2].m_curve);
    ASSERT_EQ(tail->m_numPoints, 2);
    EXPECT_EQ(tail->m_points[1].z, 8);
    EXPECT_NE(tail->m_points, list.entries() + list.n() - 2);  // a copy in the chunk
  }
}

// Pieces that would read past the list, and headers that are no counts, build nothing.
TEST(CodedCurves, MalformedPiecesAreLeftOut) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Coded list;
    int curves;
    int stop;
  };
  // The list is taken by value, extended and returned, so a chain of temporaries can go on after
  // the call. The points lie on a parabola and are distinct and finite, which leaves the header or
  // the packed runs as the only reason for a rejection.
  auto poles = [](Coded c, int n) {
    for (int i = 0; i < n; ++i) c.P(i, i * i, 0);
    return c;
  };
  // The stop index shows that a rejected piece is passed over and not taken for the end of the
  // list. With 3 poles where the header says 6, the header, 3 poles and 4 knot entries make 1 + 3
  // + 4 = 8, and reading ends there. Good pieces before a bad one survive: the two points ahead of
  // the cut arc still make one line string. A separator does end the reading, at its own index.
  std::vector<Case> cases = {
      {"arc cut short", Coded().P(0, 0, 0).P(1, 0, 0).Packed('o', {0, 0, 0, 1, 0, 0}), 1, 4},
      {"fewer poles than the header",
       poles(Coded().B(4, 6, 10), 3).Packed('k', std::vector<double>(10, 0)), 0, 8},
      {"fewer knots than the header",
       poles(Coded().B(4, 6, 10), 6).Packed('k', std::vector<double>(9, 0)), 0, 10},
      {"fewer weights than poles",
       poles(Coded().B(4, 6, 10), 6).Packed('w', {1, 1, 1}).Packed('k', std::vector<double>(10, 0)),
       0, 12},
      {"NaN order", poles(Coded().B(nan, 6, 10), 6), 0, 7},
      {"negative pole count", poles(Coded().B(4, -6, 10), 6), 0, 7},
      {"huge knot count", poles(Coded().B(4, 6, 1e12), 6), 0, 7},
      {"order beyond a byte", poles(Coded().B(300, 6, 10), 6), 0, 7},
      {"header at the end", Coded().P(0, 0, 0).P(1, 1, 1).B(4, 6, 10), 1, 3},
      {"unknown codes", Coded().Packed('x', {1, 2, 3, 4, 5, 6}), 0, 2},
      {"stops at a separator", Coded().P(0, 0, 0).P(1, 0, 0).D().P(2, 0, 0), 1, 2},
      {"arc radius not finite", Coded().O({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, std::nan(""), 0, 1),
       0, 5},
      {"point not finite", Coded().P(0, 0, 0).P(0, INFINITY, 0).D(), 0, 2},
      {"weight not positive",
       poles(Coded().B(3, 3, 6), 3).Packed('w', {1, 0, 1}).Packed('k', {0, 0, 0, 1, 1, 1}), 0, 7},
      {"pole not finite", Coded().B(2, 2, 4).P(0, 0, 0).P(nan, 0, 0).Packed('k', {0, 0, 1, 1}), 0,
       5},
  };
  for (Case& c : cases) {
    int stop = -1;
    EXPECT_EQ(CurveCount(c.list, &stop), c.curves) << c.name;
    EXPECT_EQ(stop, c.stop) << c.name;
  }
}

TEST(CodedCurves, PlaneBasis) {
  struct Case {
    const char* name;
    Coded list;
    VECTOR origin, normal, xAxis;
  };
  // Normals are cross products that are not scaled to length 1. In the first row the x axis is
  // (3,1,0) - (1,1,0) = (2,0,0), and crossed with the next edge (0,3,0) it gives (0,0,6). In the
  // fourth row the leading points are collinear, so the edge from the last point back to the first
  // is used: (1,0,0) x (-2,-2,0) = (0,0,-2). For an arc the centre and its two directions decide,
  // and the points after it change nothing.
  std::vector<Case> cases = {
      {"first points of two outlines",
       Coded().P(1, 1, 0).P(3, 1, 0).P(3, 4, 0).D().P(0, 0, 5).P(0, 1, 5).P(1, 0, 5),
       {1, 1, 0},
       {0, 0, 6},
       {2, 0, 0}},
      {"repeated first point",
       Coded().P(1, 1, 0).P(1, 1, 0).P(2, 1, 0).P(2, 1, 3),
       {1, 1, 0},
       {0, -3, 0},
       {1, 0, 0}},
      {"collinear points: default",
       Coded().P(0, 0, 0).P(1, 1, 1).P(2, 2, 2),
       {0, 0, 0},
       {0, 0, 1},
       {1, 0, 0}},
      {"normal from the last entry back to the first",
       Coded().P(0, 0, 0).P(1, 0, 0).P(2, 0, 0).Packed('k', {0, 0, 0}).P(2, 2, 0),
       {0, 0, 0},
       {0, 0, -2},
       {1, 0, 0}},
      {"arc plane",
       Coded().O({5, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 1, 0, 1).P(0, 0, 0).P(1, 0, 0),
       {5, 0, 0},
       {1, 0, 0},
       {0, 1, 0}},
  };
  for (Case& c : cases) {
    VECTOR origin, normal, xAxis;
    CodedBasis(c.list.n(), c.list.entries(), c.list.codes.data(), &origin, &normal, &xAxis);
    ExpectVector(origin, c.origin, c.name);
    ExpectVector(normal, c.normal, c.name);
    ExpectVector(xAxis, c.xAxis, c.name);
  }
  // The plain form closes the list: the last edge returns to the first point.
  VECTOR pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  // The second and third points coincide, so the edges are parallel or zero and no cross product
  // gives a direction; the default z normal is expected.
  VECTOR origin, normal, xAxis;
  GetBasis(3, pts, &origin, &normal, &xAxis);
  ExpectVector(normal, {0, 0, 1}, "GetBasis collinear");  // the default
  // Edges (2,0,0) and (-1,0,1) give the cross product (0,-2,0), whose length is twice the
  // triangle's area.
  VECTOR back[3] = {{0, 0, 0}, {2, 0, 0}, {1, 0, 1}};
  GetBasis(3, back, &origin, &normal, &xAxis);
  ExpectVector(normal, {0, -2, 0}, "GetBasis triangle");
}

// ---- Drawn elements ----

TEST(Adapters, ComplexStringOfALineAndAnArcHasTheirLength) {
  Recorder r(VIEW_CONTEXT_WIREFRAME);
  r.Orthographic(200);
  // (0, 0) -> (1, 0), then a quarter circle about (1, 1) from (1, 0) to (2, 1).
  Coded list;
  // The arc's point at angle s is centre + cos(s) * (0,-1,0) + sin(s) * (1,0,0). It starts at
  // (1,0), where the line ends, so the pieces join without a gap that would falsify the length.
  list.P(0, 0, 0).P(1, 0, 0).O({1, 1, 0}, {0, -1, 0}, {1, 0, 0}, 1, 1, 0, kPi / 2);
  view_cstring(r.ctx, list.n(), list.entries(), list.codes.data());
  ASSERT_FALSE(r.strips.empty());
  const double want = 1 + kPi / 2;
  // Chords are shorter than the arc they replace, so the sum is compared within half a percent:
  // about 0.013 on 2.571.
  EXPECT_NEAR(PolylineLength(r.strips), want, 0.005 * want);
}

TEST(Adapters, ComplexShapeWithAHoleHasItsArea) {
  for (short type : {VIEW_CONTEXT_STRIPS, VIEW_CONTEXT_NORMALS, VIEW_CONTEXT_TANGENTS}) {
    Recorder r(type);
    r.Orthographic(200);
    Coded list;
    // Two separators in a row leave an empty run between the outlines, which must not count as an
    // outline of its own or upset the hole that follows.
    list.P(0, 0, 0).P(2, 0, 0).P(2, 2, 0).P(0, 2, 0).P(0, 0, 0).D().D();
    list.O({1, 1, 0}, {1, 0, 0}, {0, 1, 0}, 0.5, 0.5, 0, 2 * kPi);
    view_cshape(r.ctx, list.n(), list.entries(), list.codes.data());
    // The square of side 2 less a circle of radius 0.5: 4 - 0.785 = 3.215. Area adds triangles
    // without sign, so a hole that was filled over would raise the sum instead of cancelling.
    const double want = 4 - kPi / 4;
    EXPECT_NEAR(Area(r.strips), want, 0.005 * want) << "type " << type;
    EXPECT_TRUE(StripsFinite(r.strips));
  }
}

TEST(Adapters, RevolvedProfilesHaveTheirSideArea) {
  struct Case {
    const char* name;
    Coded profile;
    double area;
  };
  // The profiles turn about z. The square section from radius 1 to 2 and height 1 sweeps two
  // cylinders, 2 pi + 4 pi, and two flat rings of 3 pi, together 12 pi. The half circle runs from
  // the lower pole through +x to the upper one, so one full turn gives the whole sphere.
  std::vector<Case> cases = {
      {"half circle: sphere", Coded().O({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 1, 1, 0, kPi), 4 * kPi},
      {"line and quarter circle: cylinder and hemisphere",
       Coded().P(1, 0, 0).P(1, 0, 1).O({0, 0, 1}, {1, 0, 0}, {0, 0, 1}, 1, 1, 0, kPi / 2),
       2 * kPi + 2 * kPi},
      {"square: ring of a square section",
       Coded().P(1, 0, 0).P(2, 0, 0).P(2, 0, 1).P(1, 0, 1).P(1, 0, 0), 12 * kPi},
  };
  for (Case& c : cases) {
    for (short caps : {0, 1}) {
      Recorder r(VIEW_CONTEXT_NORMALS);
      r.Orthographic(1000);
      view_revolved_complex(r.ctx, c.profile.n(), c.profile.entries(), c.profile.codes.data(),
                            {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 7, 7, 2 * kPi, 0, 1, caps);
      EXPECT_TRUE(StripsFinite(r.strips)) << c.name;
      // The flag gives two counted caps even though the sweep is a full turn. The area is compared
      // only without caps, since cap triangles would land in the same strips.
      EXPECT_EQ(r.ctx->capCount, caps ? 2 : 0) << c.name;
      if (!caps) {
        EXPECT_NEAR(Area(r.strips), c.area, 0.005 * c.area) << c.name;
      }
    }
  }
}

TEST(Adapters, ProjectedListsHaveTheirSideArea) {
  struct Case {
    const char* name;
    Coded base, top;
    double area;
  };
  auto square = [](double z) {
    return Coded().P(0, 0, z).P(1, 0, z).P(1, 1, z).P(0, 1, z).P(0, 0, z);
  };
  auto circle = [](double z) {
    return Coded().O({0, 0, z}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, 2 * kPi);
  };
  auto halfDisc = [](double z) {
    return Coded().P(-1, 0, z).P(1, 0, z).O({0, 0, z}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, kPi);
  };
  // The side area is the outline's length times the height 2. For the half disc that is 2 * 2 = 4
  // for the flat side and pi * 2 for the round one; the ends are not part of the expected value.
  std::vector<Case> cases = {
      {"square prism", square(0), square(2), 8},
      {"cylinder", circle(0), circle(2), 4 * kPi},
      {"half cylinder with its flat side", halfDisc(0), halfDisc(2), 4 + 2 * kPi},
  };
  for (Case& c : cases) {
    Recorder r(VIEW_CONTEXT_STRIPS);
    r.Orthographic(1000);
    // One code string describes both lists, so base and top must have the same entry layout. The
    // lambdas ensure this by building both from the same calls with another z.
    view_proj_complex(r.ctx, c.base.n(), c.base.entries(), c.top.entries(), c.base.codes.data(), 0,
                      0);
    EXPECT_NEAR(Area(r.strips), c.area, 0.005 * c.area) << c.name;
  }
}

// ---- B-spline surfaces ----

TEST(Bsurf, KnotVectors) {
  struct Case {
    const char* name;
    int order, poles;
    bool closed;
    std::vector<double> given, want;
  };
  // An open vector has order + poles knots, with 0 and 1 repeated order times at the ends. A
  // closed one has poles + 2 * order - 1 and repeats with period 1: k[i + poles] = k[i] + 1. For
  // order 3 and 5 poles that makes 10 knots, and the first, -0.4, is 0.6 - 1. The last row shows
  // the rule still holding when there are fewer poles than the order.
  const Case cases[] = {
      {"uniform open", 3, 5, false, {}, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}},
      {"uniform closed", 3, 4, true, {}, {-0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5}},
      {"given open", 3, 5, false, {0.25, 0.6}, {0, 0, 0, 0.25, 0.6, 1, 1, 1}},
      {"given closed",
       3,
       5,
       true,
       {0.2, 0.4, 0.6, 0.8},
       {-0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1, 1.2, 1.4}},
      {"given closed, leading zero dropped",
       3,
       4,
       true,
       {0, 0.5, 0.75},
       {-0.25, 0, 0, 0.5, 0.75, 1, 1, 1.5, 1.75}},
      {"more order than poles, closed",
       4,
       2,
       true,
       {0.5},
       {-1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 2.5}},
  };
  for (const Case& c : cases) {
    // BsurfKnots gets no buffer size, so the vector has to be sized by BsurfKnotCount with the
    // same order, pole count and closed flag.
    std::vector<double> k(BsurfKnotCount(c.order, c.poles, c.closed));
    ASSERT_EQ(k.size(), c.want.size()) << c.name;
    // Null asks for uniform knots. It is passed explicitly because data() of an empty vector need
    // not be null.
    BsurfKnots(c.order, c.poles, c.closed, c.given.empty() ? nullptr : c.given.data(), k.data());
    for (size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], c.want[i], 1e-15) << c.name << " " << i;
  }
}

// Poles are laid out with u running fastest: column c of row r is at r * nU + c. The height varies
// along both directions, so swapped directions would change the drawing.
std::vector<VECTOR> Grid(int nU, int nV) {
  std::vector<VECTOR> p;
  for (int r = 0; r < nV; ++r)
    for (int c = 0; c < nU; ++c)
      p.push_back({double(c), double(r), std::sin(c * 0.9) * std::cos(r * 0.7)});
  return p;
}

// A new recorder for each drawing keeps the strips and context state of one from reaching the
// next, which the comparison of two drawings relies on.
std::vector<Strip> Draw(short type, const std::function<void(sVIEWCONTEXT*)>& draw) {
  Recorder r(type);
  r.Orthographic(40);
  draw(r.ctx);
  return r.strips;
}

// Vertex data are compared exactly, without a tolerance. This works only while both ways of
// drawing pass the same numbers through the same arithmetic.
bool Same(const std::vector<Strip>& a, const std::vector<Strip>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].flags != b[k].flags || a[k].nVerts != b[k].nVerts || a[k].data != b[k].data)
      return false;
  return true;
}

// Without knots (uniform) or weights the adapter draws what the record of those knots
// draws; given interior knots likewise.
TEST(Bsurf, ArraysDrawAsTheDirectSurface) {
  struct Case {
    const char* name;
    int orderU, orderV, nU, nV;
    bool closedU, weights;
    std::vector<double> givenU;  // interior knots of u, or none
  };
  const Case cases[] = {
      {"bicubic", 4, 4, 6, 5, false, false, {}},
      {"rational", 3, 2, 5, 3, false, true, {}},
      {"given knots", 3, 3, 5, 4, false, false, {0.1, 0.7}},
      {"closed in u", 3, 3, 6, 4, true, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<VECTOR> poles = Grid(c.nU, c.nV);
    std::vector<double> w;
    // The weights cycle through 1, 1.1, 1.2 and 1.3. They are not all equal, since equal weights
    // would cancel out and hide an adapter that ignored them.
    if (c.weights)
      for (int i = 0; i < c.nU * c.nV; ++i) w.push_back(1 + 0.1 * (i % 4));
    std::vector<double> kU =
        c.closedU ? vtest::Periodic(c.orderU, c.nU) : vtest::Clamped(c.orderU, c.nU);
    // Order 3 with 5 poles leaves 5 - 3 = 2 interior knots, so {0.1, 0.7} becomes 0, 0, 0, 0.1,
    // 0.7, 1, 1, 1. The vector keeps the size of the clamped one, which is the size BsurfKnots
    // fills.
    if (!c.givenU.empty()) {
      kU.assign(kU.size(), 0);
      BsurfKnots(c.orderU, c.nU, c.closedU, c.givenU.data(), kU.data());
    }
    vtest::Surface direct(c.orderU, c.orderV, c.nU, c.nV, poles, kU, vtest::Clamped(c.orderV, c.nV),
                          w);
    direct.record.m_closedU = c.closedU ? 2 : 0;
    for (short type = 0; type <= 4; ++type) {
      const auto a = Draw(type, [&](sVIEWCONTEXT* ctx) { ViewGBspSurface(ctx, &direct.record); });
      const auto b = Draw(type, [&](sVIEWCONTEXT* ctx) {
        view_bsurf(ctx, c.orderU, c.orderV,
                   c.givenU.empty() ? nullptr : const_cast<double*>(c.givenU.data()), nullptr, c.nU,
                   c.nV, poles.data(), w.empty() ? nullptr : w.data(), 0, nullptr, c.closedU, 0, 0);
      });
      // Type 1 may draw nothing for an open sheet like these, so it is left out of the check for
      // output. The comparison still covers it, as two empty lists are the same.
      if (type != 1) {
        EXPECT_FALSE(a.empty()) << c.name << " type " << type;
      }
      EXPECT_TRUE(Same(a, b)) << c.name << " type " << type;
    }
  }
}

TEST(Bsurf, BoundaryRunsAndTheOuterSquare) {
  std::vector<VECTOR2D> pts = {{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}, {-1, 0}, {0.6, 0.6}, {0.7, 0.6}};
  for (short outer : {0, 1}) {
    CHUNK chunk;
    tagGBoundaries b;
    // The entry with x = -1 separates the runs: three points before it and two after. Two points
    // enclose nothing, so that run is dropped, leaving one boundary, or two with the outer square.
    ASSERT_TRUE(BsurfBoundaries(chunk, static_cast<int>(pts.size()), pts.data(), outer, &b));
    ASSERT_EQ(b.m_numBounds, outer ? 2 : 1);
    for (int k = 0; k < b.m_numBounds; ++k) {
      ASSERT_EQ(b.m_bounds[k].m_numCurves, 1);
      EXPECT_EQ(b.m_bounds[k].m_curves2d[0].m_type, VIEW_CURVE_LINESTRING + VIEW_CURVE_2D);
    }
    // The square, when asked for, comes first and moves the run to index 1, so the flag itself
    // serves as the run's index.
    const auto* run = static_cast<tagGLineString2d*>(b.m_bounds[outer].m_curves2d[0].m_curve);
    // The run points straight into the caller's array, which must therefore outlive the
    // boundaries.
    EXPECT_EQ(run->m_points, pts.data());
    EXPECT_EQ(run->m_numPoints, 3);
    if (outer) {
      const auto* sq = static_cast<tagGLineString2d*>(b.m_bounds[0].m_curves2d[0].m_curve);
      // The square repeats its first corner to close, hence five points; index 2 is the corner
      // opposite the start.
      ASSERT_EQ(sq->m_numPoints, 5);
      EXPECT_EQ(sq->m_points[2].x, 1);
      EXPECT_EQ(sq->m_points[2].y, 1);
      EXPECT_EQ(sq->m_points[4].x, 0);
    }
  }
  // Separators only, or runs too short: no boundaries.
  std::vector<VECTOR2D> none = {{-1, 0}, {0.1, 0.1}, {0.2, 0.2}, {-1, 0}, {-2, 0}};
  CHUNK chunk;
  tagGBoundaries b;
  // Finding no usable run is a success with zero boundaries, not a failure.
  ASSERT_TRUE(BsurfBoundaries(chunk, static_cast<int>(none.size()), none.data(), 0, &b));
  EXPECT_EQ(b.m_numBounds, 0);
}

// ---- Bad input ----

TEST(Adapters, BadArraysWarnOrDrawNothing) {
  std::vector<VECTOR> poles = Grid(6, 6);
  std::vector<double> nanKnots = {0.2, std::nan("")};
  std::vector<double> badWeights(36, 1.0);
  badWeights[7] = std::nan("");
  VECTOR curvePoles[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Only the first six values are set and the rest are 0. The length of 40 keeps the knot count of
  // 22 in the first case inside the array, so the order is the only thing wrong there.
  double curveKnots[40] = {0, 0, 0, 1, 1, 1};
  struct Case {
    const char* name;
    std::function<void(sVIEWCONTEXT*)> draw;
    const char* warning;  // null: nothing drawn, nothing said
  };
  const Case cases[] = {
      {"curve order 17",
       [&](sVIEWCONTEXT* c) { view_bspline(c, 17, 22, curveKnots, 4, curvePoles, nullptr, 0); },
       "viewGBspCurve, invalid m_numKnots"},
      {"curve of no poles",
       [&](sVIEWCONTEXT* c) { view_bspline(c, 3, 6, curveKnots, 0, curvePoles, nullptr, 0); },
       "viewGBspCurve, invalid m_numKnots"},
      {"surface order 17",
       [&](sVIEWCONTEXT* c) {
         view_bsurf(c, 17, 3, nullptr, nullptr, 6, 6, poles.data(), nullptr, 0, nullptr, 0, 0, 0);
       },
       "viewGBspSurface, invalid m_numKnotsU"},
      {"surface order 257 is no mesh",
       [&](sVIEWCONTEXT* c) {
         // 257 cut to eight bits would be 1, a small order that looks harmless; the warning shows
         // that it is refused at its full value.
         view_bsurf(c, 3, 257, nullptr, nullptr, 6, 6, poles.data(), nullptr, 0, nullptr, 0, 0, 0);
       },
       "viewGBspSurface, invalid m_numKnotsV"},
      {"surface negative order",
       [&](sVIEWCONTEXT* c) {
         view_bsurf(c, -3, 3, nullptr, nullptr, 6, 6, poles.data(), nullptr, 0, nullptr, 0, 0, 0);
       },
       "viewGBspSurface, invalid m_numKnotsU"},
      {"surface of no poles",
       [&](sVIEWCONTEXT* c) {
         view_bsurf(c, 3, 3, nullptr, nullptr, 6, 0, poles.data(), nullptr, 0, nullptr, 0, 0, 0);
       },
       "viewGBspSurface, invalid m_numKnotsV"},
      {"surface NaN knot",
       [&](sVIEWCONTEXT* c) {
         // Order 4 with 6 poles takes 6 - 4 = 2 interior knots, so both values of nanKnots are
         // used, the NaN among them.
         view_bsurf(c, 4, 3, nanKnots.data(), nullptr, 6, 6, poles.data(), nullptr, 0, nullptr, 0,
                    0, 0);
       },
       "viewGBspSurface, invalid m_knotsU"},
      {"surface NaN weight",
       [&](sVIEWCONTEXT* c) {
         view_bsurf(c, 3, 3, nullptr, nullptr, 6, 6, poles.data(), badWeights.data(), 0, nullptr, 0,
                    0, 0);
       },
       "viewGBspSurface, invalid m_weights"},
      {"surface null poles",
       [&](sVIEWCONTEXT* c) {
         view_bsurf(c, 3, 3, nullptr, nullptr, 6, 6, nullptr, nullptr, 0, nullptr, 0, 0, 0);
       },
       "viewGBspSurface, invalid m_numPolesU"},
      {"surface null context",
       [&](sVIEWCONTEXT*) {
         // The lambda leaves its own context unused and passes null, so the recorder stays empty
         // and only the warning can tell what happened.
         view_bsurf(nullptr, 3, 3, nullptr, nullptr, 6, 6, poles.data(), nullptr, 0, nullptr, 0, 0,
                    0);
       },
       "viewGBspSurface, VIEWCONTEXT invalid"},
      {"string negative count", [&](sVIEWCONTEXT* c) { view_cstring(c, -4, poles.data(), "pppp"); },
       nullptr},
      {"string null codes", [&](sVIEWCONTEXT* c) { view_cstring(c, 4, poles.data(), nullptr); },
       nullptr},
      {"shape null entries", [&](sVIEWCONTEXT* c) { view_cshape(c, 4, nullptr, "pppp"); }, nullptr},
      {"shape of separators", [&](sVIEWCONTEXT* c) { view_cshape(c, 4, poles.data(), "dddd"); },
       nullptr},
      {"revolved zero count",
       [&](sVIEWCONTEXT* c) {
         view_revolved_complex(c, 0, poles.data(), "pp", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 1,
                               0, 0, 0);
       },
       nullptr},
      {"projected null top",
       [&](sVIEWCONTEXT* c) { view_proj_complex(c, 4, poles.data(), nullptr, "pppp", 0, 0); },
       nullptr},
      {"projected list without curves",
       [&](sVIEWCONTEXT* c) { view_proj_complex(c, 4, poles.data(), poles.data(), "wwkk", 0, 0); },
       nullptr},
      {"shape null context", [&](sVIEWCONTEXT*) { view_cshape(nullptr, 4, poles.data(), "pppp"); },
       "viewGPlane, VIEWCONTEXT invalid"},
      {"revolved origin not finite",
       [&](sVIEWCONTEXT* c) {
         // Index 7 of the 6 by 6 grid is the pole at column 1, row 1; the three points taken from
         // there lie off the axis and are finite, so only the origin is at fault.
         view_revolved_complex(c, 3, poles.data() + 7, "ppp", {0, NAN, 0}, {1, 0, 0}, {0, 1, 0}, 0,
                               0, 1, 0, 0, 0);
       },
       "viewGRevolution, invalid m_origin"},
      {"revolved parallel axes",
       [&](sVIEWCONTEXT* c) {
         // The revolution axis comes from the cross product of the two directions given, and equal
         // directions make it zero.
         view_revolved_complex(c, 3, poles.data() + 7, "ppp", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 0, 0,
                               1, 0, 0, 0);
       },
       "viewGRevolution, zero length m_axis"},
  };
  for (const Case& c : cases) {
    // Warnings pile up outside the recorder, so they are cleared before each case; otherwise an
    // earlier message could satisfy Warned or spoil the check for silence.
    ClearWarnings();
    const auto strips = Draw(VIEW_CONTEXT_STRIPS, c.draw);
    EXPECT_TRUE(strips.empty()) << c.name;
    if (c.warning) {
      EXPECT_TRUE(Warned(c.warning)) << c.name;
    } else {
      EXPECT_TRUE(vtest::warnings().empty()) << c.name;
    }
  }
}

// Arcs with numbers that are not finite, and B-spline pieces with nonsense knots, draw
// finite output or nothing, in every context type.
TEST(Adapters, NonFiniteArcsAndPiecesDrawNoNaN) {
  const double nan = std::nan(""), inf = INFINITY;
  std::vector<Coded> lists = {
      Coded().O({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nan, 1, 0, 1),
      Coded().O({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, nan),
      Coded().O({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, inf, 1),
      Coded().O({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, 1).P(0, 0, 0).P(1, 1, 1),
      Coded().B(3, 3, 6).P(0, 0, 0).P(1, 0, 0).P(1, 1, 0).Packed('k', {0, 0, 0, nan, 1, 1}),
      Coded()
          .B(3, 3, 6)
          .P(0, 0, 0)
          .P(1, 0, 0)
          .P(1, 1, 0)
          .Packed('w', {1, -1, nan})
          .Packed('k', {0, 0, 0, 1, 1, 1}),
      Coded().B(3, 3, 6).P(0, 0, 0).P(1, inf, 0).P(1, 1, 0).Packed('k', {0, 0, 0, 1, 1, 1}),
      Coded().P(0, 0, 0).P(nan, 1, 0).P(1, 1, 0).P(0, 0, 0),
  };
  // Five context types, eight lists and four adapters make 160 drawings. Finite output is the only
  // demand, because some lists keep good pieces beside the bad one and may well draw.
  for (short type = 0; type <= 4; ++type)
    for (size_t k = 0; k < lists.size(); ++k) {
      Coded& l = lists[k];
      for (int adapter = 0; adapter < 4; ++adapter) {
        const auto strips = Draw(type, [&](sVIEWCONTEXT* c) {
          switch (adapter) {
            case 0:
              view_cstring(c, l.n(), l.entries(), l.codes.data());
              break;
            case 1:
              view_cshape(c, l.n(), l.entries(), l.codes.data());
              break;
            case 2:
              view_revolved_complex(c, l.n(), l.entries(), l.codes.data(), {3, 0, 0}, {1, 0, 0},
                                    {0, 0, 1}, 0, 0, 2, 0, 0, 1);
              break;
            default:
              // The same entries serve as base and top, so matching points coincide and the
              // rulings have zero length. Normals built from such rulings must still come out
              // finite.
              view_proj_complex(c, l.n(), l.entries(), l.entries(), l.codes.data(), 0, 1);
          }
        });
        EXPECT_TRUE(StripsFinite(strips))
            << "list " << k << " adapter " << adapter << " type " << type;
      }
    }
}

// ---- CHUNK ----

TEST(Chunk, BlocksChainAndAreReused) {
  CHUNK chunk;
  void* first = chunk.Get(1);
  ASSERT_NE(first, nullptr);
  // Sizes are counted in four-byte words, so the first block holds 8000 bytes although one byte
  // was asked for.
  EXPECT_EQ(chunk.size, 2000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  void* second = chunk.Get(12);  // three words, rounded up to keep 8-byte alignment
  // The first request of one byte was rounded up to 8 bytes.
  EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk.Get(4)) % 8, 0u);
  // A request the first block cannot hold goes to a second record; a large one gets a
  // block of its own size.
  ASSERT_NE(chunk.Get(7996), nullptr);
  // The requests so far took 8 + 16 + 8 = 32 bytes and left 7968 of 8000, too few for 7996. That
  // request in turn fills the second block, as 7996 rounds up to 8000, so the next one needs a
  // third record.
  ASSERT_NE(chunk.next, nullptr);
  ASSERT_NE(chunk.Get(40000), nullptr);
  ASSERT_NE(chunk.next->next, nullptr);
  // 40000 bytes are 10000 words, more than the usual 2000, so the block takes the size of the
  // request.
  EXPECT_EQ(chunk.next->next->size, 10000);
  EXPECT_EQ(chunk.Get(0), nullptr);
  EXPECT_EQ(chunk.Get(-5), nullptr);
  // Everything handed out before becomes free for reuse at once, so older pointers must not be
  // used after this call. The records stay chained, and the next small request gets the address of
  // the very first one again.
  chunk.UnGetAll();
  EXPECT_EQ(chunk.free, chunk.size);
  EXPECT_EQ(chunk.next->free, chunk.next->size);
  EXPECT_EQ(chunk.Get(1), first);  // memory kept
}

}  // namespace
