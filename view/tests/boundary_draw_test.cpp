// Boundary sets through a context (counting and stroking) and the wire frame of a
// trimmed surface.
#include <gtest/gtest.h>

#include <vector>

#include "view/boundary.h"
#include "view/tests/view_test_support.h"

namespace {

// The surface z = 0 over the parameter square, point (u, v, 0).
class BoundaryFlatSurface final : public VSURFACE {
 public:
  void UVToPointTan(double u, double v, VECTOR* point, VECTOR*, VECTOR*) override {
    point->Init(u, v, 0);
  }
  double MeshLength(int, VECTOR2D*) override { return 1; }
};

// Polylines of the recorded strips as (u, v) pairs (x and y of each point).
std::vector<std::vector<VECTOR2D>> Lines(const vtest::Recorder& r) {
  std::vector<std::vector<VECTOR2D>> lines;
  for (const auto& s : r.strips) {
    std::vector<VECTOR2D> l;
    for (int i = 0; i < s.nVerts; ++i) l.push_back({s.data[3 * i], s.data[3 * i + 1]});
    lines.push_back(l);
  }
  return lines;
}

void ExpectLine(const std::vector<VECTOR2D>& got, std::initializer_list<VECTOR2D> want,
                const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  int i = 0;
  for (const VECTOR2D& w : want) {
    EXPECT_NEAR(got[i].x, w.x, 1e-6) << what << " point " << i;
    EXPECT_NEAR(got[i].y, w.y, 1e-6) << what << " point " << i;
    ++i;
  }
}

}  // namespace

TEST(BoundarySet, CountsAndStrokesBoundaryAfterBoundary) {
  vtest::Recorder r(3);
  VECTOR outer[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  VECTOR hole[5] = {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}};
  tagGLineString ls0{outer, 4, 0}, ls1{hole, 5, 0};
  tagGLine closing{{0, 4, 0}, {0, -4, 0}, 0, 1};
  tagGTypedCurve c0[2] = {{&ls0, VIEW_CURVE_LINESTRING}, {&closing, VIEW_CURVE_LINE}};
  tagGTypedCurve c1[1] = {{&ls1, VIEW_CURVE_LINESTRING}};
  tagGBoundary b[2] = {};
  b[0].m_curves = c0;
  b[0].m_numCurves = 2;
  b[1].m_curves = c1;
  b[1].m_numCurves = 1;
  tagGBoundaries set{b, 2, 0};

  EXPECT_EQ(ViewBoundaryCurveCount(&set), 3);
  short counts[5] = {};
  ASSERT_EQ(ViewToleranceBoundary(r.ctx, &set, counts, counts + 3), 11);
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(counts[2], 5);
  EXPECT_EQ(counts[3], 6);
  EXPECT_EQ(counts[4], 5);

  VECTOR pts[11] = {};
  ViewStrokeBoundary(r.ctx, &set, counts, counts + 3, pts);
  EXPECT_DOUBLE_EQ(pts[3].x, 0);
  EXPECT_DOUBLE_EQ(pts[3].y, 4);
  EXPECT_DOUBLE_EQ(pts[5].y, 0);  // end of the closing line
  EXPECT_DOUBLE_EQ(pts[6].x, 1);  // the hole starts after the outer boundary's 6 points
  EXPECT_DOUBLE_EQ(pts[10].y, 1);
}

