// Patch subdivision and strip output: every side and split-line segment within half a
// pixel of its surface midpoint, crack-free strips (every interior edge shared by exactly
// two triangles, no triangle standing across the surface, all wound alike), the
// division's thresholds and depths, the strip layouts, rows and texture coordinates, and
// pools that stop quietly when the heap runs dry.
#include "view/patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "view/bsurf.h"
#include "view/tests/view_test_support.h"

using vtest::Clamped;
using vtest::Periodic;
using vtest::Recorder;
using vtest::Surface;

namespace {

constexpr double kPatchPi = 3.14159265358979323846;

// A surface given by a function of (u, v) that writes the point and both tangents.
class Probe : public VSURFACE {
 public:
  using Fn = std::function<void(double, double, VECTOR*, VECTOR*, VECTOR*)>;
  explicit Probe(Fn fn) : fn_(std::move(fn)) {}
  void UVToPointTan(double u, double v, VECTOR* p, VECTOR* tu, VECTOR* tv) override {
    VECTOR a, b, c;
    fn_(u, v, &a, &b, &c);
    if (p) *p = a;
    if (tu) *tu = b;
    if (tv) *tv = c;
  }
  double MeshLength(int, VECTOR2D*) override { return 0; }

 private:
  Fn fn_;
};

// A plane of size x size in z = 0.
Probe PatchPlane(double size) {
  return Probe([size](double u, double v, VECTOR* p, VECTOR* tu, VECTOR* tv) {
    *p = {size * u, size * v, 0};
    *tu = {1, 0, 0};
    *tv = {0, 1, 0};
  });
}

// Builds the tree of surface on the recorder's context.
void Divide(Recorder& r, VSURFACE* surface, int countU, int countV, short orderU,
            short orderV) {
  r.ctx->currentSurface = surface;
  r.ctx->patches.TolDivideCurrentSurface(r.ctx, countU, countV, orderU, orderV, {0, 0},
                                         {1, 1});
}

// The tree of a plane of size x size on a context of the given type at 10 pixels per
// unit.
struct PlaneTree {
  Recorder r;
  Probe plane;
  PATCHZERO& z;
  PlaneTree(short type, int countU, int countV, short orderU, short orderV, double size = 10,
            bool texture = false)
      : r(type), plane(PatchPlane(size)), z(r.ctx->patches) {
    r.Orthographic(10);
    if (texture) ViewSetTexture(r.ctx, 1);
    Divide(r, &plane, countU, countV, orderU, orderV);
  }
};

// ---- Chord tolerance along every line of the tree ----

struct LineCheck {
  VSURFACE* surface;
  double scale2;
  bool perspective;  // seen from (0, 0, 10) down -z
  int segments = 0;
  double worst = 0;  // largest squared pixel deviation of an undivided segment

  // The side tree n of the segment a ... b, whose node is at the given depth.
  void Line(const VERTEX* a, const VERTEX* b, const SIDE* n, int depth) {
    if (n) {
      Line(a, n, n->low, depth + 1);
      Line(n, b, n->high, depth + 1);
      return;
    }
    if (depth >= 10) return;  // the depth cap stopped the division here
    VECTOR m;
    surface->UVToPointTan(std::min((a->u + b->u) * 0.5, 1.0),
                          std::min((a->v + b->v) * 0.5, 1.0), &m, nullptr, nullptr);
    const VECTOR d = b->point - a->point, q = m - a->point;
    double D = q / q;
    if (d / d > 0) D -= (d / q) * (d / q) / (d / d);
    D *= scale2;
    if (perspective) D /= (10 - m.z) * (10 - m.z);
    worst = std::max(worst, D);
    ++segments;
  }

