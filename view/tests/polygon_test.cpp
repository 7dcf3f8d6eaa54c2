// Filling regions with holes: ear clipping (PolyConvert, PolyConvert2D) and the slab
// decomposition (PolyBust) must each cover exactly the region of a table of shapes, with
// every triangle wound the same way; shapely checks the union independently when present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "view/decomp.h"
#include "view/polygon.h"

namespace {

using PolygonOutline = std::vector<VECTOR2D>;

struct PolygonShape {
  std::string name;
  std::vector<PolygonOutline> outlines;  // any order, any direction; filled by the even-odd rule
};

struct PolygonTri {
  double x[3], y[3];
  double Area() const {
    return ((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0])) / 2;
  }
};

// Vertices in the outline's ring (counting stops at 100).
int RingSize(const BOUNDARY *b) {
  int n = 0;
  const POLYVERT *v = b->ring;
  do {
    ++n;
    v = v->next;
  } while (v != b->ring && n < 100);
  return n;
}

// Triangles of a strip, each listed in its own winding (odd ones reversed).
template <class PT>
void AddStrip(std::vector<PolygonTri> &out, int n, const PT *p) {
  ASSERT_GE(n, 3);
  for (int k = 0; k + 2 < n; ++k) {
    const PT &a = p[k + (k & 1)], &b = p[k + 1 - (k & 1)], &c = p[k + 2];
    out.push_back({{a.x, b.x, c.x}, {a.y, b.y, c.y}});
  }
}

struct Collected {
  std::vector<PolygonTri> tris;
  int maxStrip = 0;
};

void Collect3D(short n, VECTOR *p, void *user) {
  auto *c = static_cast<Collected *>(user);
  c->maxStrip = std::max<int>(c->maxStrip, n);
  AddStrip(c->tris, n, p);
}
void Collect2D(short n, VECTOR2D *p, void *user) {
  auto *c = static_cast<Collected *>(user);
  c->maxStrip = std::max<int>(c->maxStrip, n);
  AddStrip(c->tris, n, p);
}

double Shoelace(const PolygonOutline &o) {
  double a = 0;
  for (size_t i = 0; i < o.size(); ++i) {
    const VECTOR2D &p = o[i], &q = o[(i + 1) % o.size()];
    a += p.x * q.y - p.y * q.x;
  }
  return a / 2;
}

PolygonOutline PolygonRect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
PolygonOutline Reversed(PolygonOutline o) { return PolygonOutline(o.rbegin(), o.rend()); }
PolygonOutline Circle(double cx, double cy, double r, int n, double wave = 0, int waves = 0) {
  PolygonOutline o;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n, rr = r + wave * std::sin(waves * t);
    o.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
  }
  return o;
}

