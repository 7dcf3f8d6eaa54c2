// Surfaces of revolution and ruled surfaces: side areas and caps against analytic
// values in every strip form, the join walk of two rows, wire-frame choices, the
// degenerate inputs (poles, a cone's apex, a zero axis, a zero sweep) and the warnings.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "view/tests/view_test_support.h"
#include "view/traverse.h"

using vtest::ClearWarnings;
using vtest::StripPosition;
using vtest::StripsFinite;
using vtest::Recorder;
using vtest::Strip;
using vtest::Warned;

namespace {

constexpr double kSweepPi = 3.14159265358979323846;

int SweepHeaderFloats(int flags) {
  if (flags & VIEW_STRIP_POLYLINE) return 0;
  if (flags & VIEW_STRIP_NORMAL) return 3;
  if (flags & VIEW_STRIP_PLANE_TANGENT) return 6;
  return 0;
}

int PerVertex(const Strip& s) { return (s.nFloats - SweepHeaderFloats(s.flags)) / s.nVerts; }

// The vertex's floats (texture, normal or tangents, position) of strip s.
const float* Vertex(const Strip& s, int v) {
  return s.data.data() + SweepHeaderFloats(s.flags) + v * PerVertex(s);
}


double TriangleArea(const VECTOR& a, const VECTOR& b, const VECTOR& c) {
  return 0.5 * Length((b - a) * (c - a));
}

double SweepStripArea(const std::vector<Strip>& strips, size_t from = 0, size_t to = SIZE_MAX) {
  double area = 0;
  for (size_t k = from; k < strips.size() && k < to; ++k) {
    const Strip& s = strips[k];
    for (int v = 0; v + 2 < s.nVerts; ++v)
      area += TriangleArea(StripPosition(s, v), StripPosition(s, v + 1), StripPosition(s, v + 2));
  }
  return area;
}


// A half circle of radius 1 in the xz-plane from (0, 0, -1) through (1, 0, 0) to
// (0, 0, 1): turned about z it makes the unit sphere.
tagGArc HalfCircle() {
  tagGArc arc{};
  arc.m_center = {0, 0, 0};
  arc.m_normal = {0, -1, 0};
  arc.m_majorAxis = {0, 0, -1};
  arc.m_axisRatio = 1;
  arc.m_startAngle = 0;
  arc.m_endAngle = kSweepPi;
  return arc;
}

tagGEllipse Circle(double z) { return {{0, 0, z}, {0, 0, 1}, {1, 0, 0}, 1}; }

struct SphereFixture {
  tagGArc arc = HalfCircle();
  tagGTypedCurve profile{&arc, VIEW_CURVE_ARC};
  tagGRevolution rev{{0, 0, 0}, {0, 0, 1}, 2 * kSweepPi, &profile};
};

struct CylinderFixture {
  tagGEllipse base = Circle(0), top = Circle(2);
  tagGTypedCurve b{&base, VIEW_CURVE_ELLIPSE}, t{&top, VIEW_CURVE_ELLIPSE};
  tagGRuled ruled{&b, &t};
};

struct FormCase {
  short type;
  short texture;
};
const FormCase kForms[] = {{2, 0}, {3, 0}, {4, 0}, {2, 1}, {3, 1}, {4, 1}};

// ---- Join walk ----

TEST(JoinWalk, PairsSpreadTheShorterRowEvenly) {
  struct Case {
    int P, L;
    std::vector<std::pair<int, int>> pairs;
  };
  const Case cases[] = {
      {3, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 4}}},
      {2, 9, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 8}}},
      {4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {1, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (JOINWALK w(c.P, c.L); w.More(); w.Step()) got.push_back({w.k, w.j});
    EXPECT_EQ(got, c.pairs) << c.P << " x " << c.L;
  }
}

// ---- Side areas in every strip form ----