  void Patch(const PATCH* p, int du, int dv, const VERTEX* c0, const VERTEX* c1,
             const VERTEX* c2, const VERTEX* c3, const SIDE* s0, const SIDE* s1,
             const SIDE* sA, const SIDE* sB) {
    if (!p) return;
    if (p->splitU && s0 && s1) {
      Line(s0, s1, p->mid, dv + 1);
      Patch(p->low, du + 1, dv, c0, s0, c2, s1, s0->low, s1->low, sA, p->mid);
      Patch(p->high, du + 1, dv, s0, c1, s1, c3, s0->high, s1->high, p->mid, sB);
    } else if (p->splitV && sA && sB) {
      Line(sA, sB, p->mid, du + 1);
      Patch(p->low, du, dv + 1, c0, c1, sA, sB, s0, p->mid, sA->low, sB->low);
      Patch(p->high, du, dv + 1, sA, sB, c2, c3, p->mid, s1, sA->high, sB->high);
    }
  }
};

// ---- Triangles of the drawn strips ----

using Key = vtest::StripKey;  // s t x y z
using PatchMesh = vtest::StripMesh;

PatchMesh Triangles(const std::vector<vtest::Strip>& strips) {
  PatchMesh mesh;
  for (const vtest::Strip& s : strips) {
    std::vector<Key> v;
    for (int k = 0; k + 5 <= s.nFloats; k += 5)
      v.push_back({s.data[k], s.data[k + 1], s.data[k + 2], s.data[k + 3], s.data[k + 4]});
    mesh.Add(v);
  }
  return mesh;
}

// The facets of strips of s t x y z vertices in the texture plane, odd triangles reversed
// as every strip reads them: sine of the smallest corner and the sign of the area.
struct PlaneFacets {
  double worstSine = 1;
  int positive = 0, negative = 0;
  void Add(const std::vector<vtest::Strip>& strips) {
    for (const vtest::Strip& s : strips) {
      std::vector<Key> v;
      for (int k = 0; k + 5 <= s.nFloats; k += 5)
        v.push_back({s.data[k], s.data[k + 1], s.data[k + 2], s.data[k + 3], s.data[k + 4]});
      for (size_t k = 0; k + 2 < v.size(); ++k) {
        Key a = v[k], b = v[k + 1], c = v[k + 2];
        if (a == b || b == c || a == c) continue;
        if (k % 2) std::swap(a, b);
        const double e[3][2] = {{b[0] - a[0], b[1] - a[1]},
                                {c[0] - b[0], c[1] - b[1]},
                                {a[0] - c[0], a[1] - c[1]}};
        const double cross = e[0][0] * e[1][1] - e[0][1] * e[1][0];
        (cross > 0 ? positive : negative) += 1;
        for (int i = 0; i < 3; ++i) {
          const double l0 = std::hypot(e[i][0], e[i][1]);
          const double l1 = std::hypot(e[(i + 1) % 3][0], e[(i + 1) % 3][1]);
          worstSine = std::min(worstSine, std::fabs(cross) / (l0 * l1));
        }
      }
    }
  }
};

bool PatchOnBorder(const Key& k) { return k[0] == 0 || k[0] == 1 || k[1] == 0 || k[1] == 1; }

struct SurfaceCase {
  const char* name;
  Surface s;
  int countU, countV;
  double area;  // of the surface, 0 when not checked
};

std::vector<SurfaceCase> SurfaceCases() {
  const double h = std::sqrt(0.5);
  std::vector<SurfaceCase> cases;
  cases.push_back({"bilinear",
                   Surface(2, 2, 2, 2, {{0, 0, 0}, {2, 0, 0.5}, {0, 2, -0.3}, {2, 2, 1}},
                           {0, 0, 1, 1}, {0, 0, 1, 1}),
                   2, 2, 0});
  std::vector<VECTOR> wavy;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) wavy.push_back({c * 0.5, r * 0.5, 0.4 * std::sin(r + 2.0 * c)});
  cases.push_back(
      {"bicubic", Surface(4, 4, 5, 5, wavy, Clamped(4, 5), Clamped(4, 5)), 5, 5, 0});
  // A closed cylinder of radius about 1 (8 poles, quadratic, periodic) and height 2.
  std::vector<VECTOR> ring;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 8; ++c)
      ring.push_back({std::cos(c * kPatchPi / 4), std::sin(c * kPatchPi / 4), 2.0 * r});
  cases.push_back(
      {"periodic cylinder", Surface(3, 2, 8, 2, ring, Periodic(3, 8), {0, 0, 1, 1}), 9, 2, 0});
  // A quarter cylinder of radius 1 and height 2: exact circle through the weights.
  cases.push_back(
      {"rational quarter cylinder",
       Surface(3, 2, 3, 2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
               {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {1, h, 1, 1, h, 1}),
       3, 2, kPatchPi});
  // A saddle whose front edge bows upwards, order 3 by 3 on 5 x 4 poles: beside its finer
  // middle, rows written from their end hold fans.
  std::vector<VECTOR> saddle;
  for (int row = 0; row < 4; ++row)
    for (int j = 0; j < 5; ++j)
      saddle.push_back({-2.1 + 1.05 * j, -1.5 + 0.99 * row,
                        (j == 2 ? 0.9 : 0) + (row == 0 ? 0.6 * (j % 2) : 0) + 0.18 * row});
  cases.push_back({"saddle", Surface(3, 3, 5, 4, saddle, Clamped(3, 5), Clamped(3, 4)), 5, 4, 0});
  return cases;
}

