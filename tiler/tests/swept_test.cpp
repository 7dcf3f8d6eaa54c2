// Curved elements cut into tiles: ellipse fans, surfaces between two arcs (cones), lines
// and arcs revolved about an axis, the end caps of revolved solids, and curved elements
// that must draw nothing (no area, values that are not numbers, absurd segment counts).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "mater/tests/mater_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tiler/tests/tiler_test_support.h"
#include "util/qzvals.h"

using namespace tilertest;

namespace {

constexpr real kSweptTol = real(1e-4);
const double kPi = M_PI;

int eight(void*, float, float, float, float, float, float) { return 8; }
int four(void*, float, float, float, float, float, float) { return 4; }
int swept_sixteen(void*, float, float, float, float, float, float) { return 16; }
// Radius 1 strokes with 8 segments, radius 2 with 12.
int by_radius(void*, float, float, float, float r1, float, float) { return r1 < 1.5f ? 8 : 12; }
int swept_huge_segments(void*, float, float, float, float, float, float) { return 2000000000; }
int over_grid(void*, float, float, float, float, float, float) { return 1025; }
int negative(void*, float, float, float, float, float, float) { return -3; }
float fine(float, float, float) { return 1e-3f; }

// An arc record of five entries as the reader hands it.
struct Arc5 {
  pwrf_point e[5];
};
Arc5 arc5(std::array<double, 3> c, std::array<double, 3> x, std::array<double, 3> y, double rx,
          double ry, double start, double sweep) {
  Arc5 a;
  for (int k = 0; k < 3; ++k) {
    a.e[0][k] = (real)c[k];
    a.e[1][k] = (real)x[k];
    a.e[2][k] = (real)y[k];
  }
  a.e[3][0] = (real)rx, a.e[3][1] = (real)ry, a.e[3][2] = 0;
  a.e[4][0] = (real)start, a.e[4][1] = (real)sweep, a.e[4][2] = 0;
  return a;
}
Arc5 circle(std::array<double, 3> c, double r) {
  return arc5(c, {1, 0, 0}, {0, 1, 0}, r, r, 0, 2 * kPi);
}

void sub(const real* a, const real* b, double d[3]) {
  for (int k = 0; k < 3; ++k) d[k] = (double)a[k] - (double)b[k];
}
void cross(const double a[3], const double b[3], double d[3]) {
  d[0] = a[1] * b[2] - a[2] * b[1];
  d[1] = a[2] * b[0] - a[0] * b[2];
  d[2] = a[0] * b[1] - a[1] * b[0];
}
double dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Winding normal (v1 - v0) x (v2 - v0) of a tile; its length is twice the tile's area.
void face_normal(const Tile& t, double n[3]) {
  double e1[3], e2[3];
  sub(t.v[1].pos, t.v[0].pos, e1);
  sub(t.v[2].pos, t.v[0].pos, e2);
  cross(e1, e2, n);
}
double area_of(const std::vector<Tile>& tiles) {
  double sum = 0;
  for (const Tile& t : tiles) {
    double n[3];
    face_normal(t, n);
    sum += std::sqrt(dot(n, n)) / 2;
  }
  return sum;
}
bool all_finite(const std::vector<Tile>& tiles) {
  for (const Tile& t : tiles)
    for (const TILE_VERTEX& v : t.v) {
      const real* f = &v.u;
      for (int k = 0; k < 14; ++k)
        if (!std::isfinite(f[k])) return false;
    }
  return true;
}

PEN_ATOM absolute_atom() {
  PEN_ATOM a{};
  a.symbology.flags = SYMB_ABSOLUTE_SCALE;
  return a;
}

}  // namespace

