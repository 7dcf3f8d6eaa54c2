// B-spline surfaces through ViewGBspSurface: crack-free facets with the surface's area,
// normals and tangents across the surface, texture coordinates over [0, 1], iso-line
// counts and their 300-point limit in the line contexts, and surfaces trimmed by their
// boundaries (kept areas, iso-lines that stop at the boundary, the 300 crossings of a
// line, bad boundaries).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

#include "view/bsurf.h"
#include "view/tests/view_test_support.h"

using vtest::Clamped;
using vtest::Recorder;
using vtest::Surface;

namespace {

constexpr double kBsurfDrawPi = 3.14159265358979323846;

Surface Bicubic() {
  std::vector<VECTOR> p;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) p.push_back({c * 0.5, r * 0.5, 0.4 * std::sin(r + 2.0 * c)});
  return Surface(4, 4, 5, 5, p, Clamped(4, 5), Clamped(4, 5));
}

// Radius 1, height 2, an exact quarter circle through the weights.
Surface QuarterCylinder() {
  const double h = std::sqrt(0.5);
  return Surface(3, 2, 3, 2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
                 {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {1, h, 1, 1, h, 1});
}

// Area of the surface from a fine grid of its points.
double GridArea(const Surface& s) {
  Recorder r(2);
  r.Orthographic(40);
  VBSURF e;
  if (!e.Setup(r.ctx, &s.record)) return 0;
  const int n = 400;
  std::vector<VECTOR> p((n + 1) * (n + 1));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) e.UVToPointTan(double(j) / n, double(i) / n, &p[i * (n + 1) + j], nullptr, nullptr);
  double area = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const VECTOR a = p[i * (n + 1) + j], b = p[i * (n + 1) + j + 1];
      const VECTOR c = p[(i + 1) * (n + 1) + j], d = p[(i + 1) * (n + 1) + j + 1];
      area += Length((b - a) * (d - a)) / 2 + Length((d - a) * (c - a)) / 2;
    }
  return area;
}

int FloatsPerVertex(int flags) {
  return 3 + ((flags & VIEW_STRIP_TEXTURE) ? 2 : 0) + ((flags & VIEW_STRIP_VERTEX_NORMAL) ? 3 : 0) +
         ((flags & VIEW_STRIP_TANGENTS) ? 6 : 0);
}

using Key = vtest::StripKey;  // s t x y z

struct Facets {
  vtest::StripMesh mesh;
  // Normal (type 3) or tanU x tanV (type 4) and position of every vertex.
  std::vector<std::pair<VECTOR, VECTOR>> normals;
  float sMin = 1e9f, sMax = -1e9f, tMin = 1e9f, tMax = -1e9f;
};

Facets Collect(const std::vector<vtest::Strip>& strips) {
  Facets f;
  for (const vtest::Strip& s : strips) {
    const int n = FloatsPerVertex(s.flags);
    EXPECT_EQ(s.nFloats, n * s.nVerts);
    std::vector<Key> v;
    for (int k = 0; k + n <= s.nFloats; k += n) {
      const float* q = &s.data[k];
      const float* xyz = q + n - 3;
      v.push_back({q[0], q[1], xyz[0], xyz[1], xyz[2]});
      f.sMin = std::min(f.sMin, q[0]);
      f.sMax = std::max(f.sMax, q[0]);
      f.tMin = std::min(f.tMin, q[1]);
      f.tMax = std::max(f.tMax, q[1]);
      const VECTOR at{xyz[0], xyz[1], xyz[2]};
      if (s.flags & VIEW_STRIP_VERTEX_NORMAL) f.normals.push_back({{q[2], q[3], q[4]}, at});
      if (s.flags & VIEW_STRIP_TANGENTS) {
        const VECTOR tu{q[2], q[3], q[4]}, tv{q[5], q[6], q[7]};
        f.normals.push_back({tu * tv, at});
      }
    }
    f.mesh.Add(v);
  }
  return f;
}

bool OnBorder(const Key& k) { return k[0] == 0 || k[0] == 1 || k[1] == 0 || k[1] == 1; }