// Divides the current surface at the recorder's view (scale pixels per unit, or, at 0, in
// perspective at a picture distance of 500 pixels) and checks every line of the tree
// (when lines is set) and the drawn strips. Returns the drawn area.
double CheckTree(Recorder& r, VSURFACE* surface, double scale, int countU, int countV,
                 short orderU, short orderV, bool lines = true) {
  Divide(r, surface, countU, countV, orderU, orderV);
  PATCHZERO& z = r.ctx->patches;
  EXPECT_NE(z.root, nullptr);
  if (!z.root) return 0;
  LineCheck check{surface, scale > 0 ? scale * scale : 500.0 * 500.0, scale == 0};
  check.Line(&z.c0, &z.c1, z.box[0], 1);
  check.Line(&z.c2, &z.c3, z.box[1], 1);
  check.Line(&z.c1, &z.c3, z.box[2], 1);
  check.Line(&z.c0, &z.c2, z.box[3], 1);
  check.Patch(z.root, 0, 0, &z.c0, &z.c1, &z.c2, &z.c3, z.box[0], z.box[1], z.box[3],
              z.box[2]);
  if (lines) {
    EXPECT_GT(check.segments, 8);
    EXPECT_LE(check.worst, 0.25);
  }

  z.Draw(r.ctx);
  EXPECT_FALSE(r.strips.empty());
  const PatchMesh mesh = Triangles(r.strips);
  int border = 0;
  for (const auto& [edge, uses] : mesh.edges) {
    if (uses == 1 && PatchOnBorder(edge.first) && PatchOnBorder(edge.second)) {
      ++border;
      continue;
    }
    EXPECT_EQ(uses, 2) << "edge (" << edge.first[0] << " " << edge.first[1] << ") - ("
                       << edge.second[0] << " " << edge.second[1] << ")";
  }
  EXPECT_GT(border, 0);
  // Rows of the strip table that meet end to end are joined, every other one written from
  // its end; written so, a row must keep its fans: no facet with its three corners on one
  // side of a leaf (standing across the surface, shaded edge-on), all wound alike.
  PlaneFacets facets;
  facets.Add(r.strips);
  EXPECT_GT(facets.worstSine, 1e-3);
  EXPECT_TRUE(facets.positive == 0 || facets.negative == 0)
      << facets.positive << " facets wound one way, " << facets.negative << " the other";
  return mesh.area;
}

void SetView(Recorder& r, double scale) {
  ViewSetTexture(r.ctx, 1);
  if (scale > 0)
    r.Orthographic(scale);
  else
    r.Perspective();
}

TEST(PatchDivide, LinesWithinHalfPixelAndStripsWithoutCracks) {
  for (SurfaceCase& k : SurfaceCases()) {
    for (double scale : {40.0, 400.0, 0.0}) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(scale) + " pixels per unit");
      Recorder r(2, 1 << 16);
      SetView(r, scale);
      VBSURF e;
      ASSERT_TRUE(e.Setup(r.ctx, &k.s.record));
      const double area = CheckTree(r, &e, scale, k.countU, k.countV, k.s.record.m_orderU,
                                    k.s.record.m_orderV);
      if (k.area > 0) {
        EXPECT_NEAR(area, k.area, k.area * 0.005);
      }
    }
  }
}

// A 4 x 4 square in z = 0 with a bump of height 0.5 at (bu, bv) in parameter space,
// exp(-r^2 / k) in shape.
Probe Bump(double bu, double bv, double k) {
  return Probe([bu, bv, k](double u, double v, VECTOR* p, VECTOR* tu, VECTOR* tv) {
    const double du = u - bu, dv = v - bv, g = 0.5 * std::exp(-(du * du + dv * dv) / k);
    *p = {4 * u, 4 * v, g};
    *tu = Unit({4, 0, g * -2 * du / k});
    *tv = Unit({0, 4, g * -2 * dv / k});
  });
}

