// Meshes: the wire net and the three kinds of strips a grid of points becomes, with
// normals and tangents from grid differences across closed seams and collapsed rows,
// and texture coordinates from the grid indices.
#include <gtest/gtest.h>

#include <cmath>

#include "view/bsurf.h"
#include "view/tests/view_test_support.h"

using vtest::Recorder;
using vtest::Strip;

namespace {

constexpr double kMeshPi = 3.14159265358979323846;

struct Mesh {
  std::vector<VECTOR> points;
  tagGBspSurface record{};

  Mesh(int n, int m, std::vector<VECTOR> p, int closedU = 0, int closedV = 0)
      : points(std::move(p)) {
    record.m_poles = points.data();
    record.m_numPolesU = n;
    record.m_numPolesV = m;
    record.m_orderU = 1;
    record.m_orderV = 1;
    record.m_closedU = static_cast<unsigned char>(closedU);
    record.m_closedV = static_cast<unsigned char>(closedV);
  }
};

// n x m grid of the plane z = 0, point (r, c) at (c, r).
Mesh Flat(int n, int m) {
  std::vector<VECTOR> p;
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) p.push_back({double(c), double(r), 0});
  return Mesh(n, m, p);
}

// A torus (tube radius 1 round a circle of radius 3), closed both ways: the last column
// and row repeat the first.
Mesh Torus(int n, int m) {
  std::vector<VECTOR> p;
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) {
      const double a = 2 * kMeshPi * (c % (n - 1)) / (n - 1), b = 2 * kMeshPi * (r % (m - 1)) / (m - 1);
      const double rho = 3 + std::cos(b);
      p.push_back({rho * std::cos(a), rho * std::sin(a), std::sin(b)});
    }
  return Mesh(n, m, p, 2, 2);
}

// One vertex of a captured strip: its parts by the strip flags.
struct Vertex {
  double s = 0, t = 0;
  VECTOR normal{}, tan1{}, tan2{}, p{};
};

std::vector<Vertex> Vertices(const Strip& strip) {
  const int f = strip.flags;
  int per = 3;
  if (f & VIEW_STRIP_TEXTURE) per += 2;
  if (f & VIEW_STRIP_VERTEX_NORMAL) per += 3;
  if (f & VIEW_STRIP_TANGENTS) per += 6;
  std::vector<Vertex> out;
  for (int k = 0; k < strip.nVerts; ++k) {
    const float* d = &strip.data[k * per];
    Vertex v;
    if (f & VIEW_STRIP_TEXTURE) {
      v.s = d[0];
      v.t = d[1];
      d += 2;
    }
    if (f & VIEW_STRIP_VERTEX_NORMAL) {
      v.normal = {d[0], d[1], d[2]};
      d += 3;
    }
    if (f & VIEW_STRIP_TANGENTS) {
      v.tan1 = {d[0], d[1], d[2]};
      v.tan2 = {d[3], d[4], d[5]};
      d += 6;
    }
    v.p = {d[0], d[1], d[2]};
    out.push_back(v);
  }
  return out;
}

