// Flat regions: convex fast path, decomposition of concave outlines and holes, leading
// records per context type, texture basis and coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "view/plane.h"
#include "view/tests/view_test_support.h"

namespace {

using vtest::Recorder;
using vtest::Strip;

// Floats ahead of a strip's first vertex: one vector with VIEW_STRIP_NORMAL, two with
// VIEW_STRIP_PLANE_TANGENT, none otherwise. The readers below build their offsets on this, so a
// new leading record must be added here first.
int HeaderFloats(int flags) {
  if (flags & VIEW_STRIP_NORMAL) return 3;
  if (flags & VIEW_STRIP_PLANE_TANGENT) return 6;
  return 0;
}
int VertexFloats(int flags) { return (flags & VIEW_STRIP_TEXTURE) ? 5 : 3; }

// Position is the last three floats of a vertex, after u and v if there are any. With a normal and
// texture, vertex 2 starts at 3 + 2 * 5 = 13 and its position at 13 + 5 - 3 = 15.
VECTOR Position(const Strip& s, int i) {
  const float* v = s.data.data() + HeaderFloats(s.flags) + i * VertexFloats(s.flags) +
                   VertexFloats(s.flags) - 3;
  return {v[0], v[1], v[2]};
}
// Valid for strips with VIEW_STRIP_TEXTURE; on others it would return x and y of the position
// instead.
void TexCoord(const Strip& s, int i, double* u, double* v) {
  const float* t = s.data.data() + HeaderFloats(s.flags) + i * VertexFloats(s.flags);
  *u = t[0];
  *v = t[1];
}
// Leading vector k: 0 is the normal or the first tangent, 1 the second tangent. The flags are not
// checked, so callers test them first.
VECTOR Header(const Strip& s, int k) {
  const float* h = s.data.data() + 3 * k;
  return {h[0], h[1], h[2]};
}

// Area of all triangles; every non-degenerate triangle must wind counter-clockwise about
// the strip's leading normal when it has one.
double StripArea(const std::vector<Strip>& strips) {
  double area = 0;
  for (const Strip& s : strips) {
    for (int k = 0; k + 2 < s.nVerts; ++k) {
      VECTOR a = Position(s, k), b = Position(s, k + 1), c = Position(s, k + 2);
      // Between vectors, * is the cross product and / the dot product. The length of this cross
      // product is twice the triangle's area.
      VECTOR n = (b - a) * (c - b);
      // Alternate triangles of a strip run the other way round, so odd ones are flipped before the
      // comparison with the normal.
      if (k & 1) n = VECTOR{-n.x, -n.y, -n.z};
      area += Length(n) / 2;
      if ((s.flags & VIEW_STRIP_NORMAL) && Length(n) > 1e-9) {
        EXPECT_GT(n / Header(s, 0), 0) << "triangle " << k << " against the strip normal";
      }
    }
  }
  return area;
}

// The curve points to the record and the record to the points' storage, so an Outline must stay
// where it was built: a copy would still refer to the original's members.
struct Outline {
  std::vector<VECTOR> points;
  tagGLineString record{};
  tagGTypedCurve curve{};

  explicit Outline(std::vector<VECTOR> p) : points(std::move(p)) {
    record = {points.data(), static_cast<int>(points.size()), 2};
    curve = {&record, VIEW_CURVE_LINESTRING};
  }
  void Facet(Recorder& r, VECTOR hint = {0, 0, 0}) {
    short size = static_cast<short>(points.size());
    // The call gets its own array, so the points seen through the curve stay as they were whatever
    // happens to the vertices passed in.
    std::vector<VECTOR> copy = points;
    ViewFacetShape(r.ctx, 1, &size, copy.data(), &curve, hint);
  }
};

const std::vector<VECTOR> kSquare5 = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
// Six points with no closing repeat, unlike kSquare5. The corner at (1,1) turns inward, and the
// area is 2 * 1 + 1 * 1 = 3.
const std::vector<VECTOR> kL = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

}  // namespace