// A flat square with one narrow bump, at positions over the whole square: neighbours of
// very different depth, sides divided by a neighbour that was processed first (the crack
// repair), and root sides whose midpoints miss the bump. The strips and the root sides
// are checked here; NarrowBumpsWithinHalfPixel holds every line of the tree to the
// tolerance.
TEST(PatchDivide, BumpsWithoutCracks) {
  int repaired = 0;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const double bu = 0.04 + i * 0.13, bv = 0.03 + j * 0.125;
      Probe bump = Bump(bu, bv, 0.005);
      for (double scale : {40.0, 400.0}) {
        SCOPED_TRACE(std::to_string(bu) + " " + std::to_string(bv) + " at " +
                     std::to_string(scale));
        Recorder r(2, 1 << 16);
        SetView(r, scale);
        CheckTree(r, &bump, scale, 3, 3, 4, 4, false);
        const PATCHZERO& z = r.ctx->patches;
        repaired += z.revisit;
        LineCheck sides{&bump, scale * scale, false};
        sides.Line(&z.c0, &z.c1, z.box[0], 1);
        sides.Line(&z.c2, &z.c3, z.box[1], 1);
        sides.Line(&z.c1, &z.c3, z.box[2], 1);
        sides.Line(&z.c0, &z.c2, z.box[3], 1);
        EXPECT_LE(sides.worst, 0.25);
      }
    }
  }
  EXPECT_GT(repaired, 0);
}

// Narrow bumps (a few pixels to a few tens of pixels wide) swept over the square at
// many positions, in orthographic views of three scales and in perspective: the crack
// repair splits leaves beside deep neighbours and divides the sides and split lines it
// makes, so every line of the tree keeps its midpoint within half a pixel of its chord
// (below the depth cap) and the strips stay crack-free.
TEST(PatchDivide, NarrowBumpsWithinHalfPixel) {
  for (double k : {0.005, 0.0005}) {
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) {
        const double bu = 0.04 + i * 0.13, bv = 0.03 + j * 0.125 + i * 0.011;
        Probe bump = Bump(bu, bv, k);
        for (double scale : {10.0, 40.0, 400.0, 0.0}) {
          SCOPED_TRACE("k " + std::to_string(k) + " at " + std::to_string(bu) + " " +
                       std::to_string(bv) + ", " + std::to_string(scale) +
                       " pixels per unit");
          Recorder r(2, 1 << 16);
          SetView(r, scale);
          CheckTree(r, &bump, scale, 3, 3, 4, 4);
        }
      }
    }
  }
}

TEST(PatchDivide, MinimumDepthFromCounts) {
  const struct {
    int count;
    short depth;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {9, 3}, {1025, 10}, {100000, 10}};
  for (const auto& k : cases) {
    PlaneTree t(2, k.count, 2, 3, 3, 1);
    EXPECT_EQ(t.z.minDepthU, k.depth) << k.count;
  }
}

TEST(PatchDivide, PlaneSplitsOnceInU) {
  PlaneTree t(2, 2, 2, 3, 3);
  Recorder& r = t.r;
  const PATCHZERO& z = r.ctx->patches;
  ASSERT_NE(z.root, nullptr);
  EXPECT_TRUE(z.root->splitU);
  EXPECT_FALSE(z.root->splitV);
  EXPECT_EQ(z.root->low, nullptr);
  EXPECT_EQ(z.root->high, nullptr);
  EXPECT_EQ(z.root->mid, nullptr);
  for (const SIDE* s : z.box) EXPECT_FALSE(s->low || s->high);
  EXPECT_EQ(z.uSplits, 1);
  EXPECT_EQ(z.vSplits, 0);
}

TEST(PatchDivide, LinearDirectionOvershootsAndEndsAtOne) {
  PlaneTree t(2, 4, 2, 2, 3);
  Recorder& r = t.r;
  const PATCHZERO& z = r.ctx->patches;
  ASSERT_NE(z.root, nullptr);
  EXPECT_EQ(z.box[0]->u, 2.0 / 3.0);  // the middle of [0, 4/3]
  EXPECT_EQ(z.c1.u, 1.0);
  EXPECT_EQ(z.c3.u, 1.0);
  std::function<void(const SIDE*)> atMostOne = [&](const SIDE* s) {
    if (!s) return;
    EXPECT_LE(s->u, 1.0);
    atMostOne(s->low);
    atMostOne(s->high);
  };
  atMostOne(z.box[2]);
}