TEST(EllipseTiling, CircleFanRelativeAndAbsolute) {
  PEN_ATOM absolute = absolute_atom();
  struct Case {
    PEN_ATOM* atom;
    double rx, ry;
    double uc, vc;        // texture coordinates of the centre
    double su, sv;        // per unit of offset along X and Y
    double udir, vdir;    // lengths of the u and v directions
  } cases[] = {
      {nullptr, 1, 1, 0.5, 0.5, 0.5, 0.5, 2, 2},   // the unit square
      {nullptr, 2, 1, 0.5, 0.5, 0.25, 0.5, 4, 2},
      {&absolute, 2, 1, 2, 1, 1, 1, 1, 1},         // world units from (rx, ry)
  };
  const real centre[3] = {1, 2, 3}, x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
  for (const Case& k : cases) {
    CaptureScope scope(eight);
    EXPECT_EQ(tile_ellipse_atom(k.atom, centre, x, y, (real)k.rx, (real)k.ry), 8);
    const std::vector<Tile>& tiles = scope.out().tiles;
    ASSERT_EQ(tiles.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      const Tile& t = tiles[i];
      EXPECT_EQ(t.atom, k.atom);
      expect_vec(t.v[0].pos, 1, 2, 3, "centre");
      EXPECT_NEAR(t.v[0].u, k.uc, kSweptTol);
      EXPECT_NEAR(t.v[0].v, k.vc, kSweptTol);
      for (int j = 1; j <= 2; ++j) {
        const double a = (i + j - 1) * kPi / 4;
        const double ox = k.rx * std::cos(a), oy = k.ry * std::sin(a);
        expect_vec(t.v[j].pos, 1, real(2 + ox), real(3 + oy), "rim", kSweptTol);
        EXPECT_NEAR(t.v[j].u, k.uc + ox * k.su, kSweptTol) << i;
        EXPECT_NEAR(t.v[j].v, k.vc + oy * k.sv, kSweptTol) << i;
      }
      for (const TILE_VERTEX& v : t.v) {
        expect_vec(v.normal, 1, 0, 0, "normal X x Y");
        expect_vec(v.udir, 0, (real)k.udir, 0, "u direction");
        expect_vec(v.vdir, 0, 0, (real)k.vdir, "v direction");
      }
    }
  }
  // The edge case by the placement function: rim point at angle 0 has (1, 0.5).
  CaptureScope scope(eight);
  const real origin[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  place_ellipse(0, 0, 0, 0, origin, ex, ey, 1, 1, 0, nullptr, 0, 0);
  ASSERT_EQ(scope.out().tiles.size(), 8u);
  EXPECT_NEAR(scope.out().tiles[0].v[1].u, 1, kSweptTol);
  EXPECT_NEAR(scope.out().tiles[0].v[1].v, 0.5, kSweptTol);
}

TEST(ProjectedArcTiling, CirclesOfEightAndTwelveUseTwelveSteps) {
  CaptureScope scope(by_radius);
  const Arc5 a = circle({0, 0, 0}, 1), b = circle({0, 0, 5}, 2);
  EXPECT_EQ(tile_projected_arc2_atom(nullptr, 0, 1, 1, 0, 1, 1, a.e, b.e), 12);
  const std::vector<Tile>& tiles = scope.out().tiles;
  ASSERT_EQ(tiles.size(), 24u);
  for (int i = 0; i < 12; ++i) {
    // (V1, V2, V3) and (V1, V3, V4): V1, V2 on the first circle at steps i and i + 1, V3
    // and V4 on the second at i + 1 and i; each advances by a twelfth of its sweep.
    const Tile& t1 = tiles[2 * i];
    const Tile& t2 = tiles[2 * i + 1];
    const double a0 = i * kPi / 6, a1 = (i + 1) * kPi / 6;
    expect_vec(t1.v[0].pos, real(std::cos(a0)), real(std::sin(a0)), 0, "V1", kSweptTol);
    expect_vec(t1.v[1].pos, real(std::cos(a1)), real(std::sin(a1)), 0, "V2", kSweptTol);
    expect_vec(t1.v[2].pos, real(2 * std::cos(a1)), real(2 * std::sin(a1)), 5, "V3", kSweptTol);
    expect_vec(t2.v[2].pos, real(2 * std::cos(a0)), real(2 * std::sin(a0)), 5, "V4", kSweptTol);
    EXPECT_NEAR(t1.v[0].u, i / 12.0, kSweptTol);
    EXPECT_NEAR(t1.v[1].u, (i + 1) / 12.0, kSweptTol);
    EXPECT_NEAR(t1.v[0].v, 1, kSweptTol);  // vb on the first arc
    EXPECT_NEAR(t1.v[2].v, 0, kSweptTol);  // va on the second
    // u direction: the arc's derivative by its own parameter (sweep times the tangent).
    expect_vec(t1.v[0].udir, real(-2 * kPi * std::sin(a0)), real(2 * kPi * std::cos(a0)), 0,
               "derivative", real(1e-3));
    double across[3];
    sub(t1.v[0].pos, t2.v[2].pos, across);
    expect_vec(t1.v[0].vdir, (real)across[0], (real)across[1], (real)across[2], "A - B", kSweptTol);
  }
}

// The lateral surface of a cone as the reader places it: one projected arc piece between
// its two end circles. For a fine tolerance the tiles cover pi (r1 + r2) slant. Every
// vertex normal lies on the side of its tile's winding, the same side for the whole
// surface: the piece's tiles run from the second circle towards the first, so the normals
// point to the axis when the second circle lies on the X x Y side of the first and away
// from it when it lies on the other side (the renderer turns both towards the eye).
TEST(ProjectedArcTiling, ConeCoversItsLateralSurface) {
  struct Case {
    const char* name;
    double r1, z2, r2;
    double side;  // +1: normals away from the axis, -1: towards it
  } cases[] = {
      {"frustum, second circle above", 1, 2, 0.5, -1},
      {"frustum, second circle below", 1, -2, 0.5, +1},
      {"cylinder", 1.5, 3, 1.5, -1},
      {"apex", 1, 2, 0, -1},
      {"apex first", 0, 2, 1, -1},
  };
  for (const Case& k : cases) {
    CaptureScope scope(nullptr, fine);
    const Arc5 a = circle({0, 0, 0}, k.r1), b = circle({0, 0, k.z2}, k.r2);
    const double length = 2 * kPi * std::max(k.r1, k.r2);
    place_projected_arc2(nullptr, 0, 1, 1, a.e, b.e);  // no header: nothing
    EXPECT_TRUE(scope.out().tiles.empty());
    PWRF_CPLXHEAD head{};
    place_projected_arc2(&head, 0, (real)length, (real)length, a.e, b.e);
    const std::vector<Tile>& tiles = scope.out().tiles;
    ASSERT_GT(tiles.size(), 100u) << k.name;
    const double slant = std::hypot(k.r1 - k.r2, k.z2);
    const double expected = kPi * (k.r1 + k.r2) * slant;
    EXPECT_NEAR(area_of(tiles), expected, expected * 0.01) << k.name;
    int checked = 0;
    for (const Tile& t : tiles) {
      double f[3];
      face_normal(t, f);
      if (dot(f, f) < 1e-12) continue;  // the sliver at an apex
      for (const TILE_VERTEX& v : t.v) {
        const double n[3] = {v.normal[0], v.normal[1], v.normal[2]};
        if (dot(n, n) == 0) continue;
        EXPECT_GT(dot(n, f), 0) << k.name;
        const double radial[3] = {v.pos[0], v.pos[1], 0};
        if (dot(radial, radial) > 1e-6) {
          EXPECT_GT(k.side * dot(n, radial), 0) << k.name;
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, 100) << k.name;
    // v runs from 0 on the first circle to the slant on the second (relative: 0 to 1).
    EXPECT_NEAR(tiles[0].v[0].v, 1, kSweptTol) << k.name;
    EXPECT_NEAR(tiles[0].v[2].v, 0, kSweptTol) << k.name;
    EXPECT_NEAR(tiles.back().v[1].u, 1, kSweptTol) << k.name;
  }
}

TEST(ProjectedArcTiling, PieceRangesInWorldUnits) {
  CaptureScope scope(four);
  PEN_ATOM absolute = absolute_atom();
  const Arc5 a = circle({0, 0, 0}, 1), b = circle({0, 0, 3}, 5);  // slant 5
  place_projected_arc2_atom(&absolute, 2, 6, 10, a.e, b.e);
  const std::vector<Tile>& tiles = scope.out().tiles;
  ASSERT_EQ(tiles.size(), 8u);
  EXPECT_NEAR(tiles[0].v[0].u, 2, kSweptTol);
  EXPECT_NEAR(tiles[0].v[1].u, 3, kSweptTol);
  EXPECT_NEAR(tiles.back().v[1].u, 6, kSweptTol);
  // The second circle is the tiles' first arc: v = slant there, 0 on the first circle.
  expect_vec(tiles[0].v[0].pos, 5, 0, 3, "first vertex on the second circle", kSweptTol);
  EXPECT_NEAR(tiles[0].v[0].v, 5, kSweptTol);
  EXPECT_NEAR(tiles[0].v[2].v, 0, kSweptTol);
}

TEST(RevolvedLineTiling, LineParallelToTheAxisGivesQuarterCircles) {
  CaptureScope scope(four);
  PEN_ATOM absolute = absolute_atom();
  // Axis: the z axis through the origin, a circle of radius 7 swept a quarter turn.
  const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 7, 7, 0, kPi / 2);
  const pwrf_point line[2] = {{2, 0, 1}, {2, 0, 4}};
  place_revolved_line2_atom(&absolute, 0, 3, 3, 2, axis.e, line);
  const std::vector<Tile>& tiles = scope.out().tiles;
  ASSERT_EQ(tiles.size(), 8u);
  for (size_t i = 0; i < tiles.size(); ++i)
    for (const TILE_VERTEX& v : tiles[i].v) {
      EXPECT_NEAR(std::hypot(v.pos[0], v.pos[1]), 2, kSweptTol) << i;  // radius 2 about the feet
      EXPECT_GE(v.pos[0], -kSweptTol);
      EXPECT_GE(v.pos[1], -kSweptTol);
      const bool at_p0 = std::fabs(v.pos[2] - 1) < kSweptTol;
      EXPECT_TRUE(at_p0 || std::fabs(v.pos[2] - 4) < kSweptTol);
      EXPECT_NEAR(v.v, at_p0 ? 3 : 0, kSweptTol);  // from ub at p0 to ua at p1
    }
  // u runs around the axis from 0 to r * sweep = pi.
  EXPECT_NEAR(tiles[0].v[0].u, 0, kSweptTol);
  expect_vec(tiles[0].v[0].pos, 2, 0, 1, "start at p0", kSweptTol);
  EXPECT_NEAR(tiles.back().v[1].u, kPi, kSweptTol);
  expect_vec(tiles.back().v[1].pos, 0, 2, 4, "p1 a quarter turn on", kSweptTol);

  // The plain kind: relative u from 0 to 1, v from 1 at p0 to 0 at p1.
  CaptureScope plain(four);
  const real seg[6] = {2, 0, 1, 2, 0, 4};
  const real axis13[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 7, 7, 0, real(kPi / 2)};
  place_revolved_line(0, 0, 0, 0, seg, axis13, 0, nullptr, 0, 0);
  ASSERT_EQ(plain.out().tiles.size(), 8u);
  EXPECT_NEAR(plain.out().tiles.back().v[1].u, 1, kSweptTol);
  EXPECT_NEAR(plain.out().tiles[0].v[0].v, 1, kSweptTol);
  EXPECT_NEAR(plain.out().tiles[0].v[2].v, 0, kSweptTol);
}

// A line from the axis sweeps a disc: the end on the axis stays on it (its circle has
// radius 0, not 1), so a full turn covers pi r^2 without a hole.
TEST(RevolvedLineTiling, EndOnTheAxisClosesTheDisc) {
  CaptureScope scope(nullptr, fine);
  const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, 2 * kPi);
  const pwrf_point line[2] = {{0, 0, 0}, {2, 0, 0}};
  place_revolved_line2_atom(nullptr, 0, 2, 2, 3, axis.e, line);
  const std::vector<Tile>& tiles = scope.out().tiles;
  ASSERT_FALSE(tiles.empty());
  EXPECT_NEAR(area_of(tiles), 4 * kPi, 4 * kPi * 0.01);
  double nearest = 1e9;
  for (const Tile& t : tiles)
    for (const TILE_VERTEX& v : t.v)
      nearest = std::min(nearest, (double)std::hypot(v.pos[0], v.pos[1]));
  EXPECT_NEAR(nearest, 0, kSweptTol);
  EXPECT_TRUE(all_finite(tiles));
}

TEST(RevolvedArcTiling, TubeSectionGrid) {
  PEN_ATOM absolute = absolute_atom();
  // Half of a tube of radius 1 around the circle of radius 3 about the z axis, a quarter
  // turn. A profile that rises along the axis gets u from ua, one that falls from ub.
  struct Case {
    PEN_ATOM* atom;
    double start, sweep;
    double side;  // +1: the upper half, -1: the lower half
    double u_first, v_last;
  } cases[] = {
      {nullptr, 0, kPi, 1, 0, 1},
      {nullptr, kPi, kPi, -1, 1, 1},
      {&absolute, 0, kPi, 1, 0, 3 * kPi / 2},  // v to axis sweep * r with r = 3
  };
  for (const Case& k : cases) {
    CaptureScope scope(swept_sixteen);
    const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, kPi / 2);
    const Arc5 profile = arc5({3, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1, 1, k.start, k.sweep);
    EXPECT_EQ(tile_revolved_arc2_atom(k.atom, 0, 1, 1, 3, axis.e, profile.e), 16 * 16);
    const std::vector<Tile>& tiles = scope.out().tiles;
    ASSERT_EQ(tiles.size(), 2u * 16 * 16);
    for (const Tile& t : tiles)
      for (const TILE_VERTEX& v : t.v) {
        const double ring = std::hypot(v.pos[0], v.pos[1]);
        EXPECT_NEAR(std::hypot(ring - 3, v.pos[2]), 1, kSweptTol);
        EXPECT_GE(k.side * v.pos[2], -kSweptTol);
        EXPECT_GE(v.pos[0], -kSweptTol);
        EXPECT_GE(v.pos[1], -kSweptTol);
        expect_vec(v.normal, 0, 0, 0, "no normal");
      }
    // Area of the section: r * R * pi * quarter turn.
    const double expected = 1 * 3 * kPi * kPi / 2;
    EXPECT_NEAR(area_of(tiles), expected, expected * 0.02);
    // R1 of the first tile: ring 0 at the profile's start, T the axis arc's tangent.
    const TILE_VERTEX& r1 = tiles[0].v[0];
    EXPECT_NEAR(r1.u, k.u_first, kSweptTol);
    EXPECT_NEAR(r1.v, 0, kSweptTol);
    expect_vec(r1.vdir, 0, real(3 * kPi / 2), 0, "revolution tangent", real(1e-3));
    const TILE_VERTEX& r3 = tiles.back().v[1];
    EXPECT_NEAR(r3.v, k.v_last, kSweptTol);
    EXPECT_NEAR(r3.u, 1 - k.u_first, kSweptTol);
    // The last ring is turned a quarter: its tangent points along -x.
    expect_vec(r3.vdir, real(-3 * kPi / 2), 0, 0, "turned tangent", real(1e-3));
  }
}

TEST(RevolvedArcTiling, PlainKindAndPiece) {
  CaptureScope scope(four);
  const real profile[13] = {3, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, real(kPi)};
  const real axis[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 3, 0, real(kPi / 2)};
  place_revolved_arc(0, 0, 0, 0, profile, axis, 0, nullptr, 0, 0);
  EXPECT_EQ(scope.out().tiles.size(), 32u);
  PWRF_CPLXHEAD head{};
  const Arc5 axis5 = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, kPi / 2);
  const Arc5 profile5 = arc5({3, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1, 1, 0, kPi);
  place_revolved_arc2(&head, 2, 4, 8, 3, axis5.e, profile5.e);
  ASSERT_EQ(scope.out().tiles.size(), 64u);
  EXPECT_NEAR(scope.out().tiles[32].v[0].u, 0.25, kSweptTol);  // 2 / 8 to 4 / 8 along the profile
  EXPECT_NEAR(scope.out().tiles.back().v[1].u, 0.5, kSweptTol);
}

TEST(CurvedTiling, DegenerateOrCorruptElementsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, kPi / 2);
  const Arc5 profile = arc5({3, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1, 1, 0, kPi);
  const Arc5 unit = circle({0, 0, 0}, 1), top = circle({0, 0, 2}, 1);
  const pwrf_point line[2] = {{2, 0, 0}, {2, 0, 3}};
  const real centre[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  struct Case {
    const char* name;
    TILE_ARC_SEGMENTS_FN rule;
    std::function<int()> place;
  } cases[] = {
      {"ellipse of zero radius", eight,
       [&] { return tile_ellipse_atom(nullptr, centre, ex, ey, 0, 1); }},
      {"ellipse centre not a number", eight,
       [&] {
         const real c[3] = {0, (real)nan, 0};
         return tile_ellipse_atom(nullptr, c, ex, ey, 1, 1);
       }},
      {"ellipse of absurd segment count", swept_huge_segments,
       [&] { return tile_ellipse_atom(nullptr, centre, ex, ey, 1, 1); }},
      {"negative segment count", negative,
       [&] { return tile_ellipse_atom(nullptr, centre, ex, ey, 1, 1); }},
      {"arcs of absurd segment count", swept_huge_segments,
       [&] { return tile_projected_arc2_atom(nullptr, 0, 1, 1, 0, 1, 1, unit.e, top.e); }},
      {"infinite sweep", eight,
       [&] {
         const Arc5 bad = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, inf);
         return tile_projected_arc2_atom(nullptr, 0, 1, 1, 0, 1, 1, bad.e, top.e);
       }},
      {"empty relative range", eight,
       [&] { return tile_projected_arc2_atom(nullptr, 0, 1, 0, 0, 1, 1, unit.e, top.e); }},
      {"piece between two equal circles", eight,
       [&] {
         place_projected_arc2_atom(nullptr, 0, 1, 1, unit.e, unit.e);
         return 0;
       }},
      {"axis arc with one zero radius", four,
       [&] {
         const Arc5 flat = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 0, 0, kPi / 2);
         return tile_revolved_line2_atom(nullptr, 0, 3, 3, 3, line[0], line[1], flat.e);
       }},
      {"axis arc with parallel axes", four,
       [&] {
         const Arc5 flat = arc5({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 3, 3, 0, kPi / 2);
         return tile_revolved_line2_atom(nullptr, 0, 3, 3, 3, line[0], line[1], flat.e);
       }},
      {"line on the axis", four,
       [&] {
         const real a[3] = {0, 0, 0}, b[3] = {0, 0, 5};
         return tile_revolved_line2_atom(nullptr, 0, 5, 5, 3, a, b, axis.e);
       }},
      {"line of zero length", four,
       [&] {
         const real seg[6] = {2, 0, 0, 2, 0, 0};
         const real axis13[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 3, 0, 1};
         place_revolved_line(0, 0, 0, 0, seg, axis13, 0, nullptr, 0, 0);
         return 0;
       }},
      {"revolved arc grid beyond the limit", over_grid,
       [&] { return tile_revolved_arc2_atom(nullptr, 0, 1, 1, 3, axis.e, profile.e); }},
      {"revolved arc radius not a number", four,
       [&] {
         const Arc5 bad = arc5({3, 0, 0}, {1, 0, 0}, {0, 0, 1}, nan, 1, 0, kPi);
         return tile_revolved_arc2_atom(nullptr, 0, 1, 1, 3, axis.e, bad.e);
       }},
      {"null records", four,
       [&] {
         place_revolved_arc2_atom(nullptr, 0, 1, 1, 3, nullptr, profile.e);
         place_revolved_line2_atom(nullptr, 0, 1, 1, 3, axis.e, nullptr);
         place_projected_arc2_atom(nullptr, 0, 1, 1, nullptr, top.e);
         return tile_ellipse_atom(nullptr, nullptr, ex, ey, 1, 1);
       }},
  };
  for (const Case& k : cases) {
    CaptureScope scope(k.rule);
    EXPECT_EQ(k.place(), 0) << k.name;
    EXPECT_TRUE(scope.out().tiles.empty()) << k.name;
  }
}

namespace {

struct CapCall {
  PWRF_CPLXHEAD head;
  int count;
};
std::vector<CapCall> caps;
void record_cap(const PWRF_CPLXHEAD* head, const PWRF_GEOMBUF* buffer) {
  caps.push_back({*head, buffer->count});
}

}  // namespace

TEST(RevolvedComplexTiling, SolidsNotTurnedAllRoundGetEndCaps) {
  pwrf_point square[4] = {{3, 0, 0}, {4, 0, 0}, {4, 0, 1}, {3, 0, 1}};
  pwrf_point moved[3] = {{0, 3, 0}, {0, 4, 0}, {0, 4, 1}};
  char codes[] = "pppp";
  PWRF_GEOMBUF start{4, 4, square, codes}, end{3, 3, moved, codes}, empty{0, 4, square, codes};
  const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, 0, kPi / 2);
  struct Case {
    const char* name;
    int type, closure;
    const PWRF_GEOMBUF* end;
    std::vector<int> counts;  // buffers placed as complex shapes
  } cases[] = {
      {"solid with the cap flag", 19, 5, &end, {4, 3}},
      {"surface with the cap flag", 18, 5, &end, {}},
      {"solid turned all round", 19, 0, &end, {}},
      {"solid without an end profile", 19, 5, &empty, {4}},
      {"solid with no end buffer", 19, 5, nullptr, {4}},
  };
  for (const Case& k : cases) {
    CaptureScope scope;
    caps.clear();
    rdpwrf_complex_shape2(record_cap);
    PWRF_CPLXHEAD head{};
    head.level = 9;
    head.color = 4;
    head.rgb = 0x7f0000;
    head.closure = k.closure;
    head.ref = 12;
    place_rev_cplx(&head, k.type, 1, &start, k.end, axis.e);
    rdpwrf_complex_shape2(nullptr);
    ASSERT_EQ(caps.size(), k.counts.size()) << k.name;
    for (size_t i = 0; i < caps.size(); ++i) {
      EXPECT_EQ(caps[i].count, k.counts[i]) << k.name;
      EXPECT_EQ(caps[i].head.closure, 0) << k.name;  // the caps need no caps
      EXPECT_EQ(caps[i].head.level, 9) << k.name;
      EXPECT_EQ(caps[i].head.rgb, 0x7f0000) << k.name;
      EXPECT_EQ(caps[i].head.ref, 12) << k.name;
    }
    // Without the thread's tessellation context the surface itself draws nothing.
    EXPECT_TRUE(scope.out().tiles.empty()) << k.name;
  }
}