TEST(FacetNormal, ConvexityAndNormal) {
  struct Case {
    const char* name;
    std::vector<VECTOR> points;
    int convex;
    VECTOR normal;
  } cases[] = {
      {"square, first repeated", kSquare5, 1, {0, 0, 1}},
      {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 1, {0, 0, -1}},
      {"L shape", kL, 0, {0, 0, 1}},
      {"all points equal", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 1, {0, 0, 0}},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, {0, 0, 0}},
  };
  for (Case& c : cases) {
    // Starts with values no case expects, so the degenerate cases pass only if a zero normal is
    // really written.
    VECTOR n{9, 9, 9};
    const int count = static_cast<int>(c.points.size());
    EXPECT_EQ(FacetNormal(count, c.points.data(), &n), c.convex) << c.name;
    EXPECT_NEAR(n.x, c.normal.x, 1e-12) << c.name;
    EXPECT_NEAR(n.y, c.normal.y, 1e-12) << c.name;
    EXPECT_NEAR(n.z, c.normal.z, 1e-12) << c.name;
    // The normal is optional: a null pointer must give the same convexity answer.
    EXPECT_EQ(FacetNormal(count, c.points.data(), nullptr), c.convex) << c.name;
  }
}

TEST(FacetShape, ConvexSquareIsOneZigZagStrip) {
  Recorder r(2);
  Outline square(kSquare5);
  square.Facet(r);
  ASSERT_EQ(r.strips.size(), 1u);
  const Strip& s = r.strips[0];
  EXPECT_EQ(s.flags, 0);
  ASSERT_EQ(s.nVerts, 5);
  // Vertices are taken alternately from both ends: 0, last, 1, last but one, 2. Points 0 and 4
  // coincide, so the first triangle has no area and the other two cover the square.
  const int order[5] = {0, 4, 1, 3, 2};
  for (int i = 0; i < 5; ++i) {
    VECTOR p = Position(s, i), w = kSquare5[order[i]];
    EXPECT_EQ(p.x, w.x) << i;
    EXPECT_EQ(p.y, w.y) << i;
  }
}

TEST(FacetShape, LeadingRecordsByContextType) {
  struct Case {
    short type;
    short texture;
    int flags;
  } cases[] = {
      {2, 0, 0},
      {2, 1, VIEW_STRIP_TEXTURE},
      {3, 0, VIEW_STRIP_NORMAL},
      {3, 1, VIEW_STRIP_NORMAL | VIEW_STRIP_TEXTURE},
      {4, 0, VIEW_STRIP_PLANE_TANGENT | VIEW_STRIP_TEXTURE},  // always textured
  };
  for (const Case& c : cases) {
    // The two shapes take different routes, convex and concave, and both must produce the same
    // record layout.
    for (const auto& shape : {kSquare5, kL}) {
      Recorder r(c.type);
      ViewSetTexture(r.ctx, c.texture);
      Outline o(shape);
      o.Facet(r);
      ASSERT_FALSE(r.strips.empty()) << c.type;
      for (const Strip& s : r.strips) {
        EXPECT_EQ(s.flags, c.flags) << "type " << c.type << " texture " << c.texture;
        // Exact length check: a record missing or written twice would shift every offset used by
        // the readers above.
        EXPECT_EQ(s.nFloats, HeaderFloats(s.flags) + s.nVerts * VertexFloats(s.flags));
        if (s.flags & VIEW_STRIP_NORMAL) {
          // Either sign is accepted here; StripArea then checks that the triangles wind about
          // whichever normal was written.
          EXPECT_NEAR(std::fabs(Header(s, 0).z), 1, 1e-6);
        }
        if (s.flags & VIEW_STRIP_PLANE_TANGENT) {
          EXPECT_NEAR(Length(Header(s, 0)), 1, 1e-6);
          EXPECT_NEAR(Length(Header(s, 1)), 1, 1e-6);
        }
      }
      // The number of points tells the shapes apart: five is the unit square, otherwise it is the
      // L with area 3.
      EXPECT_NEAR(StripArea(r.strips), shape.size() == 5 ? 1 : 3, 1e-9) << c.type;
    }
  }
}

TEST(FacetShape, HintOrientsTheTextureBasis) {
  // In type 2 nothing re-orients the normal: the hint decides the texture's t direction.
  for (double hz : {0.0, 1.0, -1.0}) {
    Recorder r(2);
    ViewSetTexture(r.ctx, 1);
    Outline square(kSquare5);
    square.Facet(r, VECTOR{0, 0, hz});
    ASSERT_EQ(r.strips.size(), 1u);
    for (int i = 0; i < r.strips[0].nVerts; ++i) {
      double u, v;
      TexCoord(r.strips[0], i, &u, &v);
      VECTOR p = Position(r.strips[0], i);
      EXPECT_NEAR(u, p.x, 1e-6);
      // A zero hint must act like +z, the outline's own normal. With -z, t runs towards -y while s
      // stays along x, so corner (0,0) gets v = 1 instead of 0.
      EXPECT_NEAR(v, hz < 0 ? 1 - p.y : p.y, 1e-6) << "hint " << hz;
    }
  }
}

