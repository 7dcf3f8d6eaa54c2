// Outline edges of surfaces: silhouettes of tessellated cylinders and spheres against
// their analytic outlines, the open ends of a partial sweep, rows of one point, and the
// chain store with its fixed limits (50 chains a strip, 300 nodes a surface).
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "view/tests/view_test_support.h"
#include "view/traverse.h"

using vtest::Recorder;
using vtest::Strip;

namespace {

constexpr double kEdgesPi = 3.14159265358979323846;

std::vector<std::vector<VECTOR>> Polylines(const std::vector<Strip>& strips) {
  std::vector<std::vector<VECTOR>> lines;
  for (const Strip& s : strips) {
    EXPECT_EQ(s.nFloats, 3 * s.nVerts);
    std::vector<VECTOR>& l = lines.emplace_back();
    for (int v = 0; v < s.nVerts; ++v)
      l.push_back({s.data[3 * v], s.data[3 * v + 1], s.data[3 * v + 2]});
  }
  return lines;
}

// Polylines that run along the axis y (not rows of constant y).
std::vector<std::vector<VECTOR>> AlongY(const std::vector<std::vector<VECTOR>>& lines) {
  std::vector<std::vector<VECTOR>> out;
  for (const auto& l : lines)
    if (std::fabs(l.front().y - l.back().y) > 1e-6) out.push_back(l);
  return out;
}

// A cylinder of radius 1 about the y axis from y = -1 to 1, seen side-on down -z: its
// outline is the lines x = -1 and x = 1, 2 scale pixels apart.
TEST(Silhouette, CylinderSeenSideOnHasItsAnalyticWidth) {
  for (double scale : {10.0, 57.0, 400.0}) {
    for (int ruled = 0; ruled < 2; ++ruled) {
      Recorder r(1);
      r.Orthographic(scale);
      VECTOR line[2] = {{1, -1, 0}, {1, 1, 0}};
      tagGLineString ls{line, 2, 0};
      tagGTypedCurve profile{&ls, VIEW_CURVE_LINESTRING};
      tagGRevolution rev{{0, 0, 0}, {0, 1, 0}, 2 * kEdgesPi, &profile};
      // Start the circles away from the outline so that it falls between ring points.
      tagGEllipse base{{0, -1, 0}, {0, 1, 0}, {0.6, 0, 0.8}, 1};
      tagGEllipse top{{0, 1, 0}, {0, 1, 0}, {0.6, 0, 0.8}, 1};
      tagGTypedCurve b{&base, VIEW_CURVE_ELLIPSE}, t{&top, VIEW_CURVE_ELLIPSE};
      tagGRuled cylinder{&b, &t};
      if (ruled)
        ViewGRuled(r.ctx, &cylinder);
      else
        ViewGRevolution(r.ctx, &rev);
      const auto sides = AlongY(Polylines(r.strips));
      double lo = 1e9, hi = -1e9;
      int left = 0, right = 0;
      for (const auto& l : sides)
        for (const VECTOR& p : l) {
          lo = std::min(lo, p.x);
          hi = std::max(hi, p.x);
          (p.x < 0 ? left : right)++;
        }
      EXPECT_GT(left, 0) << scale << (ruled ? " ruled" : " revolution");
      EXPECT_GT(right, 0) << scale << (ruled ? " ruled" : " revolution");
      EXPECT_NEAR((hi - lo) * scale, 2 * scale, 1.0) << scale << (ruled ? " ruled" : "");
    }
  }
}

// The same cylinder in perspective from (0, 0, 10), 500 pixels from the picture: the
// lines of sight touch it at half-width 500 tan(asin(1 / 10)) pixels.
TEST(Silhouette, CylinderInPerspectiveHasItsAnalyticWidth) {
  for (int ruled = 0; ruled < 2; ++ruled) {
    Recorder r(1);
    r.Perspective();
    VECTOR line[2] = {{1, -1, 0}, {1, 1, 0}};
    tagGLineString ls{line, 2, 0};
    tagGTypedCurve profile{&ls, VIEW_CURVE_LINESTRING};
    tagGRevolution rev{{0, 0, 0}, {0, 1, 0}, 2 * kEdgesPi, &profile};
    tagGEllipse base{{0, -1, 0}, {0, 1, 0}, {0.6, 0, 0.8}, 1};
    tagGEllipse top{{0, 1, 0}, {0, 1, 0}, {0.6, 0, 0.8}, 1};
    tagGTypedCurve b{&base, VIEW_CURVE_ELLIPSE}, t{&top, VIEW_CURVE_ELLIPSE};
    tagGRuled cylinder{&b, &t};
    if (ruled)
      ViewGRuled(r.ctx, &cylinder);
    else
      ViewGRevolution(r.ctx, &rev);
    const auto sides = AlongY(Polylines(r.strips));
    ASSERT_FALSE(sides.empty());
    double lo = 1e9, hi = -1e9;
    for (const auto& l : sides)
      for (const VECTOR& p : l) {
        const double column = 500 * p.x / (10 - p.z);
        lo = std::min(lo, column);
        hi = std::max(hi, column);
      }
    const double half = 500 * std::tan(std::asin(0.1));
    EXPECT_NEAR(hi, half, 1.0) << (ruled ? "ruled" : "revolution");
    EXPECT_NEAR(lo, -half, 1.0) << (ruled ? "ruled" : "revolution");
  }
}

// A sphere about the y axis seen down -z: its outline (the circle x^2 + y^2 = 1) comes
// out as one polyline per side from pole to pole, chained across all strips, and every
// edge point lies within a pixel of the outline.
TEST(Silhouette, SphereOutlineIsChainedFromPoleToPole) {
  for (double scale : {10.0, 100.0}) {
    Recorder r(1);
    r.Orthographic(scale);
    tagGArc arc{{0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, 0, kEdgesPi};
    tagGTypedCurve profile{&arc, VIEW_CURVE_ARC};
    tagGRevolution rev{{0, 0, 0}, {0, 1, 0}, 2 * kEdgesPi, &profile};
    ViewGRevolution(r.ctx, &rev);
    const auto lines = Polylines(r.strips);
    int poleToPole = 0;
    for (const auto& l : lines) {
      for (const VECTOR& p : l) EXPECT_NEAR(std::hypot(p.x, p.y) * scale, scale, 1.0);
      double lo = 2, hi = -2;
      for (const VECTOR& p : l) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
      if (lo < -0.999 && hi > 0.999) ++poleToPole;
    }
    EXPECT_EQ(poleToPole, 2) << scale;
  }
}

// A half turn of a cylinder is open: its first and last rungs (the profile at 0 and at
// 180 degrees) are edges, and so are its rows.
TEST(Silhouette, OpenSweepDrawsItsEndRungsAndRows) {
  Recorder r(1);
  r.Orthographic(50);
  VECTOR line[2] = {{1, 0, 0}, {1, 0, 1}};
  tagGLineString ls{line, 2, 0};
  tagGTypedCurve profile{&ls, VIEW_CURVE_LINESTRING};
  tagGRevolution rev{{0, 0, 0}, {0, 0, 1}, kEdgesPi, &profile};
  ViewGRevolution(r.ctx, &rev);
  const auto lines = Polylines(r.strips);
  bool start = false, end = false;
  int rows = 0;
  for (const auto& l : lines) {
    if (l.size() == 2 && std::fabs(l[0].z - l[1].z) == 1) {
      if (std::fabs(l[0].x - 1) < 1e-9 && std::fabs(l[0].y) < 1e-9) start = true;
      if (std::fabs(l[0].x + 1) < 1e-9 && std::fabs(l[0].y) < 1e-9) end = true;
    }
    if (l.size() > 2 && l.front().z == l.back().z) ++rows;
  }
  EXPECT_TRUE(start);
  EXPECT_TRUE(end);
  EXPECT_EQ(rows, 2);
}

// A wrapped pair of rows where one row is a single point (the apex of a cone, the pole
// of a sphere): that row has no closing facet, the other row's closing facet is still
// judged first. A cone about the y axis seen down -z, its ring of 24 facets starting at
// 0.1 rad, has its outline rungs from the apex to ring points 0 and 12 (x = +-cos 0.1),
// whichever row is the apex and however the rows are stepped; the ring is drawn as a
// row. Each row lives in an array of its own size, so a read before either is caught.
TEST(EdgeRows, OnePointRowHasNoClosingFacet) {
  const int facets = 24;
  const VECTOR apex{0, 1, 0};
  std::vector<VECTOR> ring;
  for (int k = 0; k < facets; ++k) {
    const double t = 0.1 + 2 * kEdgesPi * k / facets;
    ring.push_back({std::cos(t), 0, std::sin(t)});
  }
  ring.push_back(ring[0]);
  enum Rows { kApexFirst, kApexLast, kBothPoints };
  for (Rows rows : {kApexFirst, kApexLast, kBothPoints})
    for (short uniform : {0, 1}) {
      SCOPED_TRACE("rows " + std::to_string(rows) + ", uniform " + std::to_string(uniform));
      std::vector<VECTOR> a{apex}, b = ring;
      if (rows == kApexLast) std::swap(a, b);
      if (rows == kBothPoints) b = {{0, 0, 0}};
      Recorder r(1);
      r.Orthographic(100);
      VSTRIP strip;
      strip.InitEdges(r.ctx, 0, 0);
      strip.OutputEdges(1, uniform, static_cast<short>(a.size()), a.data(), nullptr,
                        static_cast<short>(b.size()), b.data(), nullptr);
      strip.lists.PurgeOld();
      strip.lists.PurgeOld();
      const auto lines = Polylines(r.strips);
      if (rows == kBothPoints) {
        EXPECT_TRUE(lines.empty());
        continue;
      }
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0].size(), ring.size());
      std::vector<double> ends;  // x of each rung's ring end
      for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 2u) << i;
        const bool apexFirst = lines[i][0].y == 1;
        EXPECT_EQ(lines[i][apexFirst ? 0 : 1].y, 1) << i;
        const VECTOR& end = lines[i][apexFirst ? 1 : 0];
        EXPECT_EQ(end.y, 0) << i;
        ends.push_back(end.x);
      }
      std::sort(ends.begin(), ends.end());
      EXPECT_NEAR(ends[0], -std::cos(0.1), 1e-6);
      EXPECT_NEAR(ends[1], std::cos(0.1), 1e-6);
    }
}