TEST(Revolution, SphereSideAreaInEveryForm) {
  for (const FormCase& f : kForms) {
    for (double sweep : {2 * kSweepPi, kSweepPi / 2}) {
      Recorder r(f.type);
      r.Orthographic(1000);
      ViewSetTexture(r.ctx, f.texture);
      SphereFixture s;
      s.rev.m_sweep = sweep;
      ViewGRevolution(r.ctx, &s.rev);
      ASSERT_FALSE(r.strips.empty());
      EXPECT_TRUE(StripsFinite(r.strips));
      const double expected = 4 * kSweepPi * (sweep / (2 * kSweepPi));
      EXPECT_NEAR(SweepStripArea(r.strips), expected, 0.005 * expected)
          << "type " << f.type << " texture " << f.texture << " sweep " << sweep;
    }
  }
}

TEST(Ruled, CylinderSideAreaInEveryForm) {
  for (const FormCase& f : kForms) {
    Recorder r(f.type);
    r.Orthographic(1000);
    ViewSetTexture(r.ctx, f.texture);
    CylinderFixture c;
    ViewGRuled(r.ctx, &c.ruled);
    ASSERT_FALSE(r.strips.empty());
    EXPECT_TRUE(StripsFinite(r.strips));
    EXPECT_NEAR(SweepStripArea(r.strips), 4 * kSweepPi, 0.005 * 4 * kSweepPi)
        << "type " << f.type << " texture " << f.texture;
  }
}

// Vertex normals of the sphere are radial, all on one side of the surface; turning the
// other way turns them over.
TEST(Revolution, SphereNormalsAreRadialAndFollowTheSweep) {
  double side[2] = {0, 0};
  for (int neg = 0; neg < 2; ++neg) {
    Recorder r(3);
    r.Orthographic(200);
    SphereFixture s;
    s.rev.m_sweep = neg ? -kSweepPi / 2 : kSweepPi / 2;
    ViewGRevolution(r.ctx, &s.rev);
    ASSERT_FALSE(r.strips.empty());
    for (const Strip& st : r.strips) {
      ASSERT_EQ(st.flags, VIEW_STRIP_VERTEX_NORMAL);
      for (int v = 0; v < st.nVerts; ++v) {
        const float* n = Vertex(st, v);
        const VECTOR N{n[0], n[1], n[2]}, P = StripPosition(st, v);
        const double d = N / Unit(P);
        EXPECT_NEAR(std::fabs(d), 1.0, 1e-3);
        if (side[neg] == 0) side[neg] = d;
        EXPECT_GT(d * side[neg], 0) << "normals on both sides";
      }
    }
  }
  EXPECT_LT(side[0] * side[1], 0);
}

// ---- Caps ----