TEST(FacetShape, EllipseUsesItsNormalAndMajorAxis) {
  tagGEllipse e{{5, 5, 0}, {0, 0, 1}, {0, 2, 0}, 0.5};
  std::vector<VECTOR> pts;
  for (int i = 0; i <= 16; ++i) {
    double t = 2 * M_PI * i / 16;
    // Centre + cos t * (0,2) + sin t * (-1,0): the minor half axis is half the major one, turned a
    // quarter counter-clockwise. Step 16 returns to the start, which gives 17 points.
    pts.push_back({5 - std::sin(t), 5 + 2 * std::cos(t), 0});
  }
  Recorder r(4);
  tagGTypedCurve curve{&e, VIEW_CURVE_ELLIPSE};
  short size = static_cast<short>(pts.size());
  VECTOR zero{0, 0, 0};
  ViewFacetShape(r.ctx, 1, &size, pts.data(), &curve, zero);
  ASSERT_EQ(r.strips.size(), 1u);  // convex: one strip
  const Strip& s = r.strips[0];
  EXPECT_EQ(s.nVerts, 17);
  VECTOR tu = Header(s, 0);
  EXPECT_NEAR(tu.y, 1, 1e-6);  // s runs along the major axis
  for (int i = 0; i < s.nVerts; ++i) {
    double u, v;
    TexCoord(s, i, &u, &v);
    // Along the major axis y runs from 3 to 7, so u = (y - 3) / 4 goes from 0 to 1.
    EXPECT_NEAR(u, (Position(s, i).y - 3) / 4, 1e-6);
  }
}

TEST(FacetShape, RefusesBadInput) {
  Recorder r(3);
  Outline square(kSquare5);
  VECTOR zero{0, 0, 0};
  // Each size in big fits a short, but their sum of 60000 does not; many really holds that many
  // points.
  short negative = -5, big[2] = {30000, 30000};
  std::vector<VECTOR> many(60000, VECTOR{0, 0, 0});
  ViewFacetShape(r.ctx, 1, &negative, square.points.data(), &square.curve, zero);
  ViewFacetShape(r.ctx, 2, big, many.data(), &square.curve, zero);
  ViewFacetShape(r.ctx, 0, big, many.data(), &square.curve, zero);
  // With no context nothing can reach the recorder, so this call is tested by its returning at
  // all.
  ViewFacetShape(nullptr, 1, big, many.data(), &square.curve, zero);
  EXPECT_TRUE(r.strips.empty());
}

namespace {

// Owns everything a tagGPlane refers to, linked by raw pointers: plane to bounds, to curves, to
// records, to outlines. It must outlive the ViewGPlane call and must not be copied, since the
// copy's pointers would lead back to the original.
struct PlanePlane {
  std::vector<std::vector<VECTOR>> outlines;
  std::vector<tagGLineString> records;
  std::vector<tagGTypedCurve> curves;
  std::vector<tagGBoundary> bounds;
  tagGPlane plane{};

  PlanePlane(std::vector<std::vector<VECTOR>> o, VECTOR normal, VECTOR xAxis, VECTOR origin)
      : outlines(std::move(o)) {
    // All vectors get their final size before any address is taken; growing one later could move
    // its elements and leave dangling pointers.
    records.resize(outlines.size());
    curves.resize(outlines.size());
    bounds.resize(outlines.size());
    for (size_t i = 0; i < outlines.size(); ++i) {
      records[i] = {outlines[i].data(), static_cast<int>(outlines[i].size()), 0};
      curves[i] = {&records[i], VIEW_CURVE_LINESTRING};
      bounds[i] = {};
      bounds[i].m_curves = &curves[i];
      bounds[i].m_numCurves = 1;
    }
    plane.m_origin = origin;
    plane.m_normal = normal;
    plane.m_xAxis = xAxis;
    plane.m_boundaries = {bounds.data(), static_cast<int>(bounds.size()), 0};
  }
};

const std::vector<VECTOR> kOuter = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
// Runs clockwise, against kOuter. The region left is 16 - 1 = 15.
const std::vector<VECTOR> kHole = {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}};

}  // namespace