// A side's second-level segment (0 ... 0.5 of the v-low side) judged by the chord test
// (midpoint off by a tent of the given height, chord of squared length 0.25) and by the
// tangent test (midpoint on the chord, its tangent turned 90 degrees, chord of the given
// length).
TEST(PatchDivide, ChordAndTangentThresholds) {
  const struct {
    const char* name;
    double peak, length;
    bool divided;
  } cases[] = {
      {"exactly half a pixel off", 0.5, 1, false},
      {"just over half a pixel off", 0.5 + 1.0 / 1024, 1, true},
      {"tangent turned, chord squared exactly 1", 0, 2, false},
      {"tangent turned, chord squared over 1", 0, 2 + 1.0 / 1024, true},
  };
  for (const auto& k : cases) {
    Recorder r(2);
    r.Orthographic(1);
    const double peak = k.peak, L = k.length;
    Probe tent([peak, L](double u, double v, VECTOR* p, VECTOR* tu, VECTOR* tv) {
      const double z = u <= 0.5 ? peak * (1 - std::fabs(4 * u - 1)) : 0;
      *p = {L * u, 0.001 * v, z};
      *tu = (u == 0.25 && peak == 0) ? VECTOR{0, 0, 1} : VECTOR{1, 0, 0};
      *tv = {0, 1, 0};
    });
    Divide(r, &tent, 5, 2, 3, 3);
    const PATCHZERO& z = r.ctx->patches;
    ASSERT_NE(z.root, nullptr) << k.name;
    EXPECT_EQ(z.box[0]->low != nullptr, k.divided) << k.name;
  }
}

// A bicubic surface with one pole so far out that the squares of its points overflow:
// the chord measures are not finite, and halving could never bring a segment within
// tolerance. The tree keeps to the minimum depth of its counts but for the lines the
// tangent test follows toward the borders, where the surface turns back to the finite
// poles; filling it to the side depth cap would take about a quarter of a million splits.
TEST(PatchDivide, OverflowingMeasuresDoNotFillTheTree) {
  for (const double far : {6.1e175, 1e300}) {
    for (const short even : {0, 1}) {
      std::vector<VECTOR> poles;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) poles.push_back({double(c), double(r), 0.5 * ((r + c) % 2)});
      poles[4].x = far;
      Surface s(4, 4, 4, 4, poles, Clamped(4, 4), Clamped(4, 4));
      Recorder r(2, 1 << 16);
      r.Orthographic(100);
      VBSURF e;
      ASSERT_TRUE(e.Setup(r.ctx, &s.record));
      PATCHZERO& z = r.ctx->patches;
      z.evenSpacing = even;
      Divide(r, &e, 9, 9, 4, 4);
      z.evenSpacing = 0;
      ASSERT_NE(z.root, nullptr);
      EXPECT_LT(z.uSplits + z.vSplits, 1000) << far << " even " << even;
    }
  }
}

// A polygon mesh (order 2 both ways) of n x n points spaced a million units apart in a
// zigzag of heights, 20 pixels a cell: every interior breakpoint is a tangent break, and
// the tangent test halves each side ending there down to the depth cap, and the chains of
// both directions split the patches between them (the 64 x 64 mesh took 125,559 points).
// Past the point limit of a surface (16,384) its division stops halving beyond the
// minimum depth: the division ends within twice the limit, and the tree stays crack-free.
TEST(PatchDivide, TangentBreaksOfAMeshStopAtThePointLimit) {
  for (const int n : {16, 32, 64}) {
    SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + " mesh");
    constexpr double kSpacing = 1e6;
    std::vector<VECTOR> poles;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) poles.push_back({c * kSpacing, r * kSpacing, 0.7 * kSpacing * ((r + c) % 2)});
    Surface s(2, 2, n, n, poles, Clamped(2, n), Clamped(2, n));
    Recorder r(2, 1 << 24);
    SetView(r, 20 / kSpacing);
    VBSURF e;
    ASSERT_TRUE(e.Setup(r.ctx, &s.record));
    CheckTree(r, &e, 20 / kSpacing, n, n, 2, 2, false);
    EXPECT_LT(r.ctx->patches.evaluations, 2 * 16384);
  }
}

TEST(PatchDivide, TinySurface) {
  for (const auto& [size, tiny] : {std::pair{0.1, true}, std::pair{1.0, false}}) {
    PlaneTree t(2, 2, 2, 3, 3, size);
    Recorder& r = t.r;
    EXPECT_EQ(r.ctx->patches.tiny != 0, tiny) << size;
  }
}