TEST(Revolution, CapsAreTheProfileAtBothEndsOfTheSweep) {
  struct Case {
    double sweep;
    VECTOR endPlane;  // normal of the plane the end cap lies in
  };
  const Case cases[] = {{kSweepPi / 2, {1, 0, 0}}, {2 * kSweepPi, {0, 1, 0}}, {-kSweepPi / 2, {1, 0, 0}}};
  for (const Case& c : cases) {
    for (short type : {2, 3, 4}) {
      Recorder plain(type), capped(type);
      plain.Orthographic(1000);
      capped.Orthographic(1000);
      ViewSetCaps(capped.ctx, 1);
      SphereFixture s;
      s.rev.m_sweep = c.sweep;
      ViewGRevolution(plain.ctx, &s.rev);
      SphereFixture s2;
      s2.rev.m_sweep = c.sweep;
      ViewGRevolution(capped.ctx, &s2.rev);
      EXPECT_EQ(capped.ctx->capCount, 2);
      const size_t side = plain.strips.size();
      ASSERT_GT(capped.strips.size(), side + 1);
      // The caps follow the side strips: the half disc at the start (plane y = 0, x >= 0)
      // and, turned by the sweep, at the end.
      const double half = kSweepPi / 2;
      const double caps = SweepStripArea(capped.strips, side);
      EXPECT_NEAR(caps, 2 * half, 0.005 * 2 * half) << c.sweep << " type " << type;
      const auto inPlane = [&](const Strip& st, const VECTOR& normal, const VECTOR& inside) {
        for (int v = 0; v < st.nVerts; ++v) {
          const VECTOR P = StripPosition(st, v);
          if (std::fabs(P / normal) > 1e-5 || P / inside < -1e-5) return false;
        }
        return true;
      };
      // The side of the axis each cap lies on, within its plane.
      const VECTOR endInside = c.endPlane.y == 0 ? VECTOR{0, c.sweep > 0 ? 1.0 : -1.0, 0}
                                                 : VECTOR{1, 0, 0};
      double startArea = 0, endArea = 0;
      for (size_t k = side; k < capped.strips.size(); ++k) {
        const Strip& st = capped.strips[k];
        const double a = SweepStripArea(capped.strips, k, k + 1);
        if (inPlane(st, {0, 1, 0}, {1, 0, 0}))
          startArea += a;
        else if (inPlane(st, c.endPlane, endInside))
          endArea += a;
        else
          ADD_FAILURE() << "cap strip off both end planes, sweep " << c.sweep;
      }
      // A full turn puts both caps in the plane y = 0.
      if (c.sweep < 2 * kSweepPi) {
        EXPECT_NEAR(startArea, half, 0.005 * half) << c.sweep << " type " << type;
        EXPECT_NEAR(endArea, half, 0.005 * half) << c.sweep << " type " << type;
      }
    }
  }
}

TEST(Ruled, CapsAreTheBaseAndTopDiscs) {
  Recorder plain(3), capped(3);
  plain.Orthographic(1000);
  capped.Orthographic(1000);
  ViewSetCaps(capped.ctx, 1);
  CylinderFixture c1, c2;
  ViewGRuled(plain.ctx, &c1.ruled);
  ViewGRuled(capped.ctx, &c2.ruled);
  EXPECT_EQ(capped.ctx->capCount, 2);
  const size_t side = plain.strips.size();
  ASSERT_GT(capped.strips.size(), side + 1);
  double area[2] = {0, 0};
  for (size_t k = side; k < capped.strips.size(); ++k) {
    const Strip& st = capped.strips[k];
    ASSERT_TRUE(st.flags & VIEW_STRIP_NORMAL);
    const double z = StripPosition(st, 0).z;
    const int which = z > 1 ? 1 : 0;
    for (int v = 0; v < st.nVerts; ++v) EXPECT_NEAR(StripPosition(st, v).z, which ? 2 : 0, 1e-6);
    EXPECT_NEAR(std::fabs(st.data[2]), 1, 1e-6) << "cap normal along the axis";
    area[which] += SweepStripArea(capped.strips, k, k + 1);
  }
  EXPECT_NEAR(area[0], kSweepPi, 0.005 * kSweepPi);
  EXPECT_NEAR(area[1], kSweepPi, 0.005 * kSweepPi);
}

// The normal of a filled strip (type 3: its leading normal; type 4: tu x tv of its
// plane-tangent record), after checking that the strip's triangles turn
// counter-clockwise around it.
VECTOR CapNormal(const Strip& st, short type) {
  VECTOR n;
  if (type == 3) {
    EXPECT_TRUE(st.flags & VIEW_STRIP_NORMAL);
    n = {st.data[0], st.data[1], st.data[2]};
  } else {
    EXPECT_TRUE(st.flags & VIEW_STRIP_PLANE_TANGENT);
    const VECTOR tu{st.data[0], st.data[1], st.data[2]};
    n = tu * VECTOR{st.data[3], st.data[4], st.data[5]};
  }
  for (int v = 0; v + 2 < st.nVerts; ++v) {
    const VECTOR a = StripPosition(st, v), b = StripPosition(st, v + 1),
                 c = StripPosition(st, v + 2);
    const double w = (((b - a) * (c - b)) / n) * ((v & 1) ? -1 : 1);
    EXPECT_GE(w, -1e-9) << "triangle " << v << " turns against the normal";
  }
  return n;
}