std::vector<PolygonShape> Shapes() {
  std::vector<PolygonShape> s;
  s.push_back({"convex", {Circle(0, 0, 10, 40)}});
  PolygonOutline star;
  for (int i = 0; i < 24; ++i) {
    const double t = 2 * M_PI * i / 24, r = (i & 1) ? 3 : 10;
    star.push_back({r * std::cos(t), r * std::sin(t)});
  }
  s.push_back({"concave_star", {star}});
  PolygonOutline spiral, inner;
  for (int i = 0; i <= 300; ++i) {
    const double t = 4 * M_PI * i / 300, r = 2 + 0.5 * t;
    spiral.push_back({(r + 0.5) * std::cos(t), (r + 0.5) * std::sin(t)});
    inner.push_back({(r - 0.5) * std::cos(t), (r - 0.5) * std::sin(t)});
  }
  spiral.insert(spiral.end(), inner.rbegin(), inner.rend());
  s.push_back({"spiral", {spiral}});
  PolygonOutline comb = {{0, 0}, {40, 0}, {40, 2}};
  for (int i = 19; i >= 0; --i) {
    comb.push_back({2.0 * i + 1.5, 2});
    comb.push_back({2.0 * i + 1.5, 10});
    comb.push_back({2.0 * i + 0.5, 10});
    comb.push_back({2.0 * i + 0.5, 2});
  }
  comb.push_back({0, 2});
  s.push_back({"comb", {comb}});
  s.push_back({"square_hole_clockwise_outer", {Reversed(PolygonRect(0, 0, 3, 3)), PolygonRect(1, 1, 2, 2)}});
  s.push_back({"hole_before_outer", {PolygonRect(1, 1, 2, 2), PolygonRect(0, 0, 3, 3)}});
  s.push_back({"disk_with_holes",
               {Circle(0, 0, 10, 64), PolygonRect(-6, -1, -4, 1), Circle(0, 5, 2, 12),
                Reversed(Circle(0, -5, 2, 12)), PolygonRect(4, -1, 6, 1), PolygonRect(-1, -1, 1, 1)}});
  s.push_back({"island_in_hole", {PolygonRect(0, 0, 10, 10), PolygonRect(2, 2, 8, 8), PolygonRect(4, 4, 6, 6)}});
  s.push_back({"separate_squares", {PolygonRect(6, 0, 7, 1), PolygonRect(0, 0, 1, 1), PolygonRect(-1, -1, 2, 2)}});
  // Holes touching each other at a corner, one touching the outline at its leftmost
  // vertex and one at a vertex of its right side.
  s.push_back({"touching_holes",
               {{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5}},
                PolygonRect(2, 2, 4, 4), PolygonRect(4, 4, 6, 6), {{0, 5}, {3, 4}, {3, 6}},
                {{7, 4}, {10, 5}, {7, 6}}}});
  s.push_back({"holes_sharing_edge",
               {PolygonRect(0, 0, 10, 10), PolygonRect(2, 2, 4, 4), PolygonRect(4, 2, 6, 4), PolygonRect(4, 6, 6, 8),
                PolygonRect(6, 6, 8, 8)}});
  s.push_back({"collinear_runs",
               {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {2, 2}, {1, 2}, {0, 2},
                 {0, 1}}}});
  s.push_back({"wavy_10000", {Circle(0, 0, 100, 10000, 3, 37)}});
  PolygonShape many{"many_holes", {Circle(0, 0, 100, 5000, 2, 29)}};
  for (int i = 0; i < 50; ++i)
    many.outlines.push_back(Circle(-60 + 17 * (i % 8), -50 + 17 * (i / 8), 6, 100));
  s.push_back(many);
  // A plate with 20 x 20 holes in rows and columns: the extreme points of a row's holes
  // lie on one line, so a bridge starts where an earlier one did; and outlines of
  // thousands of vertices, many of one x or y, reordered after every hole joined in.
  PolygonShape plate{"perforated_plate", {PolygonRect(0, 0, 40, 40)}};
  for (int i = 0; i < 400; ++i) plate.outlines.push_back(Circle(1 + 2 * (i % 20), 1 + 2 * (i / 20), 0.5, 8));
  s.push_back(plate);
  return s;
}

double ExpectedArea(const PolygonShape &s) {
  // The table's shapes nest at most twice: depth decides the sign.
  double area = 0;
  for (size_t i = 0; i < s.outlines.size(); ++i) {
    int depth = 0;
    const VECTOR2D p = s.outlines[i][0];
    for (size_t j = 0; j < s.outlines.size(); ++j) {
      if (i == j || std::fabs(Shoelace(s.outlines[j])) <= std::fabs(Shoelace(s.outlines[i])))
        continue;
      // Even-odd test of a point nudged into outline i.
      const VECTOR2D c = s.outlines[i][1];
      const VECTOR2D q = {p.x + (c.x - p.x) * 0.5, p.y + (c.y - p.y) * 0.5};
      bool in = false;
      const PolygonOutline &o = s.outlines[j];
      for (size_t k = 0, l = o.size() - 1; k < o.size(); l = k++)
        if ((o[k].y > q.y) != (o[l].y > q.y) &&
            q.x < (o[l].x - o[k].x) * (q.y - o[k].y) / (o[l].y - o[k].y) + o[k].x)
          in = !in;
      depth += in;
    }
    area += (depth & 1 ? -1 : 1) * std::fabs(Shoelace(s.outlines[i]));
  }
  return area;
}