TEST(BspSurfaceDraw, FacetsWithoutCracksWithTheSurfaceArea) {
  struct Case {
    const char* name;
    Surface s;
    bool cylinder;
  };
  const Case cases[] = {{"bicubic", Bicubic(), false},
                        {"rational quarter cylinder", QuarterCylinder(), true}};
  for (const Case& k : cases) {
    const double area = k.cylinder ? kBsurfDrawPi : GridArea(k.s);
    ASSERT_GT(area, 0);
    for (short type : {2, 3, 4})
      for (double scale : {40.0, 400.0}) {
        SCOPED_TRACE(std::string(k.name) + " type " + std::to_string(type) + " at " +
                     std::to_string(scale));
        Recorder r(type, 1 << 16);
        r.Orthographic(scale);
        ViewSetTexture(r.ctx, 1);
        Surface s = k.s;
        vtest::ClearWarnings();
        ViewGBspSurface(r.ctx, &s.record);
        EXPECT_TRUE(vtest::warnings().empty());
        ASSERT_FALSE(r.strips.empty());
        const Facets f = Collect(r.strips);
        int border = 0;
        for (const auto& [edge, uses] : f.mesh.edges) {
          if (uses == 1 && OnBorder(edge.first) && OnBorder(edge.second)) {
            ++border;
            continue;
          }
          EXPECT_EQ(uses, 2);
        }
        EXPECT_GT(border, 0);
        // At the coarse scale the wavy bicubic's long thin triangles measure a few percent
        // more than the surface: its area is held at the fine scale.
        if (k.cylinder || scale > 100) {
          EXPECT_NEAR(f.mesh.area, area, area * 0.005);
        }
        EXPECT_EQ(f.sMin, 0);
        EXPECT_EQ(f.sMax, 1);
        EXPECT_EQ(f.tMin, 0);
        EXPECT_EQ(f.tMax, 1);
        EXPECT_EQ(f.normals.empty(), type == 2);
        // On the cylinder the normal (tanU x tanV, not normalised) runs radially.
        if (k.cylinder) {
          for (const auto& [n, p] : f.normals) {
            const VECTOR radial{p.x, p.y, 0};
            EXPECT_NEAR(std::fabs(n / radial) / (Length(n) * Length(radial)), 1, 1e-4);
          }
        }
      }
  }
}

// Lines of constant u, then of constant v: one per pole, or segment count + 1; a closed
// direction skips its line at 0.
TEST(BspSurfaceDraw, IsoLineCounts) {
  std::vector<VECTOR> p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) p.push_back({double(c), double(r), 0.3 * ((r + c) & 1)});
  const struct {
    short type;
    unsigned char closedU;
    short segU, segV;
    int lines;
  } cases[] = {{0, 0, 0, 0, 8}, {1, 0, 0, 0, 8}, {0, 2, 0, 0, 7}, {1, 0, 10, 0, 15},
               {0, 0, 10, 3, 15}};
  for (const auto& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type) + " closedU " + std::to_string(k.closedU) +
                 " segments " + std::to_string(k.segU) + " " + std::to_string(k.segV));
    Recorder r(k.type, 1 << 16);
    r.Orthographic(40);
    ViewSetUVSegments(r.ctx, k.segU, k.segV);
    Surface s(4, 4, 4, 4, p, Clamped(4, 4), Clamped(4, 4));
    s.record.m_closedU = k.closedU;
    ViewGBspSurface(r.ctx, &s.record);
    ASSERT_EQ(static_cast<int>(r.strips.size()), k.lines);
    // The first line lies at u = 0 (x = 0), or at u = 1/3 when u is closed; the first
    // line of constant v follows the u lines at v = 0.
    const int firstV = k.lines - (k.segV ? k.segV + 1 : 4);
    EXPECT_NEAR(r.strips[0].data[0], k.closedU ? 1 : 0, 1e-6);
    EXPECT_NEAR(r.strips[firstV].data[1], 0, 1e-6);
    for (const auto& strip : r.strips) {
      EXPECT_GE(strip.nVerts, 2);
      EXPECT_EQ(strip.nFloats, 3 * strip.nVerts);
    }
    EXPECT_NEAR(r.strips.back().data[1], 3, 1e-6);
  }
}