// ---- The chain store ----

class ChainStore : public ::testing::Test {
 protected:
  ChainStore() : r(1) {
    r.Orthographic(1);
    strip.InitEdges(r.ctx, 0, 0);
  }
  VECTOR At(double x, double y) { return {x, y, 0}; }
  Recorder r;
  VSTRIP strip;
};

// A segment that starts where an old chain is open continues it; two purges finish it.
TEST_F(ChainStore, SegmentsOfSuccessiveStripsJoin) {
  VLISTS& l = strip.lists;
  for (int row = 0; row < 5; ++row) {
    VECTOR a = At(row, row), b = At(row, row + 1);
    l.AddSegment(static_cast<short>(row), a, static_cast<short>(row + 1), b);
    EXPECT_EQ(l.PurgeOld(), 1);
  }
  l.PurgeOld();
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(r.strips[0].nVerts, 6);
}

// More than 50 segments in one strip: the excess is dropped, nothing is written past
// the chain arrays.
TEST_F(ChainStore, FiftyChainsAStrip) {
  VLISTS& l = strip.lists;
  for (int k = 0; k < 70; ++k) {
    VECTOR a = At(k, 0), b = At(k, 1);
    l.AddSegment(static_cast<short>(k), a, static_cast<short>(k), b);
  }
  EXPECT_EQ(l.newCount, VLIST_MAX_CHAINS);
  l.PurgeOld();
  l.PurgeOld();
  EXPECT_EQ(r.strips.size(), static_cast<size_t>(VLIST_MAX_CHAINS));
}