bool MeshSame(VECTOR a, VECTOR b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Plain strips: one strip of all row pairs, each pair walked the other way from the
// last, with its last point repeated.
TEST(Mesh, RowPairsJoinInOneStripThatTurnsAtEachRow) {
  struct Case {
    int n, m;
    std::vector<VECTOR> expect;
  };
  const Case cases[] = {
      // 2 x 2: one strip of two triangles, walked from the last column.
      {2, 2, {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
      {3,
       3,
       {{2, 0, 0},
        {2, 1, 0},
        {1, 0, 0},
        {1, 1, 0},
        {0, 0, 0},
        {0, 1, 0},
        {0, 1, 0},
        {0, 1, 0},
        {0, 2, 0},
        {1, 1, 0},
        {1, 2, 0},
        {2, 1, 0},
        {2, 2, 0},
        {2, 2, 0}}},
  };
  for (const Case& k : cases) {
    Mesh g = Flat(k.n, k.m);
    Recorder r(2);
    r.Orthographic(1.0);
    ViewGBspSurface(r.ctx, &g.record);
    ASSERT_EQ(r.strips.size(), 1u) << k.n;
    EXPECT_EQ(r.strips[0].flags, 0);
    const std::vector<Vertex> v = Vertices(r.strips[0]);
    ASSERT_EQ(v.size(), k.expect.size()) << k.n;
    for (size_t q = 0; q < v.size(); ++q) EXPECT_TRUE(MeshSame(v[q].p, k.expect[q])) << k.n << " " << q;
  }
}

TEST(Mesh, OneRowIsDrawnOnlyAsWires) {
  Mesh g = Flat(4, 1);
  for (short type : {2, 3, 4}) {
    Recorder r(type);
    r.Orthographic(1.0);
    ViewGBspSurface(r.ctx, &g.record);
    EXPECT_TRUE(r.strips.empty()) << type;
  }
  Recorder r(0);
  r.Orthographic(1.0);
  ViewGBspSurface(r.ctx, &g.record);
  // The row; its four one-point columns are too short to hand out.
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(r.strips[0].nVerts, 4);
}

TEST(Mesh, WireNetDrawsRowsThenColumns) {
  Mesh g = Flat(3, 2);
  Recorder r(0);
  r.Orthographic(1.0);
  ViewEnableLinear(r.ctx, 1);
  ViewGBspSurface(r.ctx, &g.record);
  ASSERT_EQ(r.strips.size(), 5u);
  for (const Strip& s : r.strips) EXPECT_EQ(s.flags, VIEW_STRIP_POLYLINE);
  EXPECT_EQ(r.strips[1].nVerts, 3);
  const std::vector<Vertex> column = Vertices(r.strips[4]);
  ASSERT_EQ(column.size(), 2u);
  EXPECT_TRUE(MeshSame(column[0].p, {2, 0, 0}));
  EXPECT_TRUE(MeshSame(column[1].p, {2, 1, 0}));
}

TEST(Mesh, OutlineContextDrawsNothing) {
  Mesh g = Flat(3, 3);
  Recorder r(1);
  r.Orthographic(1.0);
  ViewGBspSurface(r.ctx, &g.record);
  EXPECT_TRUE(r.strips.empty());
}

// Every normal of a closed torus grid is the surface's own normal: the differences are
// central everywhere, across both seams too.
TEST(Mesh, ClosedGridHasCentralNormalsAcrossBothSeams) {
  Mesh g = Torus(13, 9);
  Recorder r(3, 100000);
  r.Orthographic(1.0);
  ViewGBspSurface(r.ctx, &g.record);
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(r.strips[0].flags, VIEW_STRIP_VERTEX_NORMAL);
  const std::vector<Vertex> v = Vertices(r.strips[0]);
  ASSERT_EQ(v.size(), 8u * (2 * 13 + 1));
  for (const Vertex& x : v) {
    const double a = std::atan2(x.p.y, x.p.x);
    const VECTOR centre{3 * std::cos(a), 3 * std::sin(a), 0};
    const VECTOR radial = Unit(x.p - centre);
    EXPECT_NEAR(std::fabs(x.normal / radial), 1.0, 1e-6) << x.p.x << " " << x.p.y << " " << x.p.z;
  }
}

TEST(Mesh, CollapsedRowBorrowsItsDirectionFromTheNextRow) {
  // A cone: row 0 is the apex.
  std::vector<VECTOR> p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) {
      const double a = c * kMeshPi / 8;
      p.push_back({r * std::cos(a), r * std::sin(a), 2.0 - r});
    }
  Mesh g(5, 3, p);
  Recorder r(3);
  r.Orthographic(1.0);
  ViewGBspSurface(r.ctx, &g.record);
  ASSERT_EQ(r.strips.size(), 1u);
  for (const Vertex& x : Vertices(r.strips[0])) {
    EXPECT_NEAR(x.normal / x.normal, 1.0, 1e-6) << x.p.z;
    if (x.p.z == 2.0) {
      EXPECT_GT(std::fabs(x.normal.z), 0.1);
    }
  }
}

TEST(Mesh, TangentStripsCarryTextureCoordinates) {
  // 3 columns, 2 rows, 10 units apart along u and 5 along v.
  std::vector<VECTOR> p = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {0, 5, 0}, {10, 5, 0}, {20, 5, 0}};
  Mesh g(3, 2, p);
  struct Case {
    short type;
    bool texture, dims;
    int flags;
  };
  const Case cases[] = {
      {4, true, false, VIEW_STRIP_TANGENTS | VIEW_STRIP_TEXTURE},
      {4, false, false, VIEW_STRIP_TANGENTS},
      {3, true, false, VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL},
      {2, true, false, VIEW_STRIP_TEXTURE},
      {4, true, true, VIEW_STRIP_TANGENTS | VIEW_STRIP_TEXTURE},
  };
  for (const Case& k : cases) {
    Recorder r(k.type);
    r.Orthographic(1.0);
    ViewSetTexture(r.ctx, k.texture);
    if (k.dims) ViewSetTextureDimensions(r.ctx, 4.0, 2.0);
    ViewGBspSurface(r.ctx, &g.record);
    ASSERT_EQ(r.strips.size(), 1u) << k.type;
    EXPECT_EQ(r.strips[0].flags, k.flags) << k.type;
    // Rows scale by the longest column over the texture height, columns by the longest
    // row over its width: 5 / 2 and 20 / 4.
    const double sv = k.dims ? 2.5 : 1.0, su = k.dims ? 5.0 : 1.0;
    for (const Vertex& x : Vertices(r.strips[0])) {
      const int c = static_cast<int>(x.p.x / 10), row = static_cast<int>(x.p.y / 5);
      if (k.flags & VIEW_STRIP_TEXTURE) {
        EXPECT_FLOAT_EQ(x.s, row * sv / 2) << k.type;
        EXPECT_FLOAT_EQ(x.t, c * su / 3) << k.type;
      }
      if (k.flags & VIEW_STRIP_TANGENTS) {
        EXPECT_TRUE(MeshSame(x.tan1, {0, 1, 0}));  // along v first, then along u
        EXPECT_TRUE(MeshSame(x.tan2, {1, 0, 0}));
      }
      if (k.flags & VIEW_STRIP_VERTEX_NORMAL) {
        EXPECT_TRUE(MeshSame(x.normal, {0, 0, 1}));
      }
    }
  }
}

TEST(Mesh, LongRowsAndTransformedGrids) {
  // Rows of 400 points keep their vectors on the heap; the grid is moved as a copy.
  std::vector<VECTOR> p;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 400; ++c) p.push_back({double(c), double(r), 0});
  Mesh g(400, 2, p);
  Recorder r(3, 100000);
  r.Orthographic(1.0);
  VECTOR o{0, 0, 0}, d{0, 0, 7};
  MATRIX I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  ViewSetGeometryTransform(r.ctx, &o, &I, 1.0, &d);
  ViewGBspSurface(r.ctx, &g.record);
  ASSERT_EQ(r.strips.size(), 1u);
  const std::vector<Vertex> v = Vertices(r.strips[0]);
  EXPECT_EQ(v.size(), 801u);
  for (const Vertex& x : v) {
    EXPECT_EQ(x.p.z, 7);
    EXPECT_TRUE(MeshSame(x.normal, {0, 0, 1}));
  }
  EXPECT_EQ(g.points[5].z, 0);
}

}  // namespace