// ---- Strip output ----

TEST(PatchDraw, RootSplitOnceIsOneStripOfTwelve) {
  PlaneTree t(2, 2, 2, 3, 3);
  Recorder& r = t.r;
  PATCHZERO& z = r.ctx->patches;
  z.Draw(r.ctx);
  ASSERT_EQ(r.strips.size(), 1u);
  const vtest::Strip& s = r.strips[0];
  EXPECT_EQ(s.flags, 0);
  ASSERT_EQ(s.nVerts, 12);
  ASSERT_EQ(s.nFloats, 36);
  const VERTEX* sA = z.box[3];
  const VERTEX* sB = z.box[2];
  const VERTEX* s0 = z.box[0];
  const VERTEX* s1 = z.box[1];
  const VERTEX* want[12] = {&z.c2, sA, s1, &z.c0, s1, s0, s1, &z.c1, s1, sB, &z.c3, sB};
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(s.data[3 * k], static_cast<float>(want[k]->point.x)) << k;
    EXPECT_EQ(s.data[3 * k + 1], static_cast<float>(want[k]->point.y)) << k;
    EXPECT_EQ(s.data[3 * k + 2], static_cast<float>(want[k]->point.z)) << k;
  }
}

TEST(PatchDraw, LayoutsByContextType) {
  const struct {
    short type;
    bool texture;
    int flags, floats;
  } cases[] = {{2, false, 0, 3}, {2, true, 2, 5}, {3, false, 4, 6},
               {3, true, 6, 8},  {4, false, 32, 9}, {4, true, 34, 11}};
  for (const auto& k : cases) {
    PlaneTree t(k.type, 2, 2, 3, 3, 10, k.texture);
    Recorder& r = t.r;
    r.ctx->patches.Draw(r.ctx);
    ASSERT_EQ(r.strips.size(), 1u) << k.type;
    EXPECT_EQ(r.strips[0].flags, k.flags) << k.type;
    EXPECT_EQ(r.strips[0].nFloats, k.floats * r.strips[0].nVerts) << k.type;
    if (k.type == 3) {
      // The normal is tanU x tanV.
      const int at = k.texture ? 2 : 0;
      EXPECT_EQ(r.strips[0].data[at], 0);
      EXPECT_EQ(r.strips[0].data[at + 1], 0);
      EXPECT_EQ(r.strips[0].data[at + 2], 1);
    }
  }
}

// Strips run along the direction split more often (ties: along u); a linear direction
// decides alone when the other is not linear. A plane at counts 2 x 2 splits the root
// once, in u; the ties are set by hand.
TEST(PatchDraw, StripDirection) {
  const struct {
    short orderU, orderV;
    bool tie;
    short rowsByV;
  } cases[] = {{2, 2, false, 0}, {3, 3, false, 1}, {2, 3, false, 0}, {3, 2, false, 1},
               {2, 2, true, 1},  {3, 3, true, 1},  {2, 3, true, 0},  {3, 2, true, 1}};
  for (const auto& k : cases) {
    PlaneTree t(2, 2, 2, k.orderU, k.orderV);
    Recorder& r = t.r;
    PATCHZERO& z = r.ctx->patches;
    ASSERT_EQ(z.uSplits, 1);
    ASSERT_EQ(z.vSplits, 0);
    if (k.tie) z.vSplits = 1;
    z.Draw(r.ctx);
    EXPECT_EQ(z.rowsByV, k.rowsByV) << k.orderU << " x " << k.orderV << (k.tie ? " tie" : "");
    EXPECT_FALSE(r.strips.empty());
  }
}

TEST(PatchDraw, TextureByArcLength) {
  PlaneTree t(2, 2, 2, 3, 3, 10, true);
  Recorder& r = t.r;
  PATCHZERO& z = r.ctx->patches;
  z.Draw(r.ctx);
  EXPECT_EQ(z.box[0]->s, 0.5f);
  EXPECT_EQ(z.box[0]->t, 0.0f);
  EXPECT_EQ(z.box[2]->s, 1.0f);
  EXPECT_EQ(z.box[2]->t, 0.5f);
  EXPECT_EQ(z.extentU, 10);
  EXPECT_EQ(z.extentV, 10);
}