bool HaveShapely() {
  static const int ok = std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1");
  return ok == 0;
}

// Area of the symmetric difference between the union of each set of triangles and the
// even-odd region of the outlines, relative to the region's area, computed by shapely.
std::vector<double> ShapelyMismatch(const PolygonShape &s, const std::vector<std::vector<PolygonTri>> &sets) {
  char dir[] = "/tmp/polytestXXXXXX";
  std::vector<double> result(sets.size(), -1);
  if (!mkdtemp(dir)) return result;
  const std::string data = std::string(dir) + "/shape.txt", script = std::string(dir) + "/c.py";
  FILE *f = std::fopen(data.c_str(), "w");
  for (const PolygonOutline &o : s.outlines) {
    std::fprintf(f, "O");
    for (const VECTOR2D &p : o) std::fprintf(f, " %.17g %.17g", p.x, p.y);
    std::fprintf(f, "\n");
  }
  for (size_t k = 0; k < sets.size(); ++k) {
    std::fprintf(f, "S\n");
    for (const PolygonTri &t : sets[k])
      if (std::fabs(t.Area()) > 0)
        std::fprintf(f, "T %.17g %.17g %.17g %.17g %.17g %.17g\n", t.x[0], t.y[0], t.x[1],
                     t.y[1], t.x[2], t.y[2]);
  }
  std::fclose(f);
  f = std::fopen(script.c_str(), "w");
  std::fprintf(f,
               "import sys\n"
               "from shapely.geometry import Polygon\n"
               "from shapely.ops import unary_union\n"
               "region = None\n"
               "sets = []\n"
               "for line in open(sys.argv[1]):\n"
               "    w = line.split()\n"
               "    if w[0] == 'S':\n"
               "        sets.append([])\n"
               "        continue\n"
               "    v = [float(x) for x in w[1:]]\n"
               "    poly = Polygon(list(zip(v[0::2], v[1::2])))\n"
               "    if w[0] == 'O':\n"
               "        poly = poly.buffer(0)\n"
               "        region = poly if region is None else region.symmetric_difference(poly)\n"
               "    else:\n"
               "        sets[-1].append(poly)\n"
               "for tris in sets:\n"
               "    u = unary_union(tris)\n"
               "    print('%%.17g' %% (u.symmetric_difference(region).area / region.area))\n");
  std::fclose(f);
  const std::string cmd = "/usr/bin/python3 " + script + " " + data;
  FILE *p = popen(cmd.c_str(), "r");
  if (p) {
    for (double &d : result)
      if (std::fscanf(p, "%lf", &d) != 1) d = -1;
    pclose(p);
  }
  std::remove(data.c_str());
  std::remove(script.c_str());
  rmdir(dir);
  return result;
}

enum Method { kEar3D, kEar2D, kSlabs };

Collected Fill(const PolygonShape &s, Method m) {
  std::vector<short> sizes;
  std::vector<VECTOR> p3;
  std::vector<VECTOR2D> p2;
  for (const PolygonOutline &o : s.outlines) {
    sizes.push_back(static_cast<short>(o.size()));
    for (const VECTOR2D &p : o) {
      p3.push_back({p.x, p.y, 0});
      p2.push_back(p);
    }
  }
  Collected c;
  VECTOR up = {0, 0, 1};
  const int n = static_cast<int>(sizes.size());
  if (m == kEar3D) PolyConvert(n, sizes.data(), p3.data(), &up, Collect3D, &c);
  if (m == kEar2D) PolyConvert2D(n, sizes.data(), p2.data(), Collect2D, &c);
  if (m == kSlabs) PolyBust(n, sizes.data(), p3.data(), &up, Collect3D, &c);
  return c;
}

void PrintTo(const PolygonShape &s, std::ostream *os) { *os << s.name; }

class FillTable : public ::testing::TestWithParam<PolygonShape> {};