// Columns that need more than 300 points at the view, seen at 1000 pixels a unit: a
// linear column of 500 poles, or a cubic one of 60, its poles a unit apart in y and
// zig-zagging 3 units in x. Each line of constant u (z = u) is cut at 300 points, from
// its start to its end; the lines of constant v follow.
TEST(BspSurfaceDraw, IsoLinesStopAtThreeHundredPoints) {
  for (int order : {2, 4}) {
    SCOPED_TRACE("order " + std::to_string(order));
    const int poles = order == 2 ? 500 : 60;
    std::vector<VECTOR> p;
    for (int r = 0; r < poles; ++r)
      for (int c = 0; c < 2; ++c) p.push_back({(r % 2) * 3.0, double(r), double(c)});
    Recorder r(0, 1 << 16);
    r.Orthographic(1000);
    ViewSetUVSegments(r.ctx, 2, 2);
    Surface s(2, order, 2, poles, p, Clamped(2, 2), Clamped(order, poles));
    ViewGBspSurface(r.ctx, &s.record);
    ASSERT_EQ(r.strips.size(), 6u);
    for (int line = 0; line < 3; ++line) {
      const vtest::Strip& st = r.strips[line];
      ASSERT_EQ(st.nVerts, VIEW_MAX_ROW_POINTS) << line;
      EXPECT_EQ(st.data[2], line * 0.5f);
      EXPECT_EQ(st.data[1], 0);
      EXPECT_FLOAT_EQ(st.data[3 * (st.nVerts - 1) + 1], poles - 1);
      for (int k = 1; k < st.nVerts; ++k) EXPECT_GE(st.data[3 * k + 1], st.data[3 * k - 2]);
    }
    for (int line = 3; line < 6; ++line) EXPECT_EQ(r.strips[line].nVerts, 2) << line;
  }
}

// The parameter mapping is on while the surface is drawn only when its knots do not run
// over [0, 1]: knots over [2, 5] map u by (u - 2) / 3. It is off again afterwards.
TEST(BspSurfaceDraw, ParameterMappingFollowsTheKnotRange) {
  struct Seen {
    short active = -1;
    double originU = 0, originV = 0, scaleU = 0, scaleV = 0;
  };
  const auto look = [](sVIEWCONTEXT* c, int, int, int, void* user) {
    auto* seen = static_cast<Seen*>(user);
    *seen = {c->mapActive, c->mapOrigin.x, c->mapOrigin.y, c->mapScaleU, c->mapScaleV};
  };
  const struct {
    std::vector<double> knotsU;
    short active;
    double originU, scaleU;
  } cases[] = {{{0, 0, 1, 1}, 0, 0, 0}, {{2, 2, 5, 5}, 1, 2, 1.0 / 3}};
  for (const auto& k : cases) {
    for (short type : {0, 2}) {
      Recorder r(type, 1 << 16);
      r.Orthographic(40);
      Seen seen;
      ViewSetEOSFunction(r.ctx, look, &seen);
      Surface s(2, 2, 2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, k.knotsU, {0, 0, 1, 1});
      ViewGBspSurface(r.ctx, &s.record);
      EXPECT_EQ(seen.active, k.active) << type;
      if (k.active) {
        EXPECT_EQ(seen.originU, k.originU);
        EXPECT_EQ(seen.originV, 0);
        EXPECT_DOUBLE_EQ(seen.scaleU, k.scaleU);
        EXPECT_EQ(seen.scaleV, 1);
      }
      EXPECT_EQ(r.ctx->mapActive, 0);
      EXPECT_EQ(r.ctx->currentSurface, nullptr);
    }
  }
}

// A boundary without curves strokes to no points: nothing is drawn, in any context type
// and without a message.
TEST(BspSurfaceDraw, EmptyBoundaryDrawsNothing) {
  tagGBoundary bound{};
  for (short type : {0, 1, 2, 3, 4}) {
    Recorder r(type, 1 << 16);
    r.Orthographic(40);
    Surface s = Bicubic();
    s.record.m_boundaries.m_bounds = &bound;
    s.record.m_boundaries.m_numBounds = 1;
    vtest::ClearWarnings();
    ViewGBspSurface(r.ctx, &s.record);
    EXPECT_TRUE(r.strips.empty()) << type;
    EXPECT_TRUE(vtest::warnings().empty()) << type;
    EXPECT_EQ(r.ctx->currentSurface, nullptr);
  }
}

// ---- Trimmed surfaces ----

// Trimming boundaries of a surface record, with their storage.
struct Boundaries {
  std::deque<tagGEllipse2d> ellipses;
  std::deque<tagGLineString2d> strings;
  std::deque<std::vector<VECTOR2D>> points;
  std::deque<std::vector<tagGTypedCurve2d>> curves;
  std::vector<tagGBoundary> bounds;