// A cone in a design file reaches the tiler as one projected arc piece and, unless it
// says it has none, two end circles as filled ellipses.
TEST(CurvedTiling, LoadedConeBecomesSurfaceAndCaps) {
  matertest::ScratchDir dir;
  const double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  dgnwrite::Symb symb;
  symb.level = 3;
  ASSERT_TRUE(dgnwrite::save_design(
      "cones.dgn", {dgnwrite::cone(symb, rot, {0, 0, 0}, 2000, {0, 0, 5000}, 1000),
                    dgnwrite::cone(symb, rot, {9000, 0, 0}, 1000, {9000, 0, 3000}, 1000, true)}));
  CaptureScope scope(swept_sixteen);
  ASSERT_TRUE(load_design("cones.dgn"));
  // First cone: 2 x 16 surface tiles and two fans of 16; second: its surface only.
  EXPECT_EQ(scope.out().tiles.size(), 32u + 16 + 16 + 32);
  EXPECT_TRUE(scope.out().polygons.empty());
  EXPECT_TRUE(all_finite(scope.out().tiles));
}

// ---- Elements tessellated by the library's adapters ----

namespace {

// An orthographic view down -z at the origin, 100 x 100 pixels of 0.005 units (fine
// enough for the stroked rings to come within 1 % of the surfaces' areas), and the
// thread's context.
struct ThreadView {
  ThreadView() {
    set_view(0, 20000);
    tile_thread_init();
  }
  ~ThreadView() {
    tile_thread_shutdown();
    qz_values_reset();
  }
};

}  // namespace