TEST_P(FillTable, CoversRegionWithOneWinding) {
  const PolygonShape &s = GetParam();
  const double expected = ExpectedArea(s);
  ASSERT_GT(expected, 0);
  const char *names[] = {"PolyConvert", "PolyConvert2D", "PolyBust"};
  std::vector<std::vector<PolygonTri>> sets;
  for (Method m : {kEar3D, kEar2D, kSlabs}) {
    SCOPED_TRACE(names[m]);
    const Collected c = Fill(s, m);
    double sum = 0, worst = 0;
    for (const PolygonTri &t : c.tris) {
      sum += t.Area();
      worst = std::min(worst, t.Area());
    }
    EXPECT_GE(worst, -1e-12 * expected) << "a triangle is wound clockwise";
    EXPECT_NEAR(sum, expected, 1e-9 * expected);
    EXPECT_LE(c.maxStrip, m == kSlabs ? 299 : 99);
    sets.push_back(c.tris);
  }
  if (!HaveShapely()) GTEST_SKIP() << "python3-shapely missing: union not checked";
  const std::vector<double> d = ShapelyMismatch(s, sets);
  for (size_t m = 0; m < d.size(); ++m) {
    EXPECT_GE(d[m], 0) << names[m] << ": shapely gave no result";
    EXPECT_LT(d[m], 1e-9) << names[m];
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FillTable, ::testing::ValuesIn(Shapes()),
                         [](const auto &info) { return info.param.name; });

// Strips of PolyConvert are of the caller's own points, projected by the normal's
// largest component.
TEST(PolyConvert, ProjectsByNormalAndReturnsCallersPoints) {
  struct Case {
    VECTOR normal;
    int keepA, keepB;  // coordinates kept: 0 x, 1 y, 2 z
  } cases[] = {{{0, 0, 1}, 0, 1}, {{0, -2, 1}, 0, 2}, {{3, 1, 1}, 1, 2}};
  for (const Case &c : cases) {
    // Unit square in the kept plane, the dropped coordinate set to 7.
    VECTOR pts[4];
    const double sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      double v[3] = {7, 7, 7};
      v[c.keepA] = sq[i][0];
      v[c.keepB] = sq[i][1];
      pts[i] = {v[0], v[1], v[2]};
    }
    short size = 4;
    struct Got {
      std::vector<VECTOR> pts;
      int strips = 0;
    } got;
    PolyConvert(1, &size, pts, const_cast<VECTOR *>(&c.normal),
                [](short n, VECTOR *p, void *u) {
                  auto *g = static_cast<Got *>(u);
                  ++g->strips;
                  g->pts.insert(g->pts.end(), p, p + n);
                },
                &got);
    ASSERT_EQ(got.strips, 1);
    ASSERT_EQ(got.pts.size(), 4u);
    for (const VECTOR &p : got.pts) {
      bool found = false;
      for (const VECTOR &q : pts) found |= p.x == q.x && p.y == q.y && p.z == q.z;
      EXPECT_TRUE(found);
    }
  }
}