// With texture dimensions, s and t count repeats: the measured extent over the width and
// height (10 / 5 and 10 / 2 on the plane).
TEST(PatchDraw, TextureScaledByDimensions) {
  PlaneTree t(2, 2, 2, 3, 3, 10, true);
  ViewSetTextureDimensions(t.r.ctx, 5, 2);
  t.z.Draw(t.r.ctx);
  ASSERT_EQ(t.r.strips.size(), 1u);
  float sMax = 0, tMax = 0;
  const std::vector<float>& d = t.r.strips[0].data;
  for (size_t k = 0; k + 5 <= d.size(); k += 5) {
    sMax = std::max(sMax, d[k]);
    tMax = std::max(tMax, d[k + 1]);
  }
  EXPECT_EQ(sMax, 2);
  EXPECT_EQ(tMax, 5);
}

// The outline type: each leaf half as a closed line of five points, lower half first.
TEST(PatchDraw, OutlineOfLeaves) {
  PlaneTree t(1, 2, 2, 3, 3);
  t.z.Draw(t.r.ctx);
  ASSERT_EQ(t.r.strips.size(), 2u);
  const PATCHZERO& z = t.z;
  const VERTEX* want[2][5] = {{z.box[1], &z.c2, &z.c0, z.box[0], z.box[1]},
                              {z.box[0], &z.c1, &z.c3, z.box[1], z.box[0]}};
  for (int h = 0; h < 2; ++h) {
    const vtest::Strip& s = t.r.strips[h];
    ASSERT_EQ(s.nVerts, 5);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(s.data[3 * k], static_cast<float>(want[h][k]->point.x)) << h << " " << k;
      EXPECT_EQ(s.data[3 * k + 1], static_cast<float>(want[h][k]->point.y)) << h << " " << k;
    }
  }
}

// Normals on the rational quarter cylinder (linear along its axis, where the tangent is
// the leaf's chord): every normal points along the radius, all the same way.
TEST(PatchDraw, NormalsWithALinearDirection) {
  const double h = std::sqrt(0.5);
  Surface s(3, 2, 3, 2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
            {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {1, h, 1, 1, h, 1});
  Recorder r(3, 1 << 16);
  r.Orthographic(100);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  Divide(r, &e, 3, 2, 3, 2);
  r.ctx->patches.Draw(r.ctx);
  ASSERT_FALSE(r.strips.empty());
  int count = 0;
  double sign = 0;
  for (const vtest::Strip& st : r.strips) {
    ASSERT_EQ(st.flags, 4);
    for (int k = 0; k + 6 <= st.nFloats; k += 6) {
      const VECTOR n = Unit({st.data[k], st.data[k + 1], st.data[k + 2]});
      const VECTOR radial = Unit({st.data[k + 3], st.data[k + 4], 0});
      const double c = n / radial;
      if (sign == 0) sign = c > 0 ? 1 : -1;
      EXPECT_NEAR(c * sign, 1, 1e-6) << k;
      ++count;
    }
  }
  EXPECT_GT(count, 8);
}

// A surface that needs more side records than the first block holds, with the heap
// refusing further blocks: the build stops quietly, what was built draws, and the next
// surface, finding no record at all, draws nothing.
TEST(PatchPools, StopQuietlyWhenTheHeapFails) {
  std::vector<VECTOR> wavy;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) wavy.push_back({c * 0.5, r * 0.5, 0.4 * std::sin(r + 2.0 * c)});
  Surface s(4, 4, 5, 5, wavy, Clamped(4, 5), Clamped(4, 5));
  Recorder r(2, 1 << 16);
  r.Orthographic(4000);
  VBSURF e;
  ASSERT_TRUE(e.Setup(r.ctx, &s.record));
  PATCHZERO& z = r.ctx->patches;
  z.heapBlocks = 0;
  Divide(r, &e, 5, 5, 4, 4);
  ASSERT_NE(z.root, nullptr);
  z.Draw(r.ctx);
  EXPECT_FALSE(r.strips.empty());

  r.strips.clear();
  Divide(r, &e, 5, 5, 4, 4);
  EXPECT_EQ(z.root, nullptr);
  z.Draw(r.ctx);
  EXPECT_TRUE(r.strips.empty());

  // With the heap back, the pools grow again.
  z.heapBlocks = -1;
  Divide(r, &e, 5, 5, 4, 4);
  ASSERT_NE(z.root, nullptr);
  z.Draw(r.ctx);
  EXPECT_FALSE(r.strips.empty());
}

}  // namespace