TEST(BsurfTiling, SurfacesBecomeTilesOfTheirArea) {
  ThreadView view;
  ASSERT_NE(tile_thread()->context, nullptr);
  // A flat 20 x 20 square as a bilinear surface, and as a 4 x 4 rational biquadratic one
  // with one given interior knot a direction and a boundary list of no loops.
  pwrf_point bilinear[4] = {{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 0}};
  pwrf_point quadratic[16];
  real weights[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      quadratic[r * 4 + c][0] = real(-10 + 20.0 * c / 3);
      quadratic[r * 4 + c][1] = real(-10 + 20.0 * r / 3);
      quadratic[r * 4 + c][2] = 0;
      weights[r * 4 + c] = real(1 + (r % 3 ? 1 : 0) + (c % 3 ? 1 : 0));
    }
  const real knots[1] = {0.5};
  const real bound[4] = {-1, 0, -1, 0};
  PEN_ATOM relative{}, absolute = absolute_atom();
  for (PEN_ATOM* atom : {&relative, &absolute}) {
    CaptureScope scope;
    place_bsurf_atom(atom, 2, 2, 2, 2, bilinear, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0);
    const size_t plain = scope.out().tiles.size();
    EXPECT_NEAR(area_of(scope.out().tiles), 400, 0.1);
    place_bsurf_atom(atom, 3, 3, 4, 4, quadratic, knots, knots, weights, 2, bound, 0, 0, 0);
    std::vector<Tile> second(scope.out().tiles.begin() + plain, scope.out().tiles.end());
    EXPECT_NEAR(area_of(second), 400, 0.1);  // summed over many float tiles
    EXPECT_TRUE(all_finite(scope.out().tiles));
    for (const Tile& t : scope.out().tiles) {
      EXPECT_EQ(t.atom, atom);
      for (const TILE_VERTEX& v : t.v) EXPECT_NEAR(std::fabs(v.normal[2]), 1, kSweptTol);
    }
  }
  // Counts a 16-bit argument cannot carry draw nothing.
  CaptureScope scope;
  place_bsurf_atom(&relative, 2, 2, 65538, 2, bilinear, nullptr, nullptr, nullptr, 0, nullptr,
                   0, 0, 0);
  EXPECT_TRUE(scope.out().tiles.empty());
}

