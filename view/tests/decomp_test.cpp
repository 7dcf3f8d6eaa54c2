// Slab decomposition: strip layout of simple shapes, shared vertices between slabs (no
// T-junctions), winding relative to the normal, tolerance merging and large inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "view/decomp.h"

namespace {

struct Strips {
  std::vector<std::vector<VECTOR>> strips;
};

void Record(short n, VECTOR *p, void *user) {
  static_cast<Strips *>(user)->strips.emplace_back(p, p + n);
}

Strips Bust(std::vector<std::vector<VECTOR>> outlines, VECTOR *normal) {
  std::vector<short> sizes;
  std::vector<VECTOR> pts;
  for (auto &o : outlines) {
    sizes.push_back(static_cast<short>(o.size()));
    pts.insert(pts.end(), o.begin(), o.end());
  }
  Strips s;
  PolyBust(static_cast<int>(sizes.size()), sizes.data(), pts.data(), normal, Record, &s);
  return s;
}

std::vector<VECTOR> Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

using Tri = std::array<VECTOR, 3>;

std::vector<Tri> Triangles(const Strips &s) {
  std::vector<Tri> t;
  for (const auto &st : s.strips)
    for (size_t k = 0; k + 2 < st.size(); ++k)
      t.push_back({st[k + (k & 1)], st[k + 1 - (k & 1)], st[k + 2]});
  return t;
}

VECTOR Normal(const Tri &t) { return (t[1] - t[0]) * (t[2] - t[1]); }

double TotalArea(const std::vector<Tri> &tris) {
  double a = 0;
  for (const Tri &t : tris) a += std::sqrt(Normal(t) / Normal(t)) / 2;
  return a;
}

bool DecompSame(const VECTOR &a, const VECTOR &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A vertex lying strictly inside another triangle's edge is a crack in the mesh. Each edge
// is held against the vertices whose coordinate along the axis of its shorter extent falls
// within that extent (widened far beyond any rounding): a point strictly between the ends
// of a segment lies there, so the count is that of every vertex against every edge, in
// time for meshes of thousands of triangles.
int TJunctions(const std::vector<Tri> &tris) {
  std::vector<VECTOR> by_x, by_y;
  for (const Tri &u : tris) by_x.insert(by_x.end(), u.begin(), u.end());
  by_y = by_x;
  std::sort(by_x.begin(), by_x.end(), [](const VECTOR &l, const VECTOR &r) { return l.x < r.x; });
  std::sort(by_y.begin(), by_y.end(), [](const VECTOR &l, const VECTOR &r) { return l.y < r.y; });
  int bad = 0;
  for (const Tri &t : tris)
    for (int e = 0; e < 3; ++e) {
      const VECTOR a = t[e], b = t[(e + 1) % 3], d = b - a;
      const double len2 = d / d;
      if (len2 == 0) continue;
      const bool along_x = std::fabs(d.x) <= std::fabs(d.y);
      const std::vector<VECTOR> &sorted = along_x ? by_x : by_y;
      const double from = along_x ? std::min(a.x, b.x) : std::min(a.y, b.y);
      const double to = along_x ? std::max(a.x, b.x) : std::max(a.y, b.y);
      const double margin = 1e-6 * (std::sqrt(len2) + std::fabs(from) + std::fabs(to) + 1);
      auto p = std::lower_bound(sorted.begin(), sorted.end(), from - margin,
                                [&](const VECTOR &v, double c) { return (along_x ? v.x : v.y) < c; });
      for (; p != sorted.end() && (along_x ? p->x : p->y) <= to + margin; ++p) {
        // Exactly on the edge's line: points a rounding error off it belong to a sliver
        // slab between two event positions that differ in the last bit.
        const VECTOR w = *p - a, c = w * d;
        if (c / c != 0) continue;
        const double s = (w / d) / len2;
        if (s > 1e-9 && s < 1 - 1e-9) ++bad;
      }
    }
  return bad;
}

TEST(PolyBust, UnitSquareIsOneStripOfFourPoints) {
  VECTOR up = {0, 0, 1};
  const Strips s = Bust({Rect(0, 0, 1, 1)}, &up);
  ASSERT_EQ(s.strips.size(), 1u);
  const std::vector<VECTOR> want = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  ASSERT_EQ(s.strips[0].size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(DecompSame(s.strips[0][i], want[i])) << i;
}

TEST(PolyBust, SquareWithHoleSharesTheHoleCornersBetweenSlabs) {
  VECTOR up = {0, 0, 1};
  const Strips s = Bust({Rect(0, 0, 3, 3), Rect(1, 1, 2, 2)}, &up);
  const auto tris = Triangles(s);
  EXPECT_NEAR(TotalArea(tris), 8, 1e-12);
  EXPECT_EQ(TJunctions(tris), 0);
  // The left slab's strip carries the hole's left corners.
  bool left = false;
  for (const auto &st : s.strips) {
    bool a = false, b = false, far = false;
    for (const VECTOR &p : st) {
      a |= DecompSame(p, {1, 1, 0});
      b |= DecompSame(p, {1, 2, 0});
      far |= p.x > 1;
    }
    left |= a && b && !far;
  }
  EXPECT_TRUE(left);
}

TEST(PolyBust, OutlineDirectionAndOrderDoNotChangeTheTriangles) {
  VECTOR up = {0, 0, 1};
  auto outer = Rect(0, 0, 3, 3), hole = Rect(1, 1, 2, 2);
  auto key = [](const Strips &s) {
    std::vector<std::tuple<double, double, double, double, double, double>> k;
    for (const Tri &t : Triangles(s)) {
      // A triangle as its corners from the lowest, in winding order.
      int m = 0;
      for (int i = 1; i < 3; ++i)
        if (std::tie(t[i].x, t[i].y) < std::tie(t[m].x, t[m].y)) m = i;
      const VECTOR &a = t[m], &b = t[(m + 1) % 3], &c = t[(m + 2) % 3];
      k.emplace_back(a.x, a.y, b.x, b.y, c.x, c.y);
    }
    std::sort(k.begin(), k.end());
    return k;
  };
  const auto base = key(Bust({outer, hole}, &up));
  std::vector<VECTOR> ro(outer.rbegin(), outer.rend()), rh(hole.rbegin(), hole.rend());
  EXPECT_EQ(key(Bust({ro, hole}, &up)), base);
  EXPECT_EQ(key(Bust({hole, outer}, &up)), base);
  EXPECT_EQ(key(Bust({rh, ro}, &up)), base);
}

TEST(PolyBust, TrianglesTurnWithTheNormal) {
  struct Case {
    VECTOR normal;
    int a, b;  // the plane's two coordinates
  } cases[] = {{{0, 0, 1}, 0, 1},  {{0, 0, -1}, 0, 1}, {{2, 0.5, 0.1}, 1, 2},
               {{-1, 0, 0}, 1, 2}, {{0, 1, 0}, 2, 0},  {{0.2, -1, 0.3}, 2, 0}};
  for (const Case &c : cases) {
    // An L-shaped outline, long along the first coordinate, then the same turned.
    const double l[6][2] = {{0, 0}, {5, 0}, {5, 1}, {1, 1}, {1, 3}, {0, 3}};
    for (bool turned : {false, true}) {
      std::vector<VECTOR> o;
      for (const auto &p : l) {
        double v[3] = {0.5, 0.5, 0.5};
        v[c.a] = turned ? p[1] : p[0];
        v[c.b] = turned ? p[0] : p[1];
        o.push_back({v[0], v[1], v[2]});
      }
      VECTOR n = c.normal;
      const auto tris = Triangles(Bust({o}, &n));
      EXPECT_NEAR(TotalArea(tris), 7, 1e-12);
      for (const Tri &t : tris) EXPECT_GE(Normal(t) / n, 0);
    }
  }
}

TEST(PolyBust, CloseVerticesMergeAndVerticalEdgesAddNothing) {
  VECTOR up = {0, 0, 1};
  // A near-duplicate vertex 1e-8 away (well below 1e-6 of the diagonal) and vertical
  // edges on both sides.
  std::vector<VECTOR> o = {{0, 0, 0}, {2, 0, 0}, {2, 1e-8, 0}, {2, 2, 0}, {0, 2, 0}};
  const auto tris = Triangles(Bust({o}, &up));
  EXPECT_NEAR(TotalArea(tris), 4, 1e-7);
  bool first = false, second = false;
  for (const Tri &t : tris)
    for (const VECTOR &p : t) {
      first |= DecompSame(p, {2, 0, 0});
      second |= DecompSame(p, {2, 1e-8, 0});
    }
  EXPECT_NE(first, second) << "the two close vertices are merged into one";
}

TEST(PolyBust, LargeOutlinesUseTheHeapAndKeepStripsShort) {
  VECTOR up = {0, 0, 1};
  for (int n : {301, 3000}) {
    std::vector<VECTOR> o;
    for (int i = 0; i < n; ++i)
      o.push_back({std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0});
    const Strips s = Bust({o}, &up);
    size_t longest = 0;
    for (const auto &st : s.strips) longest = std::max(longest, st.size());
    EXPECT_LE(longest, 299u);
    const double want = n * std::sin(2 * M_PI / n) / 2;
    EXPECT_NEAR(TotalArea(Triangles(s)), want, 1e-9 * want);
    EXPECT_EQ(TJunctions(Triangles(s)), 0);
  }
}

TEST(PolyBust, MeshHasNoCracksAroundHoles) {
  VECTOR up = {0, 0, 1};
  std::vector<VECTOR> star;
  for (int i = 0; i < 16; ++i) {
    const double t = 2 * M_PI * i / 16, r = (i & 1) ? 5 : 9;
    star.push_back({r * std::cos(t), r * std::sin(t), 0});
  }
  const Strips s = Bust({star, Rect(-2, -2, -1, 1), Rect(1, -1, 2, 2)}, &up);
  EXPECT_EQ(TJunctions(Triangles(s)), 0);
}

}  // namespace

// ---- Grid mode (no normal) ----

namespace {

// Even-odd inside test of a point against all outlines.
bool InsideEvenOdd(const std::vector<std::vector<VECTOR>> &outlines, double x, double y) {
  bool in = false;
  for (const auto &o : outlines)
    for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
      if ((o[i].y > y) != (o[j].y > y) &&
          x < o[j].x + (y - o[j].y) * (o[i].x - o[j].x) / (o[i].y - o[j].y))
        in = !in;
  return in;
}

double ShoelaceAbs(const std::vector<VECTOR> &o) {
  double a = 0;
  for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
    a += o[j].x * o[i].y - o[i].x * o[j].y;
  return std::fabs(a) / 2;
}

std::vector<VECTOR> Reversed(std::vector<VECTOR> o) {
  std::reverse(o.begin(), o.end());
  return o;
}

}  // namespace

TEST(PolyBust, GridModeCoversThePolygonInUnitCells) {
  struct Case {
    const char *name;
    std::vector<std::vector<VECTOR>> outlines;
    double area;
  };
  const std::vector<VECTOR> tri = {{0.5, 0.5, 0}, {5.5, 1.2, 0}, {2.1, 4.8, 0}};
  const std::vector<VECTOR> ell = {{0.2, 0.1, 0}, {4.7, 0.1, 0}, {4.7, 1.6, 0},
                                   {1.9, 1.6, 0}, {1.9, 3.3, 0}, {0.2, 3.3, 0}};
  // On the plane z = x + 2 y.
  const std::vector<VECTOR> diamond = {{2, -1.5, -1}, {4.5, 1, 6.5}, {2, 3.5, 9}, {-0.5, 1, 1.5}};
  std::vector<VECTOR> smallTri;
  for (const VECTOR &p : tri) smallTri.push_back({3 + p.x * 0.5, p.y * 0.5, 0});
  const Case cases[] = {
      {"rectangle", {Rect(0.3, 0.2, 3.7, 2.9)}, 3.4 * 2.7},
      {"on grid lines", {Rect(0, 0, 3, 2)}, 6},
      {"negative coordinates", {Rect(-2.5, -1.25, 1.5, 0.75)}, 8},
      {"triangle", {tri}, ShoelaceAbs(tri)},
      {"concave L", {ell}, ShoelaceAbs(ell)},
      {"tilted diamond, z varying", {diamond}, ShoelaceAbs(diamond)},
      {"hole", {Rect(0, 0, 4, 4), Rect(1.5, 1.5, 2.5, 2.5)}, 15},
      {"hole first and reversed",
       {Reversed(Rect(1.5, 1.2, 2.5, 2.7)), Reversed(Rect(0.1, 0.1, 4.3, 3.9))},
       4.2 * 3.8 - 1.5},
      {"two holes", {Rect(0, 0, 6, 3), Rect(0.5, 0.5, 2.5, 2.5), smallTri},
       18 - 4 - ShoelaceAbs(smallTri)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const double area = c.area;
    const auto &outlines = c.outlines;
    const Strips s = Bust(outlines, nullptr);
    ASSERT_FALSE(s.strips.empty());
    for (const auto &st : s.strips) {
      EXPECT_GE(st.size(), 3u);
      EXPECT_LE(st.size(), 299u);
    }
    double signedArea = 0, absArea = 0;
    for (const auto &st : s.strips)
      for (size_t k = 0; k + 2 < st.size(); ++k) {
        const VECTOR a = st[k], b = st[k + 1], d = st[k + 2];
        const double t = ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2;
        signedArea += (k & 1) ? -t : t;
        absArea += std::fabs(t);
        if (t == 0) continue;
        // Every triangle lies in one unit column and one unit band of the grid, and its
        // centre is inside the region.
        const double x0 = std::min({a.x, b.x, d.x}), x1 = std::max({a.x, b.x, d.x});
        const double y0 = std::min({a.y, b.y, d.y}), y1 = std::max({a.y, b.y, d.y});
        EXPECT_LE(x1, std::floor(x0 + 1e-9) + 1 + 1e-9);
        EXPECT_LE(y1, std::floor(y0 + 1e-9) + 1 + 1e-9);
        EXPECT_TRUE(InsideEvenOdd(outlines, (a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3));
      }
    // Counter-clockwise in (x, y), no overlaps, nothing missing.
    EXPECT_NEAR(signedArea, area, 1e-9);
    EXPECT_NEAR(absArea, area, 1e-9);
    // The points lie on the caller's plane: z follows x and y on the diamond.
    if (std::string(c.name).find("diamond") != std::string::npos) {
      for (const auto &st : s.strips)
        for (const VECTOR &p : st) EXPECT_NEAR(p.z, p.x + 2 * p.y, 1e-9);
    }
  }
}

// Whole numbers beyond 2^52 cannot be stepped through one by one: no grid lines there.
TEST(PolyBust, GridModeEndsOnHugeAndNonFiniteCoordinates) {
  const double nan = std::nan("");
  const std::vector<std::vector<VECTOR>> cases[] = {
      {Rect(1e17, 0.5, 2e17, 3e16)},
      {Rect(0.5, 1e17, 3e16, 3e17)},
      {Rect(-3e17, -2e17, 3e17, 2e17)},
      {{{0, 0, 0}, {nan, 1, 0}, {3, 3, 0}, {0, 2, 0}}},
      {{{0, 0, 0}, {HUGE_VAL, 1, 0}, {3, -HUGE_VAL, 0}, {0, 2, 0}}},
  };
  for (const auto &c : cases) {
    const Strips s = Bust(c, nullptr);
    for (const auto &st : s.strips) EXPECT_GE(st.size(), 3u);
  }
}

// Coordinates that are not finite (a sum of huge values overflowing on the way) give
// events that compare false with everything: the sweep stops instead of reading a slab
// that has no chains.
TEST(PolyBust, SweepEndsOnNonFiniteCoordinates) {
  const double nan = std::nan("");
  VECTOR up = {0, 0, 1};
  const std::vector<std::vector<VECTOR>> cases[] = {
      {{{nan, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      {{{0, 0, 0}, {nan, 1, 0}, {3, 3, 0}, {0, 2, 0}}},
      {Rect(0, 0, 2, 2), {{nan, nan, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}}},
      {Rect(0, 0, 2, 2), std::vector<VECTOR>(6, {nan, nan, nan})},
      {{{-HUGE_VAL, 0, 0}, {HUGE_VAL, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
  };
  for (const auto &c : cases) {
    const Strips s = Bust(c, &up);
    for (const auto &st : s.strips) EXPECT_GE(st.size(), 3u);
  }
}
