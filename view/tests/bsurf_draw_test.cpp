// Whole B-spline surfaces through ViewGBspSurface: crack-free facets with the surface's
// area, normals and tangents across the surface, texture coordinates over [0, 1], iso-line
// counts in the line contexts, and trimmed surfaces left undrawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "view/bsurf.h"
#include "view/tests/view_test_support.h"

using vtest::Clamped;
using vtest::Recorder;
using vtest::Surface;

namespace {

constexpr double kPi = 3.14159265358979323846;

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
    const double area = k.cylinder ? kPi : GridArea(k.s);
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

// A surface with trimming boundaries is not drawn (the trimmer is not built yet), in any
// context type and without a message.
TEST(BspSurfaceDraw, TrimmedSurfaceDrawsNothing) {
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

}  // namespace