TEST(RevolvedComplexTiling, SurfaceThroughTheAdapter) {
  ThreadView view;
  ASSERT_NE(tile_thread()->context, nullptr);
  // Three sides of a 1 x 1 section at distance 3 to 4 from the axis: two annuli of
  // 7 pi and a cylinder of 8 pi a full turn.
  pwrf_point square[4] = {{3, 0, 0}, {4, 0, 0}, {4, 0, 1}, {3, 0, 1}};
  char codes[] = "pppp";
  PWRF_GEOMBUF profile{4, 4, square, codes};
  for (double sweep : {kPi / 2, 2 * kPi}) {
    const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4, 4, 0, sweep);
    CaptureScope scope;
    PEN_ATOM atom{};
    tile_revolved_complex(&atom, 0, &profile, axis.e);
    const double want = 22 * kPi * sweep / (2 * kPi);
    EXPECT_NEAR(area_of(scope.out().tiles), want, 0.01 * want) << sweep;
    EXPECT_TRUE(all_finite(scope.out().tiles));
  }
  // An empty profile and a missing axis draw nothing.
  CaptureScope scope;
  PEN_ATOM atom{};
  PWRF_GEOMBUF empty{0, 4, square, codes};
  const Arc5 axis = arc5({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4, 4, 0, kPi);
  tile_revolved_complex(&atom, 0, &empty, axis.e);
  tile_revolved_complex(&atom, 0, &profile, nullptr);
  EXPECT_TRUE(scope.out().tiles.empty());
}