  // A full ellipse of radii a (along u) and b; counter-clockwise or clockwise.
  Boundaries& Ellipse(double cx, double cy, double a, double b, bool ccw) {
    ellipses.push_back({{cx, cy}, {a, 0}, b / a, static_cast<unsigned char>(ccw)});
    return Add({&ellipses.back(), VIEW_CURVE_2D + VIEW_CURVE_ELLIPSE});
  }
  Boundaries& Circle(double cx, double cy, double r, bool ccw) {
    return Ellipse(cx, cy, r, r, ccw);
  }
  Boundaries& Polyline(std::vector<VECTOR2D> p) {
    points.push_back(std::move(p));
    strings.push_back({points.back().data(), static_cast<int>(points.back().size())});
    return Add({&strings.back(), VIEW_CURVE_2D + VIEW_CURVE_LINESTRING});
  }
  Boundaries& OuterSquare() { return Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}); }
  Boundaries& Add(tagGTypedCurve2d c) {
    curves.push_back({c});
    return *this;
  }
  void Attach(tagGBspSurface& s) {
    bounds.clear();
    for (auto& c : curves) {
      tagGBoundary b{};
      b.m_curves2d = c.data();
      b.m_numCurves = static_cast<int>(c.size());
      bounds.push_back(b);
    }
    s.m_boundaries = {bounds.data(), static_cast<int>(bounds.size()), 0};
  }
};

// x = u, y = v: a flat unit square, and a bicubic bump over it whose projection onto the
// xy-plane is its parameter square.
Surface Bilinear(std::vector<double> knots = {0, 0, 1, 1}) {
  return Surface(2, 2, 2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, knots, {0, 0, 1, 1});
}

Surface Bump() {
  std::vector<VECTOR> p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      p.push_back({c / 3.0, r / 3.0, (r == 1 || r == 2) && (c == 1 || c == 2) ? 0.8 : 0.0});
  return Surface(4, 4, 4, 4, p, Clamped(4, 4), Clamped(4, 4));
}