// Draws an element (draw(context)) with and without caps at the given type and checks
// every strip that the caps add: cap(first point, &outward) names the cap (0 or 1) the
// strip belongs to and the direction its normal must have. Both caps must be drawn.
template <typename Draw, typename Cap>
void CheckCapNormals(short type, Draw draw, Cap cap) {
  Recorder plain(type), capped(type);
  plain.Orthographic(200);
  capped.Orthographic(200);
  ViewSetCaps(capped.ctx, 1);
  draw(plain.ctx);
  draw(capped.ctx);
  ASSERT_EQ(capped.ctx->capCount, 2);
  int seen[2] = {0, 0};
  for (size_t i = plain.strips.size(); i < capped.strips.size(); ++i) {
    const Strip& st = capped.strips[i];
    VECTOR outward;
    const int which = cap(StripPosition(st, 0), &outward);
    ++seen[which];
    SCOPED_TRACE("cap " + std::to_string(which) + " strip " + std::to_string(i));
    EXPECT_NEAR(CapNormal(st, type) / outward, 1, 1e-6);
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

// Each cap faces away from the solid: the base cap's normal (or, in type 4, the normal of
// its plane-tangent record) points from the top toward the base, the top cap's the other
// way, whichever way the outlines run and whether the facetter takes its fast path
// (circles, a square) or decomposes the outline (an L shape). The strip's triangles
// turn counter-clockwise around the normal, so that normal and winding agree.
TEST(Ruled, CapNormalsPointAwayFromTheSolid) {
  // Closed outlines in z = 0; the top is the same outline at z = 2, run as given or
  // reversed.
  const std::vector<VECTOR> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  const std::vector<VECTOR> ell = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0},
                                   {1, 2, 0}, {0, 2, 0}, {0, 0, 0}};
  const struct {
    const char* name;
    const std::vector<VECTOR>* outline;  // null: circles
    bool baseReversed, topReversed;
  } cases[] = {
      {"circles", nullptr, false, false},
      {"circles, top turned", nullptr, false, true},
      {"square", &square, false, false},
      {"square, base reversed", &square, true, false},
      {"square, top reversed", &square, false, true},
      {"L shape", &ell, false, false},
      {"L shape, base reversed", &ell, true, false},
      {"L shape, top reversed", &ell, false, true},
  };
  for (const auto& k : cases) {
    for (short type : {3, 4}) {
      SCOPED_TRACE(std::string(k.name) + ", type " + std::to_string(type));
      tagGEllipse baseCircle = Circle(0), topCircle = Circle(2);
      if (k.topReversed) topCircle.m_normal = {0, 0, -1};
      std::vector<VECTOR> bp, tp;
      if (k.outline) {
        bp = *k.outline;
        tp = *k.outline;
        for (VECTOR& p : tp) p.z = 2;
        if (k.baseReversed) std::reverse(bp.begin(), bp.end());
        if (k.topReversed) std::reverse(tp.begin(), tp.end());
      }
      tagGLineString bl{bp.data(), static_cast<int>(bp.size()), 0};
      tagGLineString tl{tp.data(), static_cast<int>(tp.size()), 0};
      tagGTypedCurve b = k.outline ? tagGTypedCurve{&bl, VIEW_CURVE_LINESTRING}
                                   : tagGTypedCurve{&baseCircle, VIEW_CURVE_ELLIPSE};
      tagGTypedCurve t = k.outline ? tagGTypedCurve{&tl, VIEW_CURVE_LINESTRING}
                                   : tagGTypedCurve{&topCircle, VIEW_CURVE_ELLIPSE};
      tagGRuled ruled{&b, &t};
      CheckCapNormals(
          type, [&](sVIEWCONTEXT* c) { ViewGRuled(c, &ruled); },
          [](const VECTOR& p, VECTOR* outward) {
            *outward = {0, 0, p.z > 1 ? 1.0 : -1.0};
            return p.z > 1 ? 1 : 0;
          });
    }
  }
}

