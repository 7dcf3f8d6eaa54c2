// Arcs, ellipses, lines and line strings: point counts at the view's half-pixel
// tolerance, stroking, the geometry transform and what each context type draws.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "view/tests/view_test_support.h"

using vtest::ClearWarnings;
using vtest::FlatSurface;
using vtest::Recorder;
using vtest::Warned;

namespace {

constexpr double kArcPi = 3.14159265358979323846;

struct CountCase {
  double radius;  // pixels (orthographic scale 1)
  double sweep;
  int points;
};

TEST(ArcTolerance, CountsFollowTheChordTable) {
  const CountCase cases[] = {
      {1, 2 * kArcPi, 5},      {100, 2 * kArcPi, 33},  {232, 2 * kArcPi, 49},   {200, 2 * kArcPi, 46},
      {231, 2 * kArcPi, 72},   {1000, 2 * kArcPi, 101}, {1e6, 2 * kArcPi, 101}, {0.5, 2 * kArcPi, 1},
      {0.4, 2 * kArcPi, 1},    {100, kArcPi / 2, 9},    {100, 1e-6, 2},      {1000, 0.01, 2},
      {12.4, 2 * kArcPi, 12},  {100, 4 * kArcPi, 65},   {100, -kArcPi / 2, 9},  {0, 2 * kArcPi, 1},
      // A sweep that is no number (from a measure that overflowed) or infinite asks for no
      // points between the ends, whatever the radius; it used to ask for a million (or
      // 101) points, all NaN when infinite.
      {100, std::nan(""), 1}, {1000, std::nan(""), 1}, {100, INFINITY, 1}, {1000, -INFINITY, 1},
  };
  Recorder r(0);
  r.Orthographic(1.0);
  for (const CountCase& k : cases) {
    VECTOR c{0, 0, 0};
    EXPECT_EQ(ViewToleranceArc(r.ctx, &c, k.radius, k.radius / 2, k.sweep), k.points)
        << "radius " << k.radius << " sweep " << k.sweep;
  }
}

TEST(ArcTolerance, TableEntriesFollowTheRule) {
  // Full circles of every whole radius below 201 pixels: ceil(pi / acos(1 - 0.5 / r)),
  // at least 4 chords.
  Recorder r(0);
  r.Orthographic(1.0);
  for (int radius = 1; radius <= 200; ++radius) {
    const int chords = std::max(4, static_cast<int>(std::ceil(kArcPi / std::acos(1 - 0.5 / radius))));
    VECTOR c{0, 0, 0};
    EXPECT_EQ(ViewToleranceArc(r.ctx, &c, radius, 0, 2 * kArcPi), chords + 1) << radius;
  }
}

TEST(ArcTolerance, PerspectiveScalesByDepth) {
  Recorder r(0);
  r.Perspective();  // eye at z = 10, 500 pixels to the picture
  VECTOR c{0, 0, 0};
  // Radius 2 at depth 10: 100 pixels.
  EXPECT_EQ(ViewToleranceArc(r.ctx, &c, 2, 2, 2 * kArcPi), 33);
  VECTOR behind{0, 0, 11};
  EXPECT_EQ(ViewToleranceArc(r.ctx, &behind, 2, 2, 2 * kArcPi), 100);
  VECTOR at{0, 0, 10};
  EXPECT_EQ(ViewToleranceArc(r.ctx, &at, 2, 2, 2 * kArcPi), 100);
}

// Largest distance of a chord's midpoint from the circle, in pixels.
double WorstSagitta(const std::vector<VECTOR>& pts, double radius) {
  double worst = 0;
  for (size_t k = 1; k < pts.size(); ++k) {
    const VECTOR m = (pts[k] + pts[k - 1]) / 2.0;
    worst = std::max(worst, radius - std::sqrt(m / m));
  }
  return worst;
}

TEST(ArcStroke, StrokedCirclesStayWithinHalfAPixel) {
  Recorder r(0);
  r.Orthographic(1.0);
  for (double radius : {1.0, 3.0, 17.0, 100.0, 199.6, 231.0, 232.0, 600.0}) {
    tagGEllipse e{{0, 0, 0}, {0, 0, 1}, {radius, 0, 0}, 1.0};
    const int n = ViewToleranceGEllipse(r.ctx, &e);
    std::vector<VECTOR> pts(n);
    ViewStrokeGEllipse(r.ctx, &e, n, pts.data(), nullptr);
    // The table rows 201-231 are coarser than the rule by design; the rest hold.
    if (radius < 200.5 || radius >= 232) {
      EXPECT_LE(WorstSagitta(pts, radius), 0.5) << radius;
    }
    EXPECT_NEAR(pts.front().x, radius, 1e-9 * radius);
    EXPECT_NEAR(pts.back().x, radius, 1e-9 * radius);
    EXPECT_NEAR(pts.back().y, 0, 1e-9 * radius);
  }
}

TEST(ArcStroke, RecurrenceMatchesDirectEvaluation) {
  VECTOR c{1, 2, 3}, U{1, 0, 0}, V{0, 0.6, 0.8};
  const int n = 37;
  std::vector<VECTOR> pts(n), tan(n);
  ViewStrokeArc(&c, &U, &V, 5, 2, 0.3, 4.0, n, pts.data(), tan.data());
  for (int i = 0; i < n; ++i) {
    const double t = 0.3 + 4.0 * i / (n - 1);
    EXPECT_NEAR(pts[i].x, 1 + 5 * std::cos(t), 1e-12);
    EXPECT_NEAR(pts[i].y, 2 + 2 * std::sin(t) * 0.6, 1e-12);
    // Direction of travel, scaled so the major radius gives length 1.
    EXPECT_NEAR(tan[i].x, -std::sin(t), 1e-12);
    EXPECT_NEAR(tan[i].z, 0.4 * std::cos(t) * 0.8, 1e-12);
  }
  // A negative sweep reverses the tangents.
  ViewStrokeArc(&c, &U, &V, 5, 5, 0.0, -1.0, 2, pts.data(), tan.data());
  EXPECT_NEAR(tan[0].y, -0.6, 1e-12);
}

TEST(ArcStroke, SinglePointCases) {
  VECTOR c{1, 2, 3}, U{1, 0, 0}, V{0, 1, 0};
  VECTOR p[1], t[1] = {{9, 9, 9}};
  ViewStrokeArc(&c, &U, &V, 2, 1, kArcPi / 2, 1.0, 1, p, t);
  EXPECT_NEAR(p[0].x, 1, 1e-15);
  EXPECT_NEAR(p[0].y, 3, 1e-15);
  ViewStrokeArc(&c, &U, &V, 0, 0, kArcPi / 2, 1.0, 1, p, t);
  EXPECT_EQ(p[0].x, 1);
  EXPECT_EQ(p[0].z, 3);
  EXPECT_EQ(t[0].x, 0);
  EXPECT_EQ(t[0].y, 0);
  // Both radii zero over several points: all at the center, zero tangents.
  VECTOR q[3], tq[3];
  ViewStrokeArc(&c, &U, &V, 0, 0, 0, 1.0, 3, q, tq);
  EXPECT_EQ(q[2].y, 2);
  EXPECT_EQ(tq[1].x, 0);
}

TEST(ArcStroke, ArcSweepRules) {
  Recorder r(0);
  r.Orthographic(1.0);
  // Start = end: sweep 0, every point coincides.
  tagGArc same{{0, 0, 0}, {0, 0, 1}, {50, 0, 0}, 1.0, 1.0, 1.0};
  VECTOR p[4];
  ViewStrokeGArc(r.ctx, &same, 4, p, nullptr);
  EXPECT_NEAR(p[0].x, p[3].x, 1e-12);
  EXPECT_NEAR(p[0].y, p[3].y, 1e-12);
  // End below start: the difference plus a full turn.
  tagGArc wrap{{0, 0, 0}, {0, 0, 1}, {50, 0, 0}, 1.0, kArcPi / 2, 0.0};
  const int n = ViewToleranceGArc(r.ctx, &wrap);
  tagGArc threeQuarter{{0, 0, 0}, {0, 0, 1}, {50, 0, 0}, 1.0, 0.0, 1.5 * kArcPi};
  EXPECT_EQ(n, ViewToleranceGArc(r.ctx, &threeQuarter));
  std::vector<VECTOR> pts(n);
  ViewStrokeGArc(r.ctx, &wrap, n, pts.data(), nullptr);
  EXPECT_NEAR(pts.front().y, 50, 1e-9);
  EXPECT_NEAR(pts.back().x, 50, 1e-9);
  for (int k = 0; k < n; ++k) {
    const double t = kArcPi / 2 + 1.5 * kArcPi * k / (n - 1);
    EXPECT_NEAR(pts[k].x, 50 * std::cos(t), 1e-9);
    EXPECT_NEAR(pts[k].y, 50 * std::sin(t), 1e-9);
  }
}

TEST(ArcStroke, GeometryTransformMovesTheArc) {
  Recorder r(0);
  r.Orthographic(1.0);
  VECTOR origin{1, 1, 0}, dest{10, 20, 30};
  MATRIX rz{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // +90 degrees about z
  ViewSetGeometryTransform(r.ctx, &origin, &rz, 3.0, &dest);
  tagGArc arc{{1, 1, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 0.0, kArcPi / 2};
  VECTOR p[2];
  ViewStrokeGArc(r.ctx, &arc, 2, p, nullptr);
  // Start point (3, 1, 0): relative (2, 0, 0) -> rotated (0, 2, 0) -> scaled (0, 6, 0).
  EXPECT_NEAR(p[0].x, 10, 1e-12);
  EXPECT_NEAR(p[0].y, 26, 1e-12);
  // End point (1, 2, 0): relative (0, 1, 0) -> (-1, 0, 0) -> (-3, 0, 0).
  EXPECT_NEAR(p[1].x, 7, 1e-12);
  EXPECT_NEAR(p[1].y, 20, 1e-12);
  // The points of other elements go the same way.
  VECTOR q[1] = {{3, 1, 0}};
  ViewTransformVertices(r.ctx, 1, q);
  EXPECT_NEAR(q[0].y, 26, 1e-12);
  // The count sees the scaled radius: 2 * 3 = 6 pixels.
  EXPECT_EQ(ViewToleranceGArc(r.ctx, &arc), 3);
  // Only a translation: points move by destination - origin.
  MATRIX I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  ViewSetGeometryTransform(r.ctx, &origin, &I, 1.0, &dest);
  VECTOR m[1] = {{0, 0, 0}};
  ViewTransformVertices(r.ctx, 1, m);
  EXPECT_EQ(m[0].x, 9);
  EXPECT_EQ(m[0].z, 30);
}

TEST(ArcStroke, ClockwiseParameterPlaneEllipse) {
  Recorder r(0);
  tagGEllipse2d cw{{0.5, 0.5}, {0.25, 0}, 1.0, 0};
  tagGEllipse2d ccw{{0.5, 0.5}, {0.25, 0}, 1.0, 1};
  VECTOR2D a[5], b[5];
  ViewStrokeGEllipse2d(r.ctx, &cw, 5, a);
  ViewStrokeGEllipse2d(r.ctx, &ccw, 5, b);
  EXPECT_NEAR(a[1].y, 0.25, 1e-15);  // a quarter turn: V = (U.y, -U.x) = (0, -1)
  EXPECT_NEAR(b[1].y, 0.75, 1e-15);
  // With the surface's parameter mapping active, points are mapped (not clamped).
  r.ctx->mapActive = 1;
  r.ctx->mapOrigin = {0.5, 0};
  r.ctx->mapScaleU = 2;
  r.ctx->mapScaleV = 1;
  ViewStrokeGEllipse2d(r.ctx, &ccw, 5, b);
  EXPECT_NEAR(b[0].x, 0.5, 1e-15);
  EXPECT_NEAR(b[2].x, -0.5, 1e-15);
}

TEST(ArcTolerance, ParameterPlaneCurvesAreMeasuredOnTheSurface) {
  Recorder r(0);
  r.Orthographic(1.0);
  tagGEllipse2d e{{0.5, 0.5}, {0.1, 0}, 1.0, 1};
  EXPECT_EQ(ViewToleranceGEllipse2d(r.ctx, &e), 0);  // no surface installed
  FlatSurface flat;
  r.ctx->currentSurface = &flat;
  // Diagonal of the 0.2 x 0.2 box: 28.3 units; half of it, 14.1 pixels -> 12 chords.
  EXPECT_EQ(ViewToleranceGEllipse2d(r.ctx, &e), 13);
  tagGArc2d half{{0.5, 0.5}, {0.1, 0}, 1.0, 1, 0.0, kArcPi};
  EXPECT_EQ(ViewToleranceGArc2d(r.ctx, &half), 7);
  r.ctx->currentSurface = nullptr;
}

TEST(LineStroke, LinesAndTheirTangents) {
  Recorder r(0);
  tagGLine line{{1, 1, 1}, {0, 2, 0}, -1, 2};
  VECTOR p[2], t[2];
  ViewStrokeGLine(r.ctx, &line, 5, p, t);
  EXPECT_EQ(p[0].y, -1);
  EXPECT_EQ(p[1].y, 5);
  EXPECT_EQ(t[0].y, 1);
  EXPECT_EQ(t[1].y, 1);
  // A zero-length line gets zero tangents.
  tagGLine dot{{1, 1, 1}, {0, 0, 0}, 0, 1};
  ViewStrokeGLine(r.ctx, &dot, 2, p, t);
  EXPECT_EQ(t[0].x, 0);
  EXPECT_EQ(t[0].y, 0);
}

TEST(LineStroke, SplitLineStringDoublesInteriorPoints) {
  Recorder r(0);
  VECTOR pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {4, 2, 0}};
  tagGLineString ls{pts, 4, 0};
  EXPECT_EQ(ViewToleranceGLineString(r.ctx, &ls, 1), 6);
  EXPECT_EQ(ViewToleranceGLineString(r.ctx, &ls, 0), 4);
  VECTOR out[6], tan[6];
  ViewStrokeGLineString(r.ctx, &ls, 6, out, tan);
  const double xs[6] = {0, 1, 1, 1, 1, 4};
  const double ys[6] = {0, 0, 0, 2, 2, 2};
  const double tx[6] = {1, 1, 0, 0, 1, 1};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(out[k].x, xs[k]) << k;
    EXPECT_EQ(out[k].y, ys[k]) << k;
    EXPECT_EQ(tan[k].x, tx[k]) << k;
  }
  // Room for 5 only: the 4 plain points and no tangents.
  VECTOR five[5], tan5[5];
  for (VECTOR& v : tan5) v = {7, 7, 7};
  ViewStrokeGLineString(r.ctx, &ls, 5, five, tan5);
  EXPECT_EQ(five[3].x, 4);
  EXPECT_EQ(tan5[0].x, 7);
  // Room for fewer than the points: nothing at all.
  VECTOR three[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  ViewStrokeGLineString(r.ctx, &ls, 3, three, nullptr);
  EXPECT_EQ(three[0].x, 9);
}

// ---- Elements ----

TEST(ArcElements, ContextChecks) {
  tagGArc arc{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1, 0, 1};
  tagGEllipse ell{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1};
  tagGLine line{{0, 0, 0}, {1, 0, 0}, 0, 1};
  VECTOR pts[2] = {{0, 0, 0}, {1, 0, 0}};
  tagGLineString ls{pts, 2, 0};
  struct Case {
    const char* name;
    std::function<void(sVIEWCONTEXT*)> draw;
  };
  const Case cases[] = {
      {"viewGArc", [&](sVIEWCONTEXT* c) { ViewGArc(c, &arc); }},
      {"viewGEllipse", [&](sVIEWCONTEXT* c) { ViewGEllipse(c, &ell); }},
      {"viewGLine", [&](sVIEWCONTEXT* c) { ViewGLine(c, &line); }},
      {"viewGLineString", [&](sVIEWCONTEXT* c) { ViewGLineString(c, &ls); }},
  };
  for (const Case& k : cases) {
    ClearWarnings();
    k.draw(nullptr);
    EXPECT_TRUE(Warned(std::string(k.name) + ", VIEWCONTEXT invalid"));
    Recorder r(0);
    ClearWarnings();
    k.draw(r.ctx);
    EXPECT_TRUE(Warned(std::string(k.name) + ", view not defined"));
    EXPECT_TRUE(r.strips.empty());
  }
}

TEST(ArcElements, WireFrameArcIsOnePolyline) {
  Recorder r(0);
  r.Orthographic(1.0);
  tagGArc arc{{0, 0, 0}, {0, 0, 1}, {100, 0, 0}, 1.0, 0.0, kArcPi / 2};
  ViewGArc(r.ctx, &arc);
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(r.strips[0].nVerts, 9);
  EXPECT_EQ(r.strips[0].flags, 0);
  EXPECT_NEAR(r.strips[0].data[24 + 1], 100, 1e-4);
  // A tiny arc draws nothing.
  tagGArc tiny{{0, 0, 0}, {0, 0, 1}, {0.25, 0, 0}, 1.0, 0.0, kArcPi};
  ViewGArc(r.ctx, &tiny);
  EXPECT_EQ(r.strips.size(), 1u);
}

TEST(ArcElements, SurfaceContextsDrawLinesOnlyWhenAsked) {
  VECTOR pts[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  tagGLineString open{pts, 3, 0};
  tagGLineString filled{pts, 3, 2};
  tagGArc arc{{0, 0, 0}, {0, 0, 1}, {10, 0, 0}, 1.0, 0.0, 1.0};
  tagGLine line{{0, 0, 0}, {1, 0, 0}, 0, 5};
  for (short type = 2; type <= 4; ++type) {
    Recorder r(type);
    r.Orthographic(1.0);
    ViewGLineString(r.ctx, &open);
    ViewGLineString(r.ctx, &filled);
    ViewGArc(r.ctx, &arc);
    ViewGLine(r.ctx, &line);
    const auto polylines = [&]() {
      int n = 0;
      for (const auto& s : r.strips) n += (s.flags & VIEW_STRIP_POLYLINE) ? 1 : 0;
      return n;
    };
    // Only the filled line string is drawn, as a filled region.
    EXPECT_EQ(polylines(), 0) << type;
    ViewEnableLinear(r.ctx, 1);
    r.strips.clear();
    ViewGLineString(r.ctx, &open);
    ViewGLineString(r.ctx, &filled);  // filled regions are never lines
    ViewGArc(r.ctx, &arc);
    ViewGLine(r.ctx, &line);
    EXPECT_EQ(polylines(), 3) << type;
    for (const auto& s : r.strips) {
      if (s.flags & VIEW_STRIP_POLYLINE) {
        EXPECT_EQ(s.nFloats, 3 * s.nVerts);
      }
    }
  }
}

TEST(ArcElements, FilledEllipseZigZagsAcross) {
  Recorder r(3);
  r.Orthographic(1.0);
  tagGEllipse e{{0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 1.0};  // 3 pixels: 7 points
  ViewGEllipse(r.ctx, &e);
  ASSERT_EQ(r.strips.size(), 1u);
  const auto& s = r.strips[0];
  EXPECT_EQ(s.flags, VIEW_STRIP_NORMAL);
  EXPECT_EQ(s.nVerts, 7);
  EXPECT_EQ(s.nFloats, 3 + 21);
  EXPECT_EQ(s.data[2], -1);  // negated record normal
  std::vector<VECTOR> pts(7);
  ViewStrokeGEllipse(r.ctx, &e, 7, pts.data(), nullptr);
  const int order[7] = {0, 6, 1, 5, 2, 4, 3};
  for (int k = 0; k < 7; ++k) {
    EXPECT_NEAR(s.data[3 + 3 * k], pts[order[k]].x, 1e-6) << k;
    EXPECT_NEAR(s.data[4 + 3 * k], pts[order[k]].y, 1e-6) << k;
  }
}

TEST(ArcElements, FilledEllipseHeadersAndTexture) {
  tagGEllipse e{{1, 1, 0}, {0, 0, 1}, {4, 0, 0}, 0.5};
  {
    Recorder r(2);
    r.Orthographic(1.0);
    ViewGEllipse(r.ctx, &e);
    ASSERT_EQ(r.strips.size(), 1u);
    EXPECT_EQ(r.strips[0].flags, 0);
    EXPECT_EQ(r.strips[0].nFloats, 3 * r.strips[0].nVerts);
  }
  {
    Recorder r(4);
    r.Orthographic(1.0);
    ViewSetTexture(r.ctx, 1);
    ViewGEllipse(r.ctx, &e);
    ASSERT_EQ(r.strips.size(), 1u);
    const auto& s = r.strips[0];
    EXPECT_EQ(s.flags, VIEW_STRIP_TEXTURE | VIEW_STRIP_PLANE_TANGENT);
    // Plane tangents U0 = (1,0,0) and U0 x N = (0,-1,0).
    EXPECT_EQ(s.data[0], 1);
    EXPECT_EQ(s.data[4], -1);
    // First vertex: the point at angle 0, (5, 1): u = (4 + 4) / (2 b) = 2, v = 2 / 4.
    EXPECT_NEAR(s.data[6], 2.0, 1e-6);
    EXPECT_NEAR(s.data[7], 0.5, 1e-6);
    EXPECT_NEAR(s.data[8], 5.0, 1e-6);
  }
  {
    Recorder r(2);
    r.Orthographic(1.0);
    ViewSetTexture(r.ctx, 1);
    ViewSetTextureDimensions(r.ctx, 1, 8);
    ViewGEllipse(r.ctx, &e);
    ASSERT_EQ(r.strips.size(), 1u);
    EXPECT_NEAR(r.strips[0].data[0], 1.0, 1e-6);  // (4 + 4) / 8
  }
}

TEST(ArcElements, WireFrameEllipseClosesOnItself) {
  Recorder r(1);
  r.Orthographic(1.0);
  tagGEllipse e{{0, 0, 0}, {0, 0, 1}, {100, 0, 0}, 0.5};
  ViewGEllipse(r.ctx, &e);
  ASSERT_EQ(r.strips.size(), 1u);
  const auto& d = r.strips[0].data;
  EXPECT_EQ(r.strips[0].nVerts, 33);
  EXPECT_NEAR(d[0], d[d.size() - 3], 1e-4);
  EXPECT_NEAR(d[1], d[d.size() - 2], 1e-4);
}

}  // namespace