// The xy-area of the triangles of strips of positions only.
double ProjectedArea(const std::vector<vtest::Strip>& strips) {
  double area = 0;
  for (const vtest::Strip& st : strips) {
    EXPECT_EQ(st.nFloats, 3 * st.nVerts);
    const float* q = st.data.data();
    for (int k = 0; k + 2 < st.nVerts; ++k) {
      const float* a = q + 3 * k;
      const float* b = a + 3;
      const float* c = b + 3;
      area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
  }
  return area;
}

// At `scale` pixels a unit, or in perspective (about 50 pixels a unit) when it is 0.
std::vector<vtest::Strip> DrawTrimmed(Surface s, Boundaries& b, short type, double scale) {
  Recorder r(type, 1 << 16);
  if (scale > 0)
    r.Orthographic(scale);
  else
    r.Perspective();
  if (type < 2) ViewSetUVSegments(r.ctx, 10, 10);
  b.Attach(s.record);
  ViewGBspSurface(r.ctx, &s.record);
  EXPECT_EQ(r.ctx->currentSurface, nullptr);
  EXPECT_EQ(r.ctx->mapActive, 0);
  return r.strips;
}

struct TrimCase {
  const char* name;
  Boundaries bounds;
  double area;
};

std::vector<TrimCase> TrimCases() {
  const double r = 0.3, disc = kBsurfDrawPi * r * r;
  std::vector<TrimCase> cases(15);
  cases[0] = {"circle ccw", {}, disc};
  cases[0].bounds.Circle(0.5, 0.5, r, true);
  cases[1] = {"circle cw", {}, disc};
  cases[1].bounds.Circle(0.5, 0.5, r, false);
  cases[2] = {"outer square and circle ccw", {}, 1 - disc};
  cases[2].bounds.OuterSquare().Circle(0.5, 0.5, r, true);
  cases[3] = {"outer square and circle cw", {}, 1 - disc};
  cases[3].bounds.OuterSquare().Circle(0.5, 0.5, r, false);
  cases[4] = {"circle with a hole", {}, disc - kBsurfDrawPi * 0.01};
  cases[4].bounds.Circle(0.5, 0.5, r, true).Circle(0.5, 0.5, 0.1, false);
  cases[5] = {"off-centre circle", {}, kBsurfDrawPi * 0.04};
  cases[5].bounds.Circle(0.3, 0.65, 0.2, true);
  // Boundaries that leave the square keep their part inside it.
  cases[6] = {"half disc over the u-low edge", {}, disc / 2};
  cases[6].bounds.Circle(0, 0.5, r, true);
  cases[7] = {"outer square minus a half disc", {}, 1 - disc / 2};
  cases[7].bounds.OuterSquare().Circle(0.5, 1, r, false);
  // ... also when they pass outside a corner.
  cases[8] = {"quarter disc at the high corner", {}, kBsurfDrawPi * 0.25 / 4};
  cases[8].bounds.Circle(1, 1, 0.5, true);
  cases[9] = {"square past the u-high v-low corner", {}, 0.25};
  cases[9].bounds.Polyline({{0.5, -1}, {2, -1}, {2, 0.5}, {0.5, 0.5}, {0.5, -1}});
  cases[10] = {"triangle round three corners", {}, 0.5};
  cases[10].bounds.Polyline({{-1, -1}, {2, -1}, {-1, 2}, {-1, -1}});
  // Loops that touch the border at single points, there where the tree is split.
  cases[11] = {"diamond touching every side", {}, 0.5};
  cases[11].bounds.Polyline({{1, 0.5}, {0.5, 0}, {0, 0.5}, {0.5, 1}, {1, 0.5}});
  cases[12] = {"triangle touching two sides", {}, 0.2};
  cases[12].bounds.Polyline({{1, 0.5}, {0.5, 0}, {0.2, 0.5}, {1, 0.5}});
  // Loops with single points beyond a side (the part inside: the loop cut to the square).
  cases[13] = {"triangle poking out at v high", {}, 0.225};
  cases[13].bounds.Polyline({{0.5, 1.5}, {0.2, 0.5}, {0.8, 0.5}, {0.5, 1.5}});
  cases[14] = {"diamond past every side", {}, 0.7622539215686275};
  cases[14].bounds.Polyline({{1.01, 0.5}, {0.5, -0.01}, {-0.5, 0.5}, {0.5, 1.5}, {1.01, 0.5}});
  return cases;
}

TEST(TrimmedBspSurface, KeptArea) {
  struct Shape {
    const char* name;
    Surface s;
  };
  const Shape shapes[] = {{"bilinear", Bilinear()}, {"bicubic bump", Bump()}};
  for (const Shape& shape : shapes)
    for (TrimCase& c : TrimCases())
      for (double scale : {0.0, 100.0, 1000.0}) {
        SCOPED_TRACE(std::string(shape.name) + ", " + c.name + " at " + std::to_string(scale));
        vtest::ClearWarnings();
        const double area = ProjectedArea(DrawTrimmed(shape.s, c.bounds, 2, scale));
        // Boundaries are stroked and thinned to half a pixel: at 100 pixels a unit the
        // polygon of a circle of radius 0.3 falls about 1.5 % short of the disc; at 50 (in
        // perspective) one of radius 0.2, 10 pixels, about 4.5 %.
        const double tolerance = scale == 0 ? 0.06 : scale < 1000 ? 0.03 : 0.005;
        EXPECT_NEAR(area, c.area, c.area * tolerance);
        EXPECT_TRUE(vtest::warnings().empty());
      }
}

// A flat square whose x runs unevenly with u (x = u (1 + 4 u) / 5): a trimmed leaf places
// the boundary by its parameters along the chords between its vertices, so the tree is
// divided until every midpoint lies within half a pixel of its chord's middle, not only
// of its chord. The hole then keeps its place in x, and the kept area is the square minus
// its image.
TEST(TrimmedBspSurface, HoleOnAnUnevenlyParametrisedSurface) {
  const auto x = [](double u) { return u * (1 + 4 * u) / 5; };
  const double u0 = 0.2, u1 = 0.45, v0 = 0.3, v1 = 0.7;
  for (double scale : {400.0, 1000.0}) {
    SCOPED_TRACE(scale);
    Surface s(3, 2, 3, 2, {{0, 0, 0}, {0.1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.1, 1, 0}, {1, 1, 0}},
              {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1});
    Boundaries b;
    b.OuterSquare().Polyline({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}});
    const double area = ProjectedArea(DrawTrimmed(s, b, 2, scale));
    EXPECT_NEAR(area, 1 - (x(u1) - x(u0)) * (v1 - v0), 1 / scale);
  }
}

// Boundaries are given in knot units: on knots over [2, 5] in u an ellipse of radii 0.9
// and 0.3 about (3.5, 0.5) is the circle of radius 0.3 about the square's centre.
TEST(TrimmedBspSurface, BoundariesFollowTheKnotRange) {
  Boundaries b;
  b.Ellipse(3.5, 0.5, 0.9, 0.3, true);
  const double area = ProjectedArea(DrawTrimmed(Bilinear({2, 2, 5, 5}), b, 2, 400));
  EXPECT_NEAR(area, kBsurfDrawPi * 0.09, kBsurfDrawPi * 0.09 * 0.005);
}

