// Trimmed patch regions: trimming runs clipped to the patch's unit square, closed loops
// kept as outlines, open runs joined with the kept corners by the walk around the border,
// and the area of the filled region against the analytic value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "view/bsurf.h"
#include "view/patch.h"
#include "view/polygon.h"
#include "view/tests/view_test_support.h"
#include "view/view_int.h"

namespace {

constexpr double kTrimPi = 3.14159265358979323846;

void SumArea(short count, VECTOR2D* p, void* user) {
  double& sum = *static_cast<double*>(user);
  for (int k = 0; k + 2 < count; ++k) {
    const double a = (p[k + 1].x - p[k].x) * (p[k + 2].y - p[k].y) -
                     (p[k + 1].y - p[k].y) * (p[k + 2].x - p[k].x);
    sum += std::fabs(a) / 2;
  }
}

std::vector<VECTOR2D> Circle(double cx, double cy, double r, int n, double a0, double sweep) {
  std::vector<VECTOR2D> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * i / n;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

std::vector<VECTOR2D> Line(std::vector<VECTOR2D> pts) { return pts; }

// Polygon area of a regular n-gon of radius r, the exact area of the circle's polyline.
double NGon(double r, int n) { return n * r * r * std::sin(2 * kTrimPi / n) / 2; }

struct RegionCase {
  const char* name;
  std::vector<int> kept;  // corner entries with a nonzero code
  std::vector<std::vector<VECTOR2D>> runs;
  double uMin, vMin, uMax, vMax;
  double area;  // of the kept region, in unit-square coordinates
  short mask0 = 0xF;  // corner 0's code when kept
};

constexpr int kN = 720;
const double kR = 0.3;
const std::vector<int> kAll = {0, 1, 2, 3, 4, 5, 6, 7};

std::vector<RegionCase> RegionCases() {
  const double disc = NGon(kR, kN), quarter = NGon(0.5, 4 * kN) / 4;
  return {
      {"square alone", kAll, {}, 0, 0, 1, 1, 1},
      {"nothing kept", {}, {}, 0, 0, 1, 1, 0},
      {"loop ccw", {}, {Circle(0.5, 0.5, kR, kN, 0, 2 * kTrimPi)}, 0, 0, 1, 1, disc},
      {"loop cw", {}, {Circle(0.5, 0.5, kR, kN, 0, -2 * kTrimPi)}, 0, 0, 1, 1, disc},
      {"square minus loop ccw", kAll, {Circle(0.5, 0.5, kR, kN, 0, 2 * kTrimPi)}, 0, 0, 1, 1,
       1 - disc},
      {"square minus loop cw", kAll, {Circle(0.5, 0.5, kR, kN, 0, -2 * kTrimPi)}, 0, 0, 1, 1,
       1 - disc},
      {"loop with a hole",
       {},
       {Circle(0.5, 0.5, kR, kN, 0, 2 * kTrimPi), Circle(0.5, 0.5, 0.1, kN, 0, 2 * kTrimPi)},
       0, 0, 1, 1, disc - NGon(0.1, kN)},
      {"loop in a shifted patch", {}, {Circle(3, -1, 2 * kR, kN, 0, 2 * kTrimPi)}, 2, -2, 4, 0,
       disc},
      {"open quarter arc, corner kept", {0}, {Circle(0, 0, 0.5, kN, 0, kTrimPi / 2)}, 0, 0, 1, 1,
       quarter},
      {"open quarter arc reversed, corner kept",
       {0},
       {Circle(0, 0, 0.5, kN, kTrimPi / 2, -kTrimPi / 2)},
       0, 0, 1, 1, quarter},
      {"open quarter arc, rest kept", {2, 3, 4, 5, 6},
       {Circle(0, 0, 0.5, kN, 0, kTrimPi / 2)}, 0, 0, 1, 1, 1 - quarter},
      {"line across, left kept", {0, 6, 7}, {Line({{0.5, -0.5}, {0.5, 1.5}})}, 0, 0, 1, 1,
       0.5},
      {"line across downward, left kept", {0, 6, 7}, {Line({{0.5, 1.5}, {0.5, -0.5}})}, 0, 0,
       1, 1, 0.5},
      {"two pieces joined inside", {0, 6, 7},
       {Line({{0.5, -0.5}, {0.5, 0.5}}), Line({{0.5, 0.5}, {0.5, 1.5}})}, 0, 0, 1, 1, 0.5},
      {"two pieces joined, second reversed", {0, 6, 7},
       {Line({{0.5, -0.5}, {0.5, 0.5}}), Line({{0.5, 1.5}, {0.5, 0.5}})}, 0, 0, 1, 1, 0.5},
      {"dangling piece dropped", kAll, {Line({{0.5, -0.5}, {0.5, 0.5}})}, 0, 0, 1, 1, 1},
      {"run wholly outside", kAll, {Line({{-1, -1}, {2, -1}, {2, -3}})}, 0, 0, 1, 1, 1},
      // A run through a corner, rounded to pass a hair inside it, touches the patch only.
      {"run touching a corner only", kAll, {Line({{0.7, 0.3}, {0.6, 0.4}})}, 0.5, 0.25,
       0.625, 0.375, 1},
      // A closed loop that leaves the square comes back along the chord between its exit
      // and re-entry points.
      {"loop cut by the border", {}, {Circle(0, 0, 0.5, kN, kTrimPi / 4, 2 * kTrimPi)}, 0, 0, 1, 1,
       NGon(0.5, kN) / 4 - 0.125},
      // Runs along a diagonal, from corner to corner. A corner on the run is kept when the
      // border leaving it counter-clockwise is; corner 0 with bit 2 when the u-low side is.
      {"diagonal c0 to c3, upper left kept", {0, 4, 6}, {Line({{0, 0}, {1, 1}})}, 0, 0, 1, 1,
       0.5},
      {"diagonal c3 to c0, upper left kept", {0, 4, 6}, {Line({{1, 1}, {0, 0}})}, 0, 0, 1, 1,
       0.5},
      {"diagonal c0 to c3, lower right kept", {2, 4}, {Line({{0, 0}, {1, 1}})}, 0, 0, 1, 1,
       0.5},
      {"diagonal c0 to c3 and beyond, upper left kept", {0, 4, 5, 6, 7},
       {Line({{-1, -1}, {2, 2}, {-1, 5}})}, 0, 0, 1, 1, 0.5},
      {"diagonal c1 to c2, lower left kept", {0, 2, 6}, {Line({{1, 0}, {0, 1}})}, 0, 0, 1, 1,
       0.5},
      // Corner 0 on the run, with the v-low side kept and the u-low side not.
      {"diagonal c0 to c3 beyond a small patch, lower right kept", {0, 2},
       {Line({{0.3, 0.3}, {0.4, 0.4}})}, 0.3125, 0.3125, 0.375, 0.375, 0.5, 8},
      {"diagonal c2 to c1, upper right kept", {2, 4, 6}, {Line({{0, 1}, {1, 0}})}, 0, 0, 1, 1,
       0.5},
      // Two pieces joined inside into one run with both ends on one corner.
      {"run from corner 0 back to it, rest kept", kAll,
       {Line({{0, 0}, {0.16, 0.8}}), Line({{0.16, 0.8}, {0.48, 0.8}, {0, 0}})}, 0, 0, 1, 1,
       0.872},
      {"run from corner c2 back to it, rest kept", kAll,
       {Line({{0, 1}, {0.16, 0.2}}), Line({{0.16, 0.2}, {0.48, 0.2}, {0, 1}})}, 0, 0, 1, 1,
       0.872},
      // A closed run that touches the border at its ends only.
      {"closed run through corner 0, rest kept", kAll,
       {Line({{0, 0}, {0.16, 0.8}, {0.48, 0.8}, {0, 0}})}, 0, 0, 1, 1, 0.872},
      {"closed run through corner c2, rest kept", kAll,
       {Line({{0, 1}, {0.16, 0.2}, {0.48, 0.2}, {0, 1}})}, 0, 0, 1, 1, 0.872},
  };
}

// The runs as a list of trims over their points.
std::vector<TRIM> Linked(std::vector<std::vector<VECTOR2D>>& runs) {
  std::vector<TRIM> trims(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    trims[i] = TRIM{};
    trims[i].next = i + 1 < runs.size() ? &trims[i + 1] : nullptr;
    trims[i].count = static_cast<int32_t>(runs[i].size());
    trims[i].points = runs[i].data();
  }
  return trims;
}

TEST(PatchConvert, KeptRegionArea) {
  for (const RegionCase& c : RegionCases()) {
    SCOPED_TRACE(c.name);
    short corners[8] = {};
    for (int e : c.kept) corners[e] = e == 0 ? c.mask0 : 0xF;
    std::vector<std::vector<VECTOR2D>> runs = c.runs;
    std::vector<TRIM> trims = Linked(runs);
    double area = 0;
    PatchConvert(c.uMin, c.vMin, c.uMax, c.vMax, corners, trims.empty() ? nullptr : &trims[0],
                 SumArea, &area);
    EXPECT_NEAR(area, c.area, 1e-9);
  }
}

// Two runs meeting at a corner: a triangle with a corner there and its other corners
// outside the square, cut into its sides as the trimmer cuts a loop. The walk reaches the
// far end of one run before the corner itself; the trace must not go on along the other
// run unless the region between the two is kept. Each run in both directions, and either
// the triangle or the rest of the square kept.
TEST(PatchConvert, RunsMeetingAtACorner) {
  struct Shape {
    const char* name;
    VECTOR2D tri[3];
    double inside;  // area of the triangle within the square
  };
  const Shape shapes[] = {
      {"on corner c2, third side across corner c1", {{0, 1}, {1.2, 0.6}, {0.4, -0.2}}, 44.0 / 75},
      {"on corner c2, both sides to the v-low side", {{0, 1}, {0.8, -0.2}, {0.2, -0.2}}, 0.25},
      {"on corner c3, both sides to the v-low side", {{1, 1}, {0.2, -0.2}, {0.8, -0.2}}, 0.25},
  };
  // The corner and side-midpoint entries, counter-clockwise from (0, 0), and the way the
  // border leaves each counter-clockwise.
  const VECTOR2D at[8] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
  const VECTOR2D along[8] = {{1, 0}, {1, 0}, {0, 1}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {0, -1}};
  for (const Shape& s : shapes) {
    const VECTOR2D* t = s.tri;
    const auto inside = [&](VECTOR2D p) {
      int sides = 0;
      for (int i = 0; i < 3; ++i) {
        const VECTOR2D a = t[i], b = t[(i + 1) % 3];
        sides += (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0 ? 1 : -1;
      }
      return sides == 3 || sides == -3;
    };
    for (bool reversed : {false, true}) {
      for (bool keepInside : {true, false}) {
        SCOPED_TRACE(std::string(s.name) + (reversed ? ", reversed" : "") +
                     (keepInside ? ", inside kept" : ", outside kept"));
        // A point on the triangle takes the state of the border leaving it.
        const auto kept = [&](VECTOR2D p) { return inside(p) == keepInside; };
        short corners[8] = {};
        for (int e = 1; e < 8; ++e)
          corners[e] = kept({at[e].x + 1e-6 * along[e].x, at[e].y + 1e-6 * along[e].y}) ? 0xF : 0;
        corners[0] = static_cast<short>((kept({0, 1e-6}) ? 2 : 0) | (kept({1e-6, 0}) ? 8 : 0));
        std::vector<std::vector<VECTOR2D>> runs;
        for (int i = 0; i < 3; ++i) {
          const VECTOR2D a = t[i], b = t[(i + 1) % 3];
          runs.push_back(reversed ? std::vector<VECTOR2D>{b, a} : std::vector<VECTOR2D>{a, b});
        }
        std::vector<TRIM> trims = Linked(runs);
        double area = 0;
        PatchConvert(0, 0, 1, 1, corners, &trims[0], SumArea, &area);
        EXPECT_NEAR(area, keepInside ? s.inside : 1 - s.inside, 1e-9);
      }
    }
  }
}

TEST(PatchConvert, EmptyPatchDrawsNothing) {
  short corners[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  double area = 0;
  PatchConvert(0, 0, 0, 1, corners, nullptr, SumArea, &area);
  PatchConvert(0, 1, 1, 1, corners, nullptr, SumArea, &area);
  EXPECT_EQ(area, 0);
}

TEST(PatchConvert, ClipUnitInterval) {
  struct {
    double a, b;
    int ok;
    double tIn, tOut;
  } cases[] = {
      {0.2, 0.8, 1, 0, 1},   {-1, 1, 1, 0.5, 1},   {0.5, 2, 1, 0, 1.0 / 3},
      {2, 0, 1, 0.5, 1},     {0.5, -0.5, 1, 0, 0.5}, {-1, -2, 0, 0, 1},
      {1.5, 3, 0, 0, 1},     {-1, 3, 1, 0.25, 0.5},
  };
  for (const auto& c : cases) {
    double tIn = -9, tOut = -9;
    EXPECT_EQ(ClipUnitInterval(c.a, c.b, &tIn, &tOut), c.ok) << c.a << " " << c.b;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(tIn, c.tIn) << c.a << " " << c.b;
      EXPECT_DOUBLE_EQ(tOut, c.tOut) << c.a << " " << c.b;
    }
  }
}

TEST(PatchConvert, PerimeterParam) {
  struct {
    double u, v, param;
  } cases[] = {{0, 0, 0},     {0.25, 0, 0.25}, {1, 0, 1},   {1, 0.5, 1.5},
               {1, 1, 2},     {0.25, 1, 2.75}, {0, 1, 3},   {0, 0.5, 3.5},
               {0.5, 0.5, -1}, {1e-13, 0.5, 3.5 - 1e-13},
               {1e-13, 2e-13, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(PerimeterParam(c.u, c.v), c.param) << c.u;
}

TEST(PatchConvert, IsClosed) {
  struct {
    std::vector<VECTOR2D> pts;
    int closed;
  } cases[] = {
      {{{0.2, 0.2}, {0.8, 0.2}}, 0},                              // two vertices
      {{{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}, {0.2, 0.2}}, 1},      // exactly equal ends
      {{{0.5, 0}, {0.5, 0.5}, {0.5 + 1e-6, 0}}, 0},               // both ends on the border
      {{{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}, {0.2 + 5e-6, 0.2}}, 1},  // within 1e-5
      {{{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}, {0.2 + 2e-5, 0.2}}, 0},
  };
  for (auto& c : cases) {
    POLYGON poly;
    poly.AddBoundaryUV(0, 0, 1, 1, static_cast<int>(c.pts.size()), c.pts.data());
    ASSERT_NE(poly.bounds, nullptr);
    EXPECT_EQ(IsClosed(poly.bounds), c.closed) << c.pts.size();
  }
}

TEST(PatchConvert, AddBoundaryUVClipsToTheSquare) {
  // Out, in, out: entry point, the inner point, exit point.
  std::vector<VECTOR2D> pts = {{-1, 0.5}, {0.5, 0.5}, {0.5, 2}};
  POLYGON poly;
  poly.AddBoundaryUV(0, 0, 1, 1, 3, pts.data());
  ASSERT_NE(poly.bounds, nullptr);
  std::vector<VECTOR2D> got;
  POLYVERT* v = poly.bounds->ring;
  do {
    got.push_back({v->x, v->y});
    v = v->next;
  } while (v != poly.bounds->ring);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_DOUBLE_EQ(got[0].x, 0);
  EXPECT_DOUBLE_EQ(got[1].x, 0.5);
  EXPECT_DOUBLE_EQ(got[2].y, 1);
  // Wholly outside: no outline.
  std::vector<VECTOR2D> outside = {{-1, -1}, {2, -1}, {2, -3}};
  POLYGON none;
  none.AddBoundaryUV(0, 0, 1, 1, 3, outside.data());
  EXPECT_EQ(none.bounds, nullptr);
}

// ---- Trimming a surface's patch tree ----

// A closed loop of points, its first repeated at its end.
std::vector<VECTOR2D> Loop(double cx, double cy, double r, int n, bool ccw) {
  std::vector<VECTOR2D> pts = Circle(cx, cy, r, n, 0, ccw ? 2 * kTrimPi : -2 * kTrimPi);
  pts.back() = pts.front();
  return pts;
}

std::vector<VECTOR2D> OuterSquare(bool ccw) {
  std::vector<VECTOR2D> sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  if (!ccw) std::reverse(sq.begin(), sq.end());
  return sq;
}

// The same closed loop started at its point s.
std::vector<VECTOR2D> Rotated(const std::vector<VECTOR2D>& l, size_t s) {
  std::vector<VECTOR2D> out(l.begin() + s, l.end() - 1);
  out.insert(out.end(), l.begin(), l.begin() + s + 1);
  return out;
}

int Depth(const PATCH* p) { return p ? 1 + std::max(Depth(p->low), Depth(p->high)) : 0; }

struct TrimTrimCase {
  const char* name;
  std::vector<std::vector<VECTOR2D>> loops;
  double area;
};

// The area in (u, v) of what a trimmed dome over the unit square (x = u, y = v, z a
// biquadratic bump, so that the tree is divided) draws: its triangles projected onto the
// xy-plane.
// directed: 0 closed loops, 1 directed, 2 directed and inverted.
std::vector<vtest::Strip> TrimmedStrips(std::vector<std::vector<VECTOR2D>> loops, double scale,
                                        short type, int directed = 0) {
  vtest::Recorder r(type, 1 << 16);
  ViewSetTexture(r.ctx, 1);
  r.Orthographic(scale);
  std::vector<VECTOR> poles;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      poles.push_back({col * 0.5, row * 0.5, row == 1 && col == 1 ? 1.0 : 0.0});
  vtest::Surface s(3, 3, 3, 3, poles, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1});
  VBSURF e;
  EXPECT_TRUE(e.Setup(r.ctx, &s.record));
  r.ctx->currentSurface = &e;
  PATCHZERO& z = r.ctx->patches;
  z.TolDivideCurrentSurface(r.ctx, 3, 3, 3, 3, {0, 0}, {1, 1});
  // The runs must be cut at split lines: the tree is divided.
  EXPECT_GE(Depth(z.root), scale > 100 ? 3 : 1);
  std::vector<short> counts;
  std::vector<VECTOR2D> points;
  for (const auto& l : loops) {
    counts.push_back(static_cast<short>(l.size()));
    points.insert(points.end(), l.begin(), l.end());
  }
  if (directed)
    z.DirectedTrimSurface(static_cast<int32_t>(counts.size()), counts.data(), points.data(),
                          static_cast<short>(directed == 2));
  else
    z.ClosedTrimSurface(static_cast<int32_t>(counts.size()), counts.data(), points.data());
  z.Draw(r.ctx);
  return r.strips;
}

double TrimmedArea(std::vector<std::vector<VECTOR2D>> loops, double scale, int directed = 0) {
  double area = 0;
  for (const vtest::Strip& st : TrimmedStrips(loops, scale, 2, directed)) {
    std::vector<VECTOR2D> v;
    for (int k = 0; k + 5 <= st.nFloats; k += 5) v.push_back({st.data[k + 2], st.data[k + 3]});
    SumArea(static_cast<short>(v.size()), v.data(), &area);
  }
  return area;
}

TEST(ClosedTrimSurface, KeptAreaOfACircleTrim) {
  const double r = 0.3, disc = kTrimPi * r * r;
  const std::vector<TrimTrimCase> cases = {
      {"outer square alone", {OuterSquare(true)}, 1},
      {"loop ccw", {Loop(0.5, 0.5, r, 360, true)}, disc},
      {"loop cw", {Loop(0.5, 0.5, r, 360, false)}, disc},
      {"outer square and loop", {OuterSquare(true), Loop(0.5, 0.5, r, 360, false)}, 1 - disc},
      {"outer square cw and loop ccw",
       {OuterSquare(false), Loop(0.5, 0.5, r, 360, true)},
       1 - disc},
      {"ring", {Loop(0.5, 0.5, r, 360, true), Loop(0.5, 0.5, 0.1, 360, false)},
       disc - kTrimPi * 0.01},
      {"loop off centre", {Loop(0.35, 0.6, 0.2, 360, true)}, kTrimPi * 0.04},
      // Loops that cross the border keep only their part inside the square.
      {"half disc over the u-low border", {Loop(0, 0.5, r, 360, true)}, disc / 2},
      {"quarter disc over a corner", {Loop(1, 1, r, 360, false)}, disc / 4},
      {"square minus a half disc", {OuterSquare(true), Loop(0.5, 0, r, 360, false)},
       1 - disc / 2},
  };
  for (const TrimTrimCase& c : cases) {
    for (double scale : {50.0, 400.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
      const double got = TrimmedArea(c.loops, scale);
      EXPECT_NEAR(got, c.area, c.area * 0.005);

    }
  }
}

// One loop handed to the trimmer (directed: as in TrimmedStrips) and the area it keeps.
struct LoopCase {
  const char* name;
  std::vector<VECTOR2D> loop;
  int directed;
  double area;
};

// Directed loops keep their left side; invert keeps the other.
TEST(DirectedTrimSurface, KeptArea) {
  const double r = 0.3, disc = kTrimPi * r * r;
  std::vector<VECTOR2D> marked = Loop(0.5, 0.5, r, 360, true);
  marked[90].x += 2;  // a marked point: read without its 2, the segment into it no edge
  LoopCase cases[] = {
      {"ccw keeps the inside", Loop(0.5, 0.5, r, 360, true), 1, disc},
      {"cw keeps the outside", Loop(0.5, 0.5, r, 360, false), 1, 1 - disc},
      {"ccw inverted", Loop(0.5, 0.5, r, 360, true), 2, 1 - disc},
      {"cw inverted", Loop(0.5, 0.5, r, 360, false), 2, disc},
      {"with a marked point", marked, 1, disc},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(TrimmedArea({c.loop}, 400, c.directed), c.area, c.area * 0.005);
  }
}

// Loops that touch the border: through its corners, along part of it, at single points.
// Closed loops keep their inside; directed loops their left side (a loop that turns
// clockwise round a corner keeps the rest of the square). A loop keeps the same region
// whichever of its points it starts at.
TEST(TrimSurface, LoopsOnTheBorder) {
  // Off the split lines of the tree (binary fractions of the square).
  const std::vector<VECTOR2D> corner = {{0, 0}, {0.6, 0}, {0.6, 0.4}, {0, 0.4}, {0, 0}};
  const std::vector<VECTOR2D> band = {{0.3, 0}, {0.7, 0}, {0.7, 0.6}, {0.3, 0.6}, {0.3, 0}};
  const std::vector<VECTOR2D> lowerHalf = {{0, 0}, {1, 0}, {1, 0.45}, {0, 0.45}, {0, 0}};
  // Triangles that meet the border at one point only: a corner, a side.
  const std::vector<VECTOR2D> onC1 = {{0.6, 0.1}, {1, 0}, {0.9, 0.3}, {0.6, 0.1}};
  const std::vector<VECTOR2D> onC0 = {{0, 0}, {0.3, 0.1}, {0.1, 0.3}, {0, 0}};
  const std::vector<VECTOR2D> onC2 = {{0, 1}, {0.1, 0.7}, {0.3, 0.9}, {0, 1}};
  const std::vector<VECTOR2D> onVLow = {{0.7, 0}, {0.9, 0.3}, {0.6, 0.2}, {0.7, 0}};
  // Passing below the square between two of its points on the v-low border.
  const std::vector<VECTOR2D> throughVLow = {{0.3, 0}, {0.5, -0.2}, {0.7, 0}, {0.6, 0.3},
                                             {0.3, 0}};
  const auto reversed = [](std::vector<VECTOR2D> l) {
    std::reverse(l.begin(), l.end());
    return l;
  };
  LoopCase cases[] = {
      {"closed: rectangle on corner c0", corner, 0, 0.24},
      {"closed: rectangle on corner c0, cw", reversed(corner), 0, 0.24},
      {"closed: band along part of the v-low border", band, 0, 0.24},
      {"closed: lower part through corners c0 and c1", lowerHalf, 0, 0.45},
      {"directed: rectangle on corner c0", corner, 1, 0.24},
      {"directed: rectangle on corner c0, cw", reversed(corner), 1, 0.76},
      {"directed: rectangle on corner c0, inverted", corner, 2, 0.76},
      {"directed: triangle on corner c3", {{1, 1}, {0.4, 1}, {1, 0.4}, {1, 1}}, 1, 0.18},
      {"directed: triangle on corner c3, cw", {{1, 1}, {1, 0.4}, {0.4, 1}, {1, 1}}, 1, 0.82},
      {"directed: band along part of the v-low border", band, 1, 0.24},
      {"directed: band along part of the v-low border, cw", reversed(band), 1, 0.76},
      {"directed: lower part through corners c0 and c1", lowerHalf, 1, 0.45},
      {"closed: triangle with a corner on c1", onC1, 0, 0.055},
      {"directed: triangle with a corner on c1", onC1, 1, 0.055},
      {"directed: triangle with a corner on c1, cw", reversed(onC1), 1, 0.945},
      {"directed: triangle with a corner on c0", onC0, 1, 0.04},
      {"directed: triangle with a corner on c0, cw", reversed(onC0), 1, 0.96},
      // Its runs meet exactly at the corner of a leaf there.
      {"directed: triangle with a corner on c2, cw", reversed(onC2), 1, 0.96},
      // Wholly within the leaf on the corner.
      {"directed: small triangle on corner c0, cw",
       {{0, 0}, {0.04, 0.2}, {0.12, 0.2}, {0, 0}}, 1, 0.992},
      {"directed: small triangle on corner c2, cw",
       {{0, 1}, {0.2, 0.8}, {0.05, 0.8}, {0, 1}}, 1, 0.985},
      {"directed: triangle touching the v-low border", onVLow, 1, 0.035},
      {"directed: triangle touching the v-low border, cw", reversed(onVLow), 1, 0.965},
      {"directed: loop through two points of the v-low border", throughVLow, 1, 0.06},
      {"directed: loop through two points of the v-low border, cw", reversed(throughVLow), 1,
       0.94},
  };
  for (auto& c : cases) {
    for (double scale : {50.0, 400.0}) {
      for (size_t start = 0; start + 1 < c.loop.size(); ++start) {
        SCOPED_TRACE(std::string(c.name) + " from point " + std::to_string(start) + " at " +
                     std::to_string(scale));
        EXPECT_NEAR(TrimmedArea({Rotated(c.loop, start)}, scale, c.directed), c.area,
                    c.area * 0.005);
      }
    }
  }
}

// A tiny surface (under about three pixels across) ignores its trimming and is drawn
// whole.
TEST(TrimSurface, TinySurfaceDrawsWhole) {
  for (int directed : {0, 1}) {
    SCOPED_TRACE(directed);
    EXPECT_NEAR(TrimmedArea({Loop(0.5, 0.5, 0.3, 360, true)}, 1.5, directed), 1, 1e-6);
  }
}

// The outline view draws each leaf and the loop clipped to it: the pieces lie on the
// loop and add up to its length.
TEST(ClosedTrimSurface, OutlineViewDrawsTheLoopOverEachLeaf) {
  const double r = 0.3;
  const std::vector<VECTOR2D> loop = Loop(0.5, 0.5, r, 360, true);
  double length = 0;
  int lines = 0;
  for (const vtest::Strip& st : TrimmedStrips({loop}, 400, 1)) {
    if (st.nFloats != 6) continue;
    ++lines;
    const double ax = st.data[0], ay = st.data[1], bx = st.data[3], by = st.data[4];
    length += std::hypot(bx - ax, by - ay);
    for (auto [x, y] : {std::pair{ax, ay}, std::pair{bx, by}}) {
      const double d = std::hypot(x - 0.5, y - 0.5);
      EXPECT_GT(d, r * std::cos(kTrimPi / 360) - 1e-6);
      EXPECT_LT(d, r + 1e-6);
    }
  }
  EXPECT_GT(lines, 360);  // the loop's segments, some cut by leaf borders
  EXPECT_NEAR(length, 360 * 2 * r * std::sin(kTrimPi / 360), 1e-4);
}

// A crossing that hits a side vertex exactly marks it by its slope instead of counting,
// and the vertex's mask is then mixed.
TEST(ClosedTrimSurface, SideMasks) {
  struct {
    std::vector<std::pair<double, double>> crossings;  // (u, slope)
    short a, b, code;
  } cases[] = {
      {{{0.25, 1}}, 0, 0, 4}, {{}, 8, 4, 15},         {{}, 0, 0, 0},
      {{{0.5, -1}}, 8, 0, 6}, {{{0.5, 1}}, 8, 0, 5},  {{{0.5, 0}}, 8, 0, 7},
      {{{0.5, 1}}, 0, 4, 10}, {{{0.5, -1}}, 0, 4, 9}, {{{0.75, 1}}, 0, 0, 8},
  };
  for (const auto& c : cases) {
    SIDE node{};
    node.u = 0.5;
    for (auto [u, slope] : c.crossings) AddCrossingU(&node, u, slope);
    SetSideCodesU(&node, c.a, c.b);
    EXPECT_EQ(node.code, c.code) << c.a << " " << c.b;
  }
  SIDE v{};
  v.v = 0.5;
  AddCrossingV(&v, 0.25, 1);
  SetSideCodesV(&v, 0, 0);
  EXPECT_EQ(v.code, 1);
}

std::vector<VECTOR2D> TrimReversed(std::vector<VECTOR2D> l) {
  std::reverse(l.begin(), l.end());
  return l;
}

std::vector<VECTOR2D> TrimRect(double u0, double v0, double u1, double v1) {
  return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}};
}

// Loops with edges exactly on the tree's split lines (binary fractions of the square, at
// several depths), and loops that pass through the tree's vertices or touch a split line. A point on a line is taken as lying
// just below or left of it; the kept areas are those of the polygons. Each loop goes in
// both orientations; closed loops keep their inside, directed ones their left side, and
// with the outer square the loop is a hole.
TEST(TrimSurface, LoopsOnSplitLines) {
  struct Case {
    const char* name;
    std::vector<VECTOR2D> loop;  // counter-clockwise
    double area;
  };
  const Case cases[] = {
      {"square on two split lines and the border", TrimRect(0, 0, 0.5, 0.5), 0.25},
      {"square on four split lines", TrimRect(0.25, 0.25, 0.75, 0.75), 0.25},
      {"rectangle, top on a second split line", TrimRect(0.25, 0.5, 0.75, 0.75), 0.125},
      {"rectangle on the u-high border", TrimRect(0.5, 0.25, 1, 0.5), 0.125},
      {"square on third-level lines", TrimRect(0.125, 0.625, 0.375, 0.875), 0.0625},
      // Edges through tree vertices (u + v = 1) and vertices on split lines.
      {"diamond touching u = 0.5 from the right",
       {{0.5, 0.3}, {0.6, 0.2}, {0.7, 0.3}, {0.6, 0.4}, {0.5, 0.3}}, 0.02},
      {"diamond touching v = 0.5 from above",
       {{0.3, 0.5}, {0.4, 0.6}, {0.3, 0.7}, {0.2, 0.6}, {0.3, 0.5}}, 0.02},
      {"triangle whose diagonal meets tree vertices", {{0, 0}, {0.5, 0}, {0, 0.5}, {0, 0}},
       0.125},
      {"diamond touching u = 0.5 from the left",
       {{0.5, 0.3}, {0.4, 0.4}, {0.3, 0.3}, {0.4, 0.2}, {0.5, 0.3}}, 0.02},
      // Edges along leaves' diagonals, from corner to corner.
      {"diamond on split-line crossings",
       {{0.5, 0.25}, {0.75, 0.5}, {0.5, 0.75}, {0.25, 0.5}, {0.5, 0.25}}, 0.125},
      // Edges that pass tree vertices ((3/16, 1/4), (9/16, 9/16)) only up to rounding.
      {"triangle on the u-low border", {{0, 0}, {0.3, 0.4}, {0, 0.5}, {0, 0}}, 0.075},
      {"quadrilateral on the v-low border", {{1, 1}, {0.6, 0.7}, {0.5, 0}, {1, 0}, {1, 1}},
       0.375},
      // Ends on the v-high border at a split line's end, then along the border.
      {"quadrilateral to the v-high border at u = 1/2",
       {{1, 0}, {1, 1}, {0.5, 1}, {0.6, 0.3}, {1, 0}}, 0.375},
      {"quadrilateral to the v-high border at u = 1/4",
       {{1, 0}, {1, 1}, {0.25, 1}, {0.6, 0.3}, {1, 0}}, 0.4625},
  };
  for (const Case& c : cases) {
    const bool border = std::any_of(c.loop.begin(), c.loop.end(), [](VECTOR2D q) {
      return q.x == 0 || q.x == 1 || q.y == 0 || q.y == 1;
    });
    for (double scale : {50.0, 400.0}) {
      for (bool ccw : {true, false}) {
        const std::vector<VECTOR2D> loop = ccw ? c.loop : TrimReversed(c.loop);
        SCOPED_TRACE(std::string(c.name) + (ccw ? "" : ", cw") + " at " + std::to_string(scale));
        EXPECT_NEAR(TrimmedArea({loop}, scale), c.area, c.area * 0.005);
        const double left = ccw ? c.area : 1 - c.area;
        EXPECT_NEAR(TrimmedArea({loop}, scale, 1), left, left * 0.005);
        if (!border) {
          EXPECT_NEAR(TrimmedArea({OuterSquare(ccw), TrimReversed(loop)}, scale), 1 - c.area,
                      0.005 * (1 - c.area));
          EXPECT_NEAR(TrimmedArea({OuterSquare(!ccw), loop}, scale), 1 - c.area,
                      0.005 * (1 - c.area));
        }
      }
    }
  }
}

TEST(ClosedTrimSurface, TrimArea) {
  const std::vector<VECTOR2D> cw = OuterSquare(false), ccw = OuterSquare(true);
  EXPECT_DOUBLE_EQ(TrimArea(5, cw.data()), 2);
  EXPECT_DOUBLE_EQ(TrimArea(5, ccw.data()), -2);
  EXPECT_EQ(TrimArea(3, cw.data()), 0);
}

}  // namespace