// A quarter turn of a square or an L-shaped profile (in the plane y = 0, x >= 1) about
// z, either way: the start cap faces back against the sweep, the end cap (in the plane
// x = 0) away from the swept solid, toward -x.
TEST(Revolution, CapNormalsPointAwayFromTheSolid) {
  const std::vector<VECTOR> square = {{1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  const std::vector<VECTOR> ell = {{1, 0, 0}, {3, 0, 0}, {3, 0, 1}, {2, 0, 1},
                                   {2, 0, 2}, {1, 0, 2}, {1, 0, 0}};
  for (const auto* profile : {&square, &ell}) {
    for (double sweep : {kSweepPi / 2, -kSweepPi / 2}) {
      for (short type : {3, 4}) {
        SCOPED_TRACE(std::to_string(profile->size()) + " points, sweep " +
                     std::to_string(sweep) + ", type " + std::to_string(type));
        std::vector<VECTOR> points = *profile;
        tagGLineString ls{points.data(), static_cast<int>(points.size()), 0};
        tagGTypedCurve curve{&ls, VIEW_CURVE_LINESTRING};
        tagGRevolution rev{{0, 0, 0}, {0, 0, 1}, sweep, &curve};
        CheckCapNormals(
            type, [&](sVIEWCONTEXT* c) { ViewGRevolution(c, &rev); },
            [sweep](const VECTOR& p, VECTOR* outward) {
              const bool start = std::fabs(p.y) < 1e-6;
              *outward = start ? VECTOR{0, sweep > 0 ? -1.0 : 1.0, 0} : VECTOR{-1, 0, 0};
              return start ? 0 : 1;
            });
      }
    }
  }
}

// ---- Degenerate input ----

TEST(Revolution, ZeroOrInvalidAxisAndSweepDrawNothing) {
  struct Case {
    VECTOR axis;
    double sweep;
    const char* warning;
  };
  const Case cases[] = {
      {{0, 0, 0}, kSweepPi, "viewGRevolution, zero length m_axis"},
      {{NAN, 0, 1}, kSweepPi, "viewGRevolution, zero length m_axis"},
      {{0, 0, 1}, NAN, "viewGRevolution, invalid m_sweep"},
      {{0, 0, 1}, INFINITY, "viewGRevolution, invalid m_sweep"},
  };
  for (const Case& c : cases) {
    for (short type = 0; type <= 4; ++type) {
      Recorder r(type);
      r.Orthographic(100);
      ViewSetCaps(r.ctx, 1);
      SphereFixture s;
      s.rev.m_axis = c.axis;
      s.rev.m_sweep = c.sweep;
      ClearWarnings();
      ViewGRevolution(r.ctx, &s.rev);
      EXPECT_TRUE(r.strips.empty()) << c.warning << " type " << type;
      EXPECT_TRUE(Warned(c.warning));
    }
  }
}

TEST(Surfaces, WarningsForContextAndView) {
  SphereFixture s;
  CylinderFixture c;
  ClearWarnings();
  ViewGRevolution(nullptr, &s.rev);
  ViewGRuled(nullptr, &c.ruled);
  EXPECT_TRUE(Warned("viewGRevolution, VIEWCONTEXT invalid"));
  EXPECT_TRUE(Warned("viewGRuled, VIEWCONTEXT invalid"));
  Recorder r(2);
  ClearWarnings();
  ViewGRevolution(r.ctx, &s.rev);
  ViewGRuled(r.ctx, &c.ruled);
  EXPECT_TRUE(Warned("viewGRevolution, view not defined"));
  EXPECT_TRUE(Warned("viewGRuled, view not defined"));
  EXPECT_TRUE(r.strips.empty());

  // Missing profile or complex-string record: nothing, silently.
  r.Orthographic(100);
  ClearWarnings();
  tagGTypedCurve missing{nullptr, VIEW_CURVE_COMPLEX};
  s.rev.m_profile = &missing;
  ViewGRevolution(r.ctx, &s.rev);
  s.rev.m_profile = nullptr;
  ViewGRevolution(r.ctx, &s.rev);
  c.ruled.m_top = &missing;
  ViewGRuled(r.ctx, &c.ruled);
  EXPECT_TRUE(r.strips.empty());
  EXPECT_TRUE(vtest::warnings().empty());
}

TEST(Ruled, PieceCountsMustAgree) {
  Recorder r(2);
  r.Orthographic(100);
  tagGLine l{{0, 0, 0}, {1, 0, 0}, 0, 1};
  tagGTypedCurve pieces[3] = {{&l, VIEW_CURVE_LINE}, {&l, VIEW_CURVE_LINE}, {&l, VIEW_CURVE_LINE}};
  tagGComplexString three{pieces, 3, 0}, two{pieces, 2, 0};
  tagGTypedCurve base{&three, VIEW_CURVE_COMPLEX}, top{&two, VIEW_CURVE_COMPLEX};
  tagGRuled ruled{&base, &top};
  ClearWarnings();
  ViewGRuled(r.ctx, &ruled);
  EXPECT_TRUE(Warned("ViewGRuled, number of curves in Base and Top not equal"));
  EXPECT_TRUE(r.strips.empty());
}

// A cone: the apex is one point (a ruled top of one point, or a profile point on the
// axis). The strips fan out to it, its normal and tangents are the base side's, and no
// texture coordinate is lost to a zero length.
TEST(Surfaces, ConeApexIsAFanWithTheBaseSidesNormal) {
  for (const FormCase& f : kForms) {
    Recorder r(f.type);
    r.Orthographic(100);
    ViewSetTexture(r.ctx, f.texture);
    tagGEllipse base = Circle(0);
    VECTOR apexPoint{0, 0, 1};
    tagGLineString apex{&apexPoint, 1, 0};
    tagGTypedCurve b{&base, VIEW_CURVE_ELLIPSE}, t{&apex, VIEW_CURVE_LINESTRING};
    tagGRuled cone{&b, &t};
    ViewGRuled(r.ctx, &cone);
    ASSERT_EQ(r.strips.size(), 1u) << f.type;
    const Strip& s = r.strips[0];
    EXPECT_TRUE(StripsFinite(r.strips));
    // Slant height sqrt(2): lateral area pi r l.
    EXPECT_NEAR(SweepStripArea(r.strips), kSweepPi * std::sqrt(2.0), 0.02 * kSweepPi * std::sqrt(2.0));
    const int offset = (s.flags & VIEW_STRIP_TEXTURE) ? 2 : 0;
    const int width = (s.flags & VIEW_STRIP_TANGENTS) ? 6 : (s.flags & VIEW_STRIP_VERTEX_NORMAL) ? 3 : 0;
    for (int v = 0; v + 1 < s.nVerts; v += 2) {
      EXPECT_NEAR(StripPosition(s, v + 1).z, 1, 1e-6);  // every top vertex is the apex
      for (int k = 0; k < width; ++k)
        EXPECT_EQ(Vertex(s, v)[offset + k], Vertex(s, v + 1)[offset + k]) << f.type;
    }

    Recorder rr(f.type);
    rr.Orthographic(100);
    ViewSetTexture(rr.ctx, f.texture);
    VECTOR line[2] = {{1, 0, 0}, {0, 0, 1}};
    tagGLineString profileLine{line, 2, 0};
    tagGTypedCurve profile{&profileLine, VIEW_CURVE_LINESTRING};
    tagGRevolution rev{{0, 0, 0}, {0, 0, 1}, 2 * kSweepPi, &profile};
    ViewGRevolution(rr.ctx, &rev);
    ASSERT_FALSE(rr.strips.empty());
    EXPECT_TRUE(StripsFinite(rr.strips));
    EXPECT_NEAR(SweepStripArea(rr.strips), kSweepPi * std::sqrt(2.0), 0.02 * kSweepPi * std::sqrt(2.0));
  }
}

// Rings are at most 101 points however large they look; a sweep of 0 gives rings of
// two coincident points and no area.
TEST(Revolution, RingsAreBoundedAndZeroSweepIsFlat) {
  Recorder big(0);
  big.Orthographic(1e6);
  SphereFixture s;
  ViewGRevolution(big.ctx, &s.rev);
  ASSERT_FALSE(big.strips.empty());
  size_t parallels = 0;
  for (const Strip& st : big.strips)
    if (std::fabs(StripPosition(st, 0).z - StripPosition(st, st.nVerts - 1).z) < 1e-9 && st.nVerts > 2) {
      EXPECT_LE(st.nVerts, 101);
      ++parallels;
    }
  EXPECT_GT(parallels, 0u);

  for (short type = 2; type <= 4; ++type) {
    Recorder r(type);
    r.Orthographic(100);
    SphereFixture z;
    z.rev.m_sweep = 0;
    ViewGRevolution(r.ctx, &z.rev);
    EXPECT_TRUE(StripsFinite(r.strips));
    EXPECT_NEAR(SweepStripArea(r.strips), 0, 1e-9);
  }
}

// ---- Wire frames ----

// Meridians of a cylinder (two parallels of the line-string profile, then meridians).
TEST(Revolution, WireFrameMeridiansFollowTheRingSizes) {
  struct Case {
    double sweep, scale;
    std::vector<double> angles;  // degrees of the meridians drawn
  };
  const Case cases[] = {
      {2 * kSweepPi, 100, {0, 90, 180, 270}},
      {2 * kSweepPi, 0.3, {0, 180}},
      {kSweepPi, 0.3, {0, 90, 180}},
  };
  for (const Case& c : cases) {
    Recorder r(0);
    r.Orthographic(c.scale);
    VECTOR line[2] = {{1, 0, 0}, {1, 0, 1}};
    tagGLineString ls{line, 2, 0};
    tagGTypedCurve profile{&ls, VIEW_CURVE_LINESTRING};
    tagGRevolution rev{{0, 0, 0}, {0, 0, 1}, c.sweep, &profile};
    ViewGRevolution(r.ctx, &rev);
    std::vector<double> angles;
    for (const Strip& st : r.strips) {
      if (st.nVerts != 2 || std::fabs(StripPosition(st, 0).z - StripPosition(st, 1).z) < 0.5) continue;
      const VECTOR p = StripPosition(st, 0);
      double a = std::atan2(p.y, p.x) * 180 / kSweepPi;
      if (a < -0.01) a += 360;
      angles.push_back(std::round(a));
    }
    EXPECT_EQ(angles, c.angles) << c.sweep << " at " << c.scale;
  }
}

// A torus: its ellipse profile gets circles at points 0, (m - 1)/4, (m - 1)/2 and
// 3(m - 1)/4, not at its last point, which repeats the first.
TEST(Revolution, WireFrameCirclesOfAnEllipseProfile) {
  Recorder r(0);
  r.Orthographic(50);
  tagGEllipse e{{2, 0, 0}, {0, -1, 0}, {0.5, 0, 0}, 1};
  tagGTypedCurve profile{&e, VIEW_CURVE_ELLIPSE};
  tagGRevolution rev{{0, 0, 0}, {0, 0, 1}, 2 * kSweepPi, &profile};
  ViewGRevolution(r.ctx, &rev);
  std::vector<double> radii;
  for (const Strip& st : r.strips) {
    const VECTOR p = StripPosition(st, 0);
    bool flat = st.nVerts > 2;
    for (int v = 1; v < st.nVerts && flat; ++v) flat = std::fabs(StripPosition(st, v).z - p.z) < 1e-9;
    if (flat) radii.push_back(std::round(std::hypot(p.x, p.y) * 100) / 100);
  }
  // Points at angles 0, 90, 180 and 270 degrees of the profile circle.
  EXPECT_EQ(radii, (std::vector<double>{2.5, 2, 1.5, 2}));
}

// Fixed texture dimensions: around the turn u runs to |Rmax sweep| / height and along
// the profile v to its length / width; on a ruled surface the top has v = its distance
// from the base / height.
TEST(Surfaces, TextureDimensionsScaleTheCoordinates) {
  Recorder r(2);
  r.Orthographic(200);
  ViewSetTexture(r.ctx, 1);
  ViewSetTextureDimensions(r.ctx, 2, kSweepPi);
  SphereFixture s;
  ViewGRevolution(r.ctx, &s.rev);
  double uMax = 0, vMax = 0;
  for (const Strip& st : r.strips)
    for (int v = 0; v < st.nVerts; ++v) {
      // s runs along the profile, t around the turn.
      vMax = std::max<double>(vMax, Vertex(st, v)[0]);
      uMax = std::max<double>(uMax, Vertex(st, v)[1]);
    }
  EXPECT_NEAR(uMax, 2, 1e-5);
  EXPECT_NEAR(vMax, kSweepPi / 2, 0.005);

  Recorder q(2);
  q.Orthographic(200);
  ViewSetTexture(q.ctx, 1);
  ViewSetTextureDimensions(q.ctx, 1, 4);
  CylinderFixture c;
  ViewGRuled(q.ctx, &c.ruled);
  ASSERT_EQ(q.strips.size(), 1u);
  const Strip& st = q.strips[0];
  EXPECT_NEAR(Vertex(st, 1)[1], 0.5, 1e-6);
  EXPECT_NEAR(Vertex(st, st.nVerts - 1)[0], 2 * kSweepPi, 0.005 * 2 * kSweepPi);
}

TEST(Ruled, WireFrameRulings) {
  struct Case {
    double scale;
    bool ellipses;
    size_t rulings;
  };
  // Two ellipses: 4 rulings, 2 when both have at most 3 points; two open arcs of more
  // than 15 points: 5.
  const Case cases[] = {{100, true, 4}, {0.3, true, 2}, {100, false, 5}};
  for (const Case& c : cases) {
    Recorder r(0);
    r.Orthographic(c.scale);
    tagGEllipse e0 = Circle(0), e1 = Circle(2);
    tagGArc a0{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1, 0, 3}, a1{{0, 0, 2}, {0, 0, 1}, {1, 0, 0}, 1, 0, 3};
    tagGTypedCurve b = c.ellipses ? tagGTypedCurve{&e0, VIEW_CURVE_ELLIPSE} : tagGTypedCurve{&a0, VIEW_CURVE_ARC};
    tagGTypedCurve t = c.ellipses ? tagGTypedCurve{&e1, VIEW_CURVE_ELLIPSE} : tagGTypedCurve{&a1, VIEW_CURVE_ARC};
    tagGRuled ruled{&b, &t};
    ViewGRuled(r.ctx, &ruled);
    size_t rulings = 0;
    for (const Strip& st : r.strips)
      if (st.nVerts == 2 && StripPosition(st, 0).z == 0 && StripPosition(st, 1).z == 2) ++rulings;
    EXPECT_EQ(rulings, c.rulings) << c.scale;
  }
}

TEST(Ruled, EqualLineStringsGiveOneQuadStripPerSegment) {
  Recorder r(2);
  r.Orthographic(100);
  VECTOR bp[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, tp[3] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  tagGLineString bl{bp, 3, 0}, tl{tp, 3, 0};
  tagGTypedCurve b{&bl, VIEW_CURVE_LINESTRING}, t{&tl, VIEW_CURVE_LINESTRING};
  tagGRuled ruled{&b, &t};
  ViewGRuled(r.ctx, &ruled);
  ASSERT_EQ(r.strips.size(), 2u);
  for (const Strip& s : r.strips) EXPECT_EQ(s.nVerts, 4);
  EXPECT_NEAR(SweepStripArea(r.strips), 2, 1e-6);
}

}  // namespace