// Line contexts: the boundaries drawn on the surface, then iso-lines that run inside the
// kept region and end on its boundary.
TEST(TrimmedBspSurface, IsoLinesStopAtTheBoundary) {
  const double r = 0.3;
  for (bool outer : {false, true})
    for (short type : {0, 1}) {
      SCOPED_TRACE(std::string(outer ? "outside" : "inside") + " the circle, type " +
                   std::to_string(type));
      Boundaries b;
      if (outer) b.OuterSquare();
      b.Circle(0.5, 0.5, r, true);
      const std::vector<vtest::Strip> strips = DrawTrimmed(Bump(), b, type, 400);
      const int loops = outer ? 2 : 1;
      ASSERT_GT(static_cast<int>(strips.size()), loops);
      // The circle (the last loop) lies on the circle of radius r.
      const vtest::Strip& circle = strips[loops - 1];
      double largest = 0;
      for (int k = 0; k < circle.nVerts; ++k) {
        const double d = std::hypot(circle.data[3 * k] - 0.5, circle.data[3 * k + 1] - 0.5);
        largest = std::max(largest, d);
        EXPECT_LT(std::fabs(d - r), 0.002);
      }
      EXPECT_NEAR(largest, r, 1e-5);
      int uLines = 0, vLines = 0;
      for (size_t i = loops; i < strips.size(); ++i) {
        const vtest::Strip& st = strips[i];
        ASSERT_GE(st.nVerts, 2);
        const float* a = st.data.data();
        const float* z = a + 3 * (st.nVerts - 1);
        const bool alongV = a[0] == z[0];
        (alongV ? uLines : vLines) += 1;
        for (const float* e : {a, z}) {
          const double d = std::hypot(e[0] - 0.5, e[1] - 0.5);
          const bool onBorder = e[0] == 0 || e[0] == 1 || e[1] == 0 || e[1] == 1;
          if (!(outer && onBorder)) {
            EXPECT_NEAR(d, r, 0.002) << e[0] << " " << e[1];
          }
        }
        // Inside the circle, or outside it with the outer square.
        for (int k = 1; k + 1 < st.nVerts; ++k) {
          const double d = std::hypot(a[3 * k] - 0.5, a[3 * k + 1] - 0.5);
          EXPECT_EQ(d > r, outer) << a[3 * k] << " " << a[3 * k + 1];
        }
      }
      // Lines at 0.3 ... 0.7 in each direction within the circle's box; with the outer
      // square those at 0.1 ... 0.9, cut in two where they cross the circle.
      EXPECT_EQ(uLines, outer ? 9 + 5 : 5);
      EXPECT_EQ(vLines, outer ? 9 + 5 : 5);
    }
}