TEST(BoundarySet, EmptyMalformedAndOversizeSets) {
  vtest::Recorder r(3);
  std::vector<VECTOR> many(40000, VECTOR{1, 1, 0});
  tagGLineString big{many.data(), static_cast<int>(many.size()), 0};
  tagGTypedCurve bigCurve{&big, VIEW_CURVE_LINESTRING};
  tagGBoundary b[2] = {};
  b[0].m_curves = &bigCurve;
  b[0].m_numCurves = 1;
  b[1].m_curves = nullptr;  // a count without curves is read as none
  b[1].m_numCurves = 5;

  tagGBoundaries none{nullptr, 3, 0}, negative{b, -1, 0}, missing{b + 1, 1, 0}, oversize{b, 1, 0};
  EXPECT_EQ(ViewBoundaryCurveCount(&none), 0);
  EXPECT_EQ(ViewBoundaryCurveCount(&negative), 0);
  EXPECT_EQ(ViewBoundaryCurveCount(&missing), 0);
  short counts[4] = {};
  EXPECT_EQ(ViewToleranceBoundary(r.ctx, &missing, counts, counts + 1), 0);
  // 40000 points do not fit a boundary's 16-bit count: nothing to draw.
  EXPECT_EQ(ViewToleranceBoundary(r.ctx, &oversize, counts, counts + 1), 0);
}

TEST(BoundaryDraw, LoopsSeamsAndIsoLines) {
  BoundaryFlatSurface surface;
  struct Case {
    const char* name;
    bool hole;
    bool seam;
    short uLines, vLines;
    double uStep, vStep;
  } cases[] = {
      {"u line through the region", false, false, 1, 0, 0.5, 0},
      {"v line through the region", false, false, 0, 1, 0, 0.5},
      {"u line beside a hole", true, false, 1, 0, 0.1, 0},
      {"seam in the loop", false, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    vtest::Recorder r(0);
    r.ctx->currentSurface = &surface;
    std::vector<VECTOR2D> pts;
    if (c.hole)
      pts = {{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.2}, {0.2, 0.2}};
    else
      pts = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}, {0.2, 0.2}};
    if (c.seam) pts[2] = {2.8, 2.8};
    short size = 5;
    ViewBoundaryDraw(r.ctx, 3, 3, c.vLines, c.vStep, c.uLines, c.uStep, 1, &size, pts.data(), 0);
    auto lines = Lines(r);
    if (c.seam) {
      ASSERT_EQ(lines.size(), 2u) << c.name;
      ExpectLine(lines[0], {{0.2, 0.2}, {0.8, 0.2}}, c.name);
      ExpectLine(lines[1], {{0.8, 0.8}, {0.2, 0.8}, {0.2, 0.2}}, c.name);
      continue;
    }
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0].size(), 5u) << c.name;  // the loop itself
    if (c.hole)  // no crossing: inside by the nearest side's direction, v from 0 to 1
      ExpectLine(lines[1], {{0.1, 0}, {0.1, 1 / 3.0}, {0.1, 2 / 3.0}, {0.1, 1}}, c.name);
    else if (c.uLines)  // 0.6 long, steps of at most 0.5: one point between
      ExpectLine(lines[1], {{0.5, 0.2}, {0.5, 0.5}, {0.5, 0.8}}, c.name);
    else
      ExpectLine(lines[1], {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}}, c.name);
  }
}

TEST(BoundaryDraw, SeveralLinesAndNoSurface) {
  BoundaryFlatSurface surface;
  vtest::Recorder r(1);
  std::vector<VECTOR2D> pts = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}, {0.2, 0.2}};
  short size = 5;
  // Without a current surface nothing is drawn.
  ViewBoundaryDraw(r.ctx, 3, 3, 4, 0.25, 4, 0.25, 1, &size, pts.data(), 0);
  EXPECT_TRUE(r.strips.empty());

  r.ctx->currentSurface = &surface;
  ViewBoundaryDraw(r.ctx, 2, 2, 4, 0.25, 4, 0.25, 1, &size, pts.data(), 0);
  auto lines = Lines(r);
  // The loop, then u = 0.0001 (outside), 0.2501, 0.5001, 0.7501, and the same in v.
  ASSERT_EQ(lines.size(), 7u);
  ExpectLine(lines[1], {{0.2501, 0.2}, {0.2501, 0.8}}, "u = 0.2501");
  ExpectLine(lines[6], {{0.2, 0.7501}, {0.8, 0.7501}}, "v = 0.7501");
}