// A chain longer than the 300-node block is written early and goes on from its newest
// point: the pieces share their joining points and together hold every point.
TEST_F(ChainStore, ExhaustedPoolWritesChainsEarly) {
  VLISTS& l = strip.lists;
  const int rows = 700;
  for (int row = 0; row < rows; ++row) {
    VECTOR a = At(0, row), b = At(0, row + 1);
    l.AddSegment(0, a, 0, b);
    l.PurgeOld();
  }
  l.PurgeOld();
  ASSERT_GE(r.strips.size(), 3u);
  int points = 0;
  for (const Strip& s : r.strips) points += s.nVerts;
  EXPECT_EQ(points, rows + 1 + static_cast<int>(r.strips.size()) - 1);
  std::vector<float> ys;
  for (const Strip& s : r.strips)
    for (int v = 0; v < s.nVerts; ++v) ys.push_back(s.data[3 * v + 1]);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  EXPECT_EQ(ys.size(), static_cast<size_t>(rows + 1));
}

// An old chain open at row index 2 and a new chain that starts on the row at index 5,
// with the row segments 2 to 4 flagged: the row points 3 and 4 join them into one line.
TEST_F(ChainStore, BridgeJoinsThroughFlaggedRowSegments) {
  VLISTS& l = strip.lists;
  VECTOR row[8];
  for (int k = 0; k < 8; ++k) row[k] = At(k, 1);
  VECTOR a0 = At(2, 0);
  l.AddSegment(2, a0, 2, row[2]);
  l.PurgeOld();
  VECTOR b = At(5, 2);
  l.AddSegment(5, row[5], 5, b);
  unsigned char flags[8] = {0, 0, 1, 1, 1, 0, 0, 0};
  l.Bridge(flags, row);
  l.PurgeOld();
  l.PurgeOld();
  ASSERT_EQ(r.strips.size(), 1u);
  EXPECT_EQ(r.strips[0].nVerts, 6);  // b, row 5, 4, 3, 2, a0

  // With a gap in the flags the chains stay apart.
  r.strips.clear();
  strip.InitEdges(r.ctx, 0, 0);
  l.AddSegment(2, a0, 2, row[2]);
  l.PurgeOld();
  l.AddSegment(5, row[5], 5, b);
  flags[3] = 0;
  l.Bridge(flags, row);
  l.PurgeOld();
  l.PurgeOld();
  EXPECT_EQ(r.strips.size(), 2u);
}

}  // namespace