// Crossings of an iso-line with a boundary, in a line context with the lines at 0, 0.5
// and 1 (only those strictly inside the boundaries' box are drawn): a line that touches a
// vertex without crossing adds no crossing, one that passes through a vertex adds one,
// and an odd count loses its last interval end.
TEST(TrimmedBspSurface, IsoLineCrossings) {
  struct Case {
    const char* name;
    std::vector<VECTOR2D> boundary;
    // Expected lines after the boundary: the fixed parameter and the interval.
    std::vector<std::array<double, 3>> uLines, vLines;
  } cases[] = {
      {"notch touching u = 0.5, crossed by v = 0.5",
       {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.3}, {0.5, 0.5}, {0.8, 0.7}, {0.8, 0.8}, {0.2, 0.8},
        {0.2, 0.2}},
       {{0.5, 0.2, 0.8}},
       {{0.5, 0.2, 0.5}}},
      {"diamond with vertices on both lines",
       {{0.5, 0.2}, {0.8, 0.5}, {0.5, 0.8}, {0.2, 0.5}, {0.5, 0.2}},
       {{0.5, 0.2, 0.8}},
       {{0.5, 0.2, 0.8}}},
      {"open boundary: one crossing of u = 0.5",
       {{0.2, 0.8}, {0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}},
       {},
       {{0.5, 0.2, 0.8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r(0, 1 << 16);
    r.Orthographic(100);
    ViewSetUVSegments(r.ctx, 2, 2);
    Boundaries b;
    b.Polyline(c.boundary);
    Surface s = Bilinear();
    b.Attach(s.record);
    ViewGBspSurface(r.ctx, &s.record);
    ASSERT_EQ(r.strips.size(), 1 + c.uLines.size() + c.vLines.size());
    EXPECT_GE(r.strips[0].nVerts, static_cast<int>(c.boundary.size()));
    for (size_t i = 0; i < c.uLines.size() + c.vLines.size(); ++i) {
      const bool uLine = i < c.uLines.size();
      const auto& want = uLine ? c.uLines[i] : c.vLines[i - c.uLines.size()];
      const vtest::Strip& st = r.strips[1 + i];
      const float* a = st.data.data();
      const float* z = a + 3 * (st.nVerts - 1);
      EXPECT_FLOAT_EQ(a[uLine ? 0 : 1], want[0]);
      EXPECT_FLOAT_EQ(z[uLine ? 0 : 1], want[0]);
      EXPECT_FLOAT_EQ(a[uLine ? 1 : 0], want[1]);
      EXPECT_FLOAT_EQ(z[uLine ? 1 : 0], want[2]);
    }
  }
}

// A closed comb between u = 0.3 and 0.7 rising from v0 by h a tooth edge, closed along
// u = 0.9: each of its (even) `edges` tooth edges crosses the line u = 0.5 once, at its
// middle, which `at` receives in the order of the loop.
std::vector<VECTOR2D> Comb(double v0, double h, int edges, std::vector<double>* at) {
  std::vector<VECTOR2D> p;
  for (int k = 0; k <= edges; ++k) {
    p.push_back({k % 2 ? 0.3 : 0.7, v0 + k * h});
    if (k < edges) at->push_back(v0 + (k + 0.5) * h);
  }
  p.push_back({0.9, v0 + edges * h});
  p.push_back({0.9, v0});
  p.push_back({0.7, v0});
  return p;
}

// An iso-line that crosses the boundaries more than 300 times keeps the first 300
// crossings in the order of the loops, sorted, and draws their 150 intervals: one comb
// of 400 edges, and a comb of 250 edges before one of 100 below it (all 250 and the
// lowest 50 of the second). The store of crossings is never passed.
TEST(TrimmedBspSurface, IsoLineKeepsItsFirstThreeHundredCrossings) {
  struct Teeth {
    double v0, h;
    int edges;
  };
  const struct {
    const char* name;
    std::vector<Teeth> combs;
  } cases[] = {{"one comb", {{0.1, 0.002, 400}}},
               {"two combs", {{0.45, 0.0018, 250}, {0.1, 0.003, 100}}}};
  constexpr size_t kKept = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boundaries b;
    std::vector<double> crossings;
    for (const Teeth& t : c.combs) b.Polyline(Comb(t.v0, t.h, t.edges, &crossings));
    ASSERT_GT(crossings.size(), kKept);
    crossings.resize(kKept);
    std::sort(crossings.begin(), crossings.end());
    // At 1000 pixels a unit the teeth lie pixels apart and the thinning keeps them.
    Recorder r(0, 1 << 16);
    r.Orthographic(1000);
    ViewSetUVSegments(r.ctx, 2, 2);
    Surface s = Bilinear();
    b.Attach(s.record);
    ViewGBspSurface(r.ctx, &s.record);
    std::vector<const vtest::Strip*> lines;  // along u = 0.5
    for (const vtest::Strip& st : r.strips) {
      bool along = true;
      for (int k = 0; k < st.nVerts; ++k) along = along && st.data[3 * k] == 0.5f;
      if (along) lines.push_back(&st);
    }
    ASSERT_EQ(lines.size(), kKept / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
      const vtest::Strip& st = *lines[i];
      ASSERT_EQ(st.nVerts, 2) << i;
      EXPECT_NEAR(st.data[1], crossings[2 * i], 1e-6) << i;
      EXPECT_NEAR(st.data[4], crossings[2 * i + 1], 1e-6) << i;
    }
  }
}

// A trimmed line takes its spacing from the points its column asks for, at most 300: on
// a linear column of 500 poles (y = 499 v) the line u = 0.5 inside a rectangle from
// v = 0.05 to 0.95 has trunc(0.9 * 299) = 269 points between its ends, evenly spaced.
TEST(TrimmedBspSurface, LineSpacingFromThreeHundredPoints) {
  const int poles = 500;
  std::vector<VECTOR> p;
  for (int r = 0; r < poles; ++r)
    for (int c = 0; c < 2; ++c) p.push_back({(r % 2) * 3.0, double(r), double(c)});
  Surface s(2, 2, 2, poles, p, Clamped(2, 2), Clamped(2, poles));
  Boundaries b;
  b.Polyline({{0.2, 0.05}, {0.8, 0.05}, {0.8, 0.95}, {0.2, 0.95}, {0.2, 0.05}});
  Recorder r(0, 1 << 16);
  r.Orthographic(1000);
  ViewSetUVSegments(r.ctx, 2, 2);
  b.Attach(s.record);
  ViewGBspSurface(r.ctx, &s.record);
  // The rectangle, the line u = 0.5 and the line v = 0.5.
  ASSERT_EQ(r.strips.size(), 3u);
  const vtest::Strip& line = r.strips[1];
  const int interior = 269;
  ASSERT_EQ(line.nVerts, interior + 2);
  for (int k = 0; k < line.nVerts; ++k) {
    EXPECT_FLOAT_EQ(line.data[3 * k + 2], 0.5f) << k;
    EXPECT_NEAR(line.data[3 * k + 1], 499 * (0.05 + k * 0.9 / (interior + 1)), 1e-3) << k;
  }
  EXPECT_EQ(r.strips[2].nVerts, 2);
}

// The patch tree covers the boundaries' box, widened by 0.001 where it stays within the
// square: a box of [0.2, 0.6] x [0, 1] is divided over [0.199, 0.601] x [0, 1].
TEST(TrimmedBspSurface, TreeOverTheBoundaryBox) {
  Recorder r(2, 1 << 16);
  r.Orthographic(100);
  Boundaries b;
  b.Polyline({{0.2, 0}, {0.6, 0}, {0.6, 1}, {0.2, 1}, {0.2, 0}});
  Surface s = Bump();
  b.Attach(s.record);
  ViewGBspSurface(r.ctx, &s.record);
  const PATCHZERO& z = r.ctx->patches;
  EXPECT_DOUBLE_EQ(z.c0.u, 0.199);
  EXPECT_DOUBLE_EQ(z.c3.u, 0.601);
  EXPECT_EQ(z.c0.v, 0);
  EXPECT_EQ(z.c3.v, 1);
  EXPECT_NEAR(ProjectedArea(r.strips), 0.4, 0.4 * 0.005);
}

// Boundaries that cannot be drawn: fewer than 3 points in all, points that are not finite,
// a boundary array that is missing; and points far outside the square. Nothing crashes
// or hangs.
TEST(TrimmedBspSurface, BadBoundaries) {
  const double nan = std::nan("");
  enum Drawn { kNothing, kLinesOnly, kAnything };
  struct Case {
    const char* name;
    std::vector<std::vector<VECTOR2D>> polylines;
    bool warned;
    Drawn drawn;
  } cases[] = {
      {"two points", {{{0.2, 0.2}, {0.8, 0.8}}}, false, kNothing},
      {"a point in each of two boundaries", {{{0.2, 0.2}}, {{0.8, 0.8}}}, false, kNothing},
      // An open boundary is drawn as a polyline in the line contexts; the trimmer needs
      // loops of 4 points or more.
      {"three points, not a loop", {{{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}}}, false, kLinesOnly},
      {"not a number", {{{0.2, 0.2}, {0.8, 0.2}, {nan, 0.8}, {0.2, 0.2}}}, true, kNothing},
      {"infinite", {{{0.2, 0.2}, {HUGE_VAL, 0.2}, {0.5, 0.8}, {0.2, 0.2}}}, true, kNothing},
      {"far outside", {{{0.2, 0.2}, {1e300, 0.2}, {0.5, -1e300}, {0.2, 0.2}}}, false, kAnything},
  };
  for (const Case& c : cases)
    for (short type : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
      Boundaries b;
      for (const auto& p : c.polylines) b.Polyline(p);
      vtest::ClearWarnings();
      const std::vector<vtest::Strip> strips = DrawTrimmed(Bump(), b, type, 100);
      EXPECT_EQ(vtest::Warned("viewGBspSurface, invalid m_boundaries"), c.warned);
      if (c.drawn == kNothing || (c.drawn == kLinesOnly && type >= 2)) {
        EXPECT_TRUE(strips.empty());
      }
      if (c.drawn == kLinesOnly && type < 2) {
        EXPECT_FALSE(strips.empty());
      }
    }
  Recorder r(2, 1 << 16);
  r.Orthographic(100);
  Surface s = Bump();
  s.record.m_boundaries = {nullptr, 3, 0};
  ViewGBspSurface(r.ctx, &s.record);
  EXPECT_TRUE(r.strips.empty());
}

}  // namespace