TEST(GPlane, HoleGoesThroughDecompositionWithOuterExtents) {
  Recorder r(4);
  // ViewGPlane needs a defined view; without one it warns and draws nothing, as
  // ContextChecksAndEmptyPlanes shows.
  r.Orthographic(1);
  PlanePlane p({kOuter, kHole}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
  ViewGPlane(r.ctx, &p.plane);
  ASSERT_GT(r.strips.size(), 1u);
  for (const Strip& s : r.strips) {
    ASSERT_EQ(s.flags, VIEW_STRIP_PLANE_TANGENT | VIEW_STRIP_TEXTURE);
    EXPECT_NEAR(Header(s, 0).x, 1, 1e-6);
    for (int i = 0; i < s.nVerts; ++i) {
      double u, v;
      TexCoord(s, i, &u, &v);
      VECTOR q = Position(s, i);
      // Dividing by the outer width of 4 must hold for hole vertices too: the hole's corner (1,1)
      // gets 0.25, not 0 as its own extents would give.
      EXPECT_NEAR(u, q.x / 4, 1e-6);
      EXPECT_NEAR(v, q.y / 4, 1e-6);
    }
  }
  EXPECT_NEAR(StripArea(r.strips), 15, 1e-9);
}

TEST(GPlane, TextureDimensionsAndOutlineTypes) {
  {
    Recorder r(3);
    ViewSetTexture(r.ctx, 1);
    ViewSetTextureDimensions(r.ctx, 2, 2);
    r.Orthographic(1);
    PlanePlane p({{{3, 3, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}}}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
    ViewGPlane(r.ctx, &p.plane);
    ASSERT_EQ(r.strips.size(), 1u);
    const Strip& s = r.strips[0];
    EXPECT_EQ(s.flags, VIEW_STRIP_NORMAL | VIEW_STRIP_TEXTURE);
    // Both start on the wrong side of the expected values, so real vertices have to move them.
    double lo = 1, hi = 0;
    for (int i = 0; i < s.nVerts; ++i) {
      double u, v;
      TexCoord(s, i, &u, &v);
      lo = std::min({lo, u, v});
      hi = std::max({hi, u, v});
    }
    EXPECT_NEAR(lo, 0, 1e-6);
    // Coordinates count from the outline's own minimum, not the plane's origin, and are divided by
    // the texture size: (4 - 3) / 2 = 0.5.
    EXPECT_NEAR(hi, 0.5, 1e-6);
  }
  {
    Recorder r(0);
    r.Orthographic(1);
    PlanePlane p({kOuter, kHole}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
    ViewGPlane(r.ctx, &p.plane);
    ASSERT_EQ(r.strips.size(), 2u);  // each boundary as a polyline
    // The closing point is not repeated in the polyline.
    EXPECT_EQ(r.strips[0].nVerts, 4);
    EXPECT_EQ(r.strips[1].nVerts, 4);
    EXPECT_EQ(r.strips[0].flags, 0);
  }
}

TEST(GPlane, GeometryTransformTurnsThePlaneNormal) {
  Recorder r(3);
  r.Orthographic(1);
  // A quarter turn about x: the plane z = 0 becomes the plane y = 0.
  VECTOR origin{0, 0, 0};
  MATRIX turn{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  ViewSetGeometryTransform(r.ctx, &origin, &turn, 1, &origin);
  PlanePlane p({kOuter, kHole}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
  ViewGPlane(r.ctx, &p.plane);
  ASSERT_FALSE(r.strips.empty());
  for (const Strip& s : r.strips) EXPECT_NEAR(std::fabs(Header(s, 0).y), 1, 1e-6);
  // A rotation keeps areas. StripArea also checks the winding against the turned normal, so points
  // and normal must turn together.
  EXPECT_NEAR(StripArea(r.strips), 15, 1e-9);
}

TEST(GPlane, ContextChecksAndEmptyPlanes) {
  // Warnings left by earlier tests could otherwise satisfy the checks below.
  vtest::ClearWarnings();
  PlanePlane p({kOuter}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
  ViewGPlane(nullptr, &p.plane);
  EXPECT_TRUE(vtest::Warned("viewGPlane, VIEWCONTEXT invalid"));
  Recorder r(3);
  ViewGPlane(r.ctx, &p.plane);
  EXPECT_TRUE(vtest::Warned("viewGPlane, view not defined"));
  // From here on the view is defined, so the next two calls are stopped by the plane's contents
  // and not by the view check.
  r.Orthographic(1);
  PlanePlane two({{{0, 0, 0}, {1, 0, 0}}}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
  ViewGPlane(r.ctx, &two.plane);  // fewer than 3 points
  // Changes the shared plane, so this case comes last.
  p.plane.m_boundaries.m_numBounds = -2;
  ViewGPlane(r.ctx, &p.plane);
  EXPECT_TRUE(r.strips.empty());
}