// Degenerate input gives less output, never a fault or an endless loop.
TEST(PolyConvert, DegenerateInputIsSafe) {
  struct Case {
    const char *name;
    std::vector<short> sizes;
    std::vector<VECTOR2D> pts;
  } cases[] = {
      {"zero_area", {4}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"all_equal", {5}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {"two_points", {2}, {{0, 0}, {1, 1}}},
      {"empty_outline", {0, 3}, {{0, 0}, {1, 0}, {0, 1}}},
      {"bow_tie", {4}, {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
      {"negative_size", {3, -3}, {{0, 0}, {1, 0}, {0, 1}}},
      {"self_touching", {8}, {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 2}, {3, 3}, {1, 3}, {2, 4}}},
      {"crossing_outlines", {4, 4}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {3, 1}, {3, 3}, {1, 3}}},
      {"hole_outside_bridge", {4, 4}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {-1, 5}, {5, 5}, {5, 6}, {-1, 6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VECTOR> p3;
    for (const VECTOR2D &p : c.pts) p3.push_back({p.x, p.y, 0});
    Collected a, b, d;
    std::vector<short> sizes = c.sizes;
    const int n = static_cast<int>(sizes.size());
    PolyConvert2D(n, sizes.data(), const_cast<VECTOR2D *>(c.pts.data()), Collect2D, &a);
    PolyConvert(n, sizes.data(), p3.data(), nullptr, Collect3D, &b);
    PolyBust(n, sizes.data(), p3.data(), nullptr, Collect3D, &d);
    for (const Collected *k : {&a, &b, &d})
      for (const PolygonTri &t : k->tris) EXPECT_GE(t.Area(), -1e-12);
    const std::string name = c.name;
    if (name == "negative_size" || name == "zero_area" || name == "all_equal" ||
        name == "two_points") {
      EXPECT_TRUE(a.tris.empty());
      EXPECT_TRUE(b.tris.empty());
      EXPECT_TRUE(d.tris.empty());
    }
  }
  PolyConvert2D(0, nullptr, nullptr, Collect2D, nullptr);
  PolyConvert(-1, nullptr, nullptr, nullptr, Collect3D, nullptr);
  PolyBust(-5, nullptr, nullptr, nullptr, Collect3D, nullptr);
}

// Outlines of random points on a small grid: coincident points, collinear runs,
// touching and crossing outlines. Every call returns, and no triangle turns clockwise.
TEST(PolyConvert, RandomGridOutlinesAreSafe) {
  std::mt19937 rng(7);
  for (int it = 0; it < 400; ++it) {
    const int count = 1 + static_cast<int>(rng() % 6), grid = 2 + static_cast<int>(rng() % 8);
    std::vector<short> sizes;
    std::vector<VECTOR2D> p2;
    std::vector<VECTOR> p3;
    for (int c = 0; c < count; ++c) {
      const int n = static_cast<int>(rng() % 12);
      sizes.push_back(static_cast<short>(n));
      for (int i = 0; i < n; ++i) {
        const double x = rng() % grid, y = rng() % grid;
        p2.push_back({x, y});
        p3.push_back({x, y, 0});
      }
    }
    Collected a, b, d;
    VECTOR up = {0, 0, 1};
    PolyConvert2D(count, sizes.data(), p2.data(), Collect2D, &a);
    PolyConvert(count, sizes.data(), p3.data(), &up, Collect3D, &b);
    PolyBust(count, sizes.data(), p3.data(), &up, Collect3D, &d);
    for (const Collected *k : {&a, &b, &d})
      for (const PolygonTri &t : k->tris) ASSERT_GE(t.Area(), 0) << "case " << it;
  }
}

// The square with a square hole: after the bridge one ring of 4 + 4 + 2 vertices.
TEST(Polygon, BridgeMakesOneRingOfTenVertices) {
  VECTOR2D outer[4] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, hole[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  POLYGON poly;
  poly.AddBoundary2D(4, outer);
  poly.AddBoundary2D(4, hole);
  poly.ReorderBounds();
  ASSERT_NE(poly.bounds, nullptr);
  EXPECT_EQ(poly.bounds->next, nullptr);
  EXPECT_EQ(RingSize(poly.bounds), 10);
  EXPECT_EQ(poly.bounds->xLast->xRank, 9);
  EXPECT_GT(poly.bounds->Area(), 0);
}

TEST(Polygon, NestingFlattensIslandsAndKeepsSeparateOutlines) {
  // A small square on the right, one on the left, then a large one around the left one.
  VECTOR2D right[4] = {{6, 0}, {7, 0}, {7, 1}, {6, 1}}, left[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
           big[4] = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
  POLYGON poly;
  poly.AddBoundary2D(4, right);
  poly.AddBoundary2D(4, left);
  poly.AddBoundary2D(4, big);
  poly.ReorderBounds();
  int outer = 0;
  for (BOUNDARY *b = poly.bounds; b; b = b->next) {
    ++outer;
    EXPECT_GT(b->Area(), 0);
  }
  EXPECT_EQ(outer, 2);
}

TEST(Polygon, ContainsAndOverlapUseOpenBounds) {
  VECTOR2D sq[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, other[4] = {{2, 0}, {3, 0}, {3, 1}, {2, 1}};
  POLYGON poly;
  poly.AddBoundary2D(4, sq);
  poly.AddBoundary2D(4, other);
  BOUNDARY *b = poly.bounds->next, *o = poly.bounds;  // pushed at the front
  EXPECT_EQ(b->Contains({1, 1}), 1);
  EXPECT_EQ(b->Contains({3, 1}), 0);
  EXPECT_EQ(b->Contains({2, 1}), 0);  // on the right side: outside
  EXPECT_EQ(b->Overlap(*o), 0);       // touching boxes do not overlap
  EXPECT_EQ(b->Area(), 8);
}

TEST(Polygon, ThinningIsRelativeToTheOutlineSize) {
  // A large outline keeps vertices 1 unit apart; a repeated point goes.
  VECTOR2D big[6] = {{0, 0}, {1000, 0}, {1000, 1}, {1000, 1000}, {0, 1000}, {0, 1000}};
  POLYGON poly;
  poly.AddBoundary2D(6, big);
  ASSERT_NE(poly.bounds, nullptr);
  EXPECT_EQ(RingSize(poly.bounds), 5);
}

TEST(Polygon, PoolsGrowBeyondTheirFirstBlock) {
  POLYGON poly;
  for (int i = 0; i < 100; ++i) ASSERT_NE(poly.NewNode(), nullptr);
  EXPECT_EQ(poly.nodeCount, 100);
  for (int i = 0; i < 700; ++i) ASSERT_NE(poly.NewPolyVert(), nullptr);
  for (int i = 0; i < 70; ++i) ASSERT_NE(poly.NewBoundary(), nullptr);
}

TEST(PolyConvert, LongConvexOutlineIsSplitIntoStrips) {
  PolygonOutline o = Circle(0, 0, 1, 150);
  std::vector<short> size = {150};
  Collected c;
  int strips = 0;
  struct U {
    Collected *c;
    int *strips;
  } u = {&c, &strips};
  PolyConvert2D(1, size.data(), o.data(),
                [](short n, VECTOR2D *p, void *user) {
                  auto *x = static_cast<U *>(user);
                  ++*x->strips;
                  Collect2D(n, p, x->c);
                },
                &u);
  EXPECT_GT(strips, 1);
  EXPECT_LE(c.maxStrip, 99);
  EXPECT_EQ(c.tris.size(), 148u);
}

TEST(EarBlocked, VertexInsideOrOnAnEdgeBlocks) {
  // Ear at (0,0) between (0,4) and (4,0); the ring goes on through `far` and `probe`.
  struct Case {
    VECTOR2D far, probe;
    int blocked;
  } cases[] = {
      {{5, 5}, {1, 1}, 1},     // inside
      {{5, 5}, {2, 0}, 1},     // on an edge
      {{5, 5}, {3, 3}, 0},     // outside
      {{-1, -1}, {0, 0}, 0},   // a twin of the corner whose edges stay outside
      {{5, 5}, {0, 0}, 1},     // a twin whose edge runs into the triangle
      {{4, 0}, {0, 0}, 1},     // a twin folding back along both sides
  };
  for (const Case &c : cases) {
    const VECTOR2D ring[5] = {{0, 0}, {4, 0}, c.far, c.probe, {0, 4}};
    BOUNDARY b{};
    POLYVERT v[5];
    for (int i = 0; i < 5; ++i) {
      v[i] = POLYVERT{};
      v[i].x = ring[i].x;
      v[i].y = ring[i].y;
      v[i].next = &v[(i + 1) % 5];
      v[i].prev = &v[(i + 4) % 5];
    }
    b.ring = &v[0];
    b.Order();
    EXPECT_EQ(EarBlocked(&v[4], &v[0], &v[1]), c.blocked) << c.probe.x << "," << c.probe.y;
  }
}

}  // namespace
