// The scan converter: clipping against planes, loops and holes, the pixel rules of the
// plain converter, the jittered converter's exact coverage and fixed jitter, the
// per-triangle map record and the polygon plane, the debug switches, and whole frames
// rendered through the tiler's output table: a lit square and antialiased edges read
// back from the raster file.
#include "scanshade/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commline/commline.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "scanshade/frames.h"
#include "scanshade/illum.h"
#include "scanshade/zbuffer.h"
#include "tests/support/said.h"
#include "scanshade/tests/render_state.h"
#include "scanshade/tests/test_raster.h"
#include "util/qzvals.h"

namespace {

using Point3 = std::array<float, 3>;
using Piece = std::vector<Point3>;

// ---- Clipping -------------------------------------------------------------------------

void collect_piece(void* user, int count, const float (*points)[3]) {
  auto* pieces = static_cast<std::vector<Piece>*>(user);
  Piece piece;
  for (int i = 0; i < count; ++i) piece.push_back({points[i][0], points[i][1], points[i][2]});
  pieces->push_back(piece);
}

std::vector<Piece> clip(const Piece& polygon,
                        const std::vector<std::pair<Point3, Point3>>& planes) {
  std::vector<float> pts;
  for (const auto& p : polygon) pts.insert(pts.end(), p.begin(), p.end());
  std::vector<float> pp, pn;
  for (const auto& [point, normal] : planes) {
    pp.insert(pp.end(), point.begin(), point.end());
    pn.insert(pn.end(), normal.begin(), normal.end());
  }
  std::vector<Piece> pieces;
  clip_poly_mp((int)polygon.size(), reinterpret_cast<const float(*)[3]>(pts.data()),
               (int)planes.size(), reinterpret_cast<const float(*)[3]>(pp.data()),
               reinterpret_cast<const float(*)[3]>(pn.data()), collect_piece, &pieces);
  return pieces;
}

TEST(ScanClip, PiecesInsideThePlanes) {
  const std::pair<Point3, Point3> x_positive{{0, 0, 0}, {1, 0, 0}};
  const std::pair<Point3, Point3> y_below{{0, 2.5f, 0}, {0, -1, 0}};
  // A U lying on its side: the base at x -2..-1 and two prongs reaching to x = 3.
  const Piece u_shape = {{-2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {-1, 1, 0},
                         {-1, 2, 0}, {3, 2, 0}, {3, 3, 0}, {-2, 3, 0}};
  // The same outline starting inside, so that one piece wraps past the end of the list.
  Piece u_rotated(u_shape.begin() + 2, u_shape.end());
  u_rotated.insert(u_rotated.end(), u_shape.begin(), u_shape.begin() + 2);
  const struct {
    const char* what;
    Piece polygon;
    std::vector<std::pair<Point3, Point3>> planes;
    std::vector<Piece> want;
  } cases[] = {
      {"wholly outside", {{-3, 0, 0}, {-1, 0, 0}, {-2, 1, 0}}, {x_positive}, {}},
      {"wholly inside: passed on unchanged",
       {{1, 0, 0}, {3, 0, 0}, {2, 1, 0}},
       {x_positive},
       {{{1, 0, 0}, {3, 0, 0}, {2, 1, 0}}}},
      {"a point on the plane counts as inside",
       {{0, 0, 0}, {3, 0, 0}, {2, 1, 0}},
       {x_positive},
       {{{0, 0, 0}, {3, 0, 0}, {2, 1, 0}}}},
      // Leaves and re-enters the half space: one piece per inside run, each closed by
      // the two crossing points on x = 0.
      {"concave: two pieces",
       u_shape,
       {x_positive},
       {{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}},
        {{0, 2, 0}, {3, 2, 0}, {3, 3, 0}, {0, 3, 0}}}},
      {"concave, starting inside",
       u_rotated,
       {x_positive},
       {{{0, 2, 0}, {3, 2, 0}, {3, 3, 0}, {0, 3, 0}},
        {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}}}},
      // Through two planes in turn: the upper prong is cut at y = 2.5.
      {"two planes",
       u_shape,
       {x_positive, y_below},
       {{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}},
        {{0, 2.5f, 0}, {0, 2, 0}, {3, 2, 0}, {3, 2.5f, 0}}}},
  };
  for (const auto& c : cases) {
    const std::vector<Piece> got = clip(c.polygon, c.planes);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), c.want[i].size()) << c.what << " piece " << i;
      for (size_t j = 0; j < got[i].size(); ++j)
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(got[i][j][k], c.want[i][j][k], 1e-5)
              << c.what << " piece " << i << " point " << j;
    }
  }
}

TEST(ScanClip, LongPolygonsAreClippedLikeShortOnes) {
  // 200 points on a circle of radius 10 about the origin (more than the clipper keeps on
  // the stack), clipped to x >= 0: the 100 points with x > 0 form one run that wraps past
  // the end of the list, plus the two crossing points.
  Piece circle;
  for (int i = 0; i < 200; ++i) {
    const double a = 2 * M_PI * i / 200 + 1e-3;
    circle.push_back({(float)(10 * std::cos(a)), (float)(10 * std::sin(a)), 0});
  }
  const std::vector<Piece> got = clip(circle, {{{0, 0, 0}, {1, 0, 0}}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 102u);
  for (const auto& p : got[0]) EXPECT_GE(p[0], -1e-4f);
}

// Plane after plane with clip_polygon, each piece through the remaining planes before
// the next piece: what clip_poly_mp's chain does.
void clip_plane_by_plane(const Piece& polygon, const std::vector<std::pair<Point3, Point3>>& planes,
                         size_t from, std::vector<Piece>* out) {
  if (from == planes.size()) {
    out->push_back(polygon);
    return;
  }
  std::vector<Piece> pieces;
  clip_polygon((int)polygon.size(), reinterpret_cast<const float(*)[3]>(polygon.data()),
               planes[from].first.data(), planes[from].second.data(), collect_piece, &pieces);
  for (const Piece& p : pieces) clip_plane_by_plane(p, planes, from + 1, out);
}

TEST(ScanClip, PolygonsInsideEveryPlaneComeOutAsThePlaneByPlaneClipGivesThem) {
  // Five planes like a band's: x in [0, 10], y in [0, 8], z >= -5. A polygon inside all
  // of them is handed on without the chain of copies; the result must not change.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<Point3, Point3>> planes = {
      {{0, 0, 0}, {1, 0, 0}}, {{10, 0, 0}, {-1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}},
      {{0, 8, 0}, {0, -1, 0}}, {{0, 0, -5}, {0, 0, 1}}};
  const struct {
    const char* what;
    Piece polygon;
  } cases[] = {
      {"inside every plane", {{1, 1, 0}, {9, 2, 1}, {4, 7, -4}}},
      {"a point on two planes", {{0, 0, 0}, {9, 2, 1}, {4, 7, -4}}},
      {"on a plane as minus zero", {{-0.0f, 3, 0}, {9, 2, 1}, {4, 7, -4}}},
      {"just outside the last plane only", {{1, 1, 0}, {9, 2, 1}, {4, 7, -5.0001f}}},
      {"outside the first plane only", {{-1, 1, 0}, {9, 2, 1}, {4, 7, -4}}},
      {"outside every plane", {{-1, -1, -6}, {-2, -1, -6}, {-1, -2, -6}}},
      {"a coordinate that is not a number", {{1, 1, 0}, {nan, 2, 1}, {4, 7, -4}}},
      {"a square of four points", {{1, 1, 0}, {9, 1, 0}, {9, 7, 0}, {1, 7, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Piece> want;
    clip_plane_by_plane(c.polygon, planes, 0, &want);
    const std::vector<Piece> got = clip(c.polygon, planes);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), want[i].size());
      // Bit for bit: the same float values, NaN and the sign of zero included.
      EXPECT_EQ(std::memcmp(got[i].data(), want[i].data(), got[i].size() * sizeof(Point3)), 0)
          << "piece " << i;
    }
  }
}

TEST(ScanClip, LongPolygonsClipAlikeWhateverTheThreadClippedBefore) {
  // Pieces too long for the stack use memory the thread keeps per nesting level. Round
  // polygons of many points through ten planes (deeper than the levels kept) nest one
  // long piece at every level, stars many short ones; each polygon must give on a thread
  // that clipped longer, shorter and differently cut polygons before exactly what it
  // gives on a fresh thread.
  auto star = [](int tips, float r, float inner) {
    Piece p;
    for (int i = 0; i < 2 * tips; ++i) {
      const double a = M_PI * i / tips;
      const double radius = i % 2 ? r * inner : r;
      p.push_back({(float)(radius * std::cos(a)), (float)(radius * std::sin(a)), (float)i});
    }
    return p;
  };
  std::vector<std::pair<Point3, Point3>> planes;
  for (int k = 0; k < 10; ++k) {
    const double a = 2 * M_PI * k / 10;
    planes.push_back({{(float)(-9.9 * std::cos(a)), (float)(-9.9 * std::sin(a)), 0},
                      {(float)std::cos(a), (float)std::sin(a), 0}});
  }
  // The last is longer than the memory a thread keeps: it allocates per call.
  const Piece polygons[] = {star(150, 10, 1),  star(200, 10, 0.7f), star(60, 9, 1),
                            star(30, 6, 0.7f), star(250, 12, 1),    star(3000, 11, 1)};
  const size_t count = std::size(polygons);
  std::vector<std::vector<Piece>> fresh(count);
  for (size_t i = 0; i < count; ++i)
    std::thread([&, i] { fresh[i] = clip(polygons[i], planes); }).join();
  ASSERT_EQ(fresh[0].size(), 1u);
  EXPECT_GT(fresh[0][0].size(), 100u) << "one long piece through every plane";
  EXPECT_GT(fresh[1].size(), 1u) << "the star's tips are cut off";
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < count; ++k) {
      const size_t i = pass ? count - 1 - k : k;
      const std::vector<Piece> got = clip(polygons[i], planes);
      ASSERT_EQ(got.size(), fresh[i].size()) << "polygon " << i;
      for (size_t j = 0; j < got.size(); ++j) {
        ASSERT_EQ(got[j].size(), fresh[i][j].size()) << "polygon " << i << " piece " << j;
        EXPECT_EQ(std::memcmp(got[j].data(), fresh[i][j].data(), got[j].size() * sizeof(Point3)), 0)
            << "polygon " << i << " piece " << j;
      }
    }
}

// ---- Converters on their own ------------------------------------------------------------

struct Sample {
  float x, y;
  char flag;
  bool operator==(const Sample&) const = default;
};
using Samples = std::map<std::pair<int, int>, Sample>;  // (row, column)

int collect_span(void* user, int row, int first, int last, const float* xs, const float* ys,
                 const char* flags) {
  auto* samples = static_cast<Samples*>(user);
  // Spans mostly come in order: each sample is tried at the end first.
  for (int c = first; c <= last; ++c) {
    const int k = c - first;
    const size_t before = samples->size();
    const auto at =
        samples->emplace_hint(samples->end(), std::pair{row, c}, Sample{xs[k], ys[k], flags[k]});
    if (samples->size() == before) {
      ADD_FAILURE() << "column " << c << " of row " << row << " twice";
      at->second = {xs[k], ys[k], flags[k]};
    }
  }
  return 0;
}

// Columns flagged 'h' in each row.
std::map<int, std::vector<int>> inside_columns(const Samples& s) {
  std::map<int, std::vector<int>> rows;
  for (const auto& [key, sample] : s)
    if (sample.flag == 'h') rows[key.first].push_back(key.second);
  return rows;
}

std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

Samples pscan(const std::vector<float>& xy, const char* codes, int x0, int y0, int x1, int y1) {
  Samples s;
  SCAN_CONVERTER* sc = pscan_open(x0, y0, x1, y1, collect_span, &s);
  EXPECT_NE(sc, nullptr);
  if (!sc) return s;
  pscan_polygon(sc, (int)xy.size() / 2, xy.data(), codes);
  pscan_close(sc);
  return s;
}

TEST(ScanPscan, PixelRules) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<float> xy;
    const char* codes;
    std::map<int, std::vector<int>> want;  // window columns 0..9, rows 0..5
  } cases[] = {
      // Rows 1..3 (0.5 < r <= 3.5); columns 2 < c <= 5: the right edge's column is in,
      // the left edge's column is out.
      {"edges on columns",
       {2, 0.5f, 5, 0.5f, 5, 3.5f, 2, 3.5f},
       nullptr,
       {{1, range(3, 5)}, {2, range(3, 5)}, {3, range(3, 5)}}},
      // The rows follow the same rule: 1 < r <= 3.
      {"edges on rows",
       {2.5f, 1, 4.5f, 1, 4.5f, 3, 2.5f, 3},
       nullptr,
       {{2, range(3, 4)}, {3, range(3, 4)}}},
      // The same rule at the window's first column, and the window cuts the rest.
      {"left edge on the first column",
       {0, 0.5f, 3, 0.5f, 3, 1.5f, 0, 1.5f},
       nullptr,
       {{1, range(1, 3)}}},
      {"reaching past both sides",
       {-4, 0.5f, 14, 0.5f, 14, 1.5f, -4, 1.5f},
       nullptr,
       {{1, range(0, 9)}}},
      // Two loops split by a 'd' point: the inner one is a hole.
      {"hole",
       {0.5f, 0.5f, 8.5f, 0.5f, 8.5f, 4.5f, 0.5f, 4.5f, 3.5f, 1.5f, 5.5f, 1.5f, 5.5f, 3.5f, 3.5f,
        3.5f},
       "ppppdppp",
       {{1, range(1, 8)}, {2, {1, 2, 3, 6, 7, 8}}, {3, {1, 2, 3, 6, 7, 8}}, {4, range(1, 8)}}},
      // Far outside the window: nothing overflows, the window is filled where covered.
      {"huge coordinates",
       {-1e30f, 1.5f, 1e30f, 1.5f, 0, 1e30f},
       nullptr,
       {{2, range(0, 9)}, {3, range(0, 9)}, {4, range(0, 9)}, {5, range(0, 9)}}},
      {"not a number", {1, 1, nan, 3, 4, 4}, nullptr, {}},
      {"infinite", {1, 1, inf, 3, 4, 4}, nullptr, {}},
  };
  for (const auto& c : cases) {
    const Samples s = pscan(c.xy, c.codes, 0, 0, 9, 5);
    EXPECT_EQ(inside_columns(s), c.want) << c.what;
    for (const auto& [key, sample] : s) {
      EXPECT_EQ(sample.x, (float)key.second) << c.what;
      EXPECT_EQ(sample.y, (float)key.first) << c.what;
    }
  }
}

// Even-odd test of a point against closed loops of (x, y) pairs.
bool inside_loops(const std::vector<std::vector<float>>& loops, float x, float y) {
  bool in = false;
  for (const auto& l : loops) {
    const size_t n = l.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = l[2 * i], yi = l[2 * i + 1], xj = l[2 * j], yj = l[2 * j + 1];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

// Long edges: a pixel is inside exactly when its centre is, however many rows the edge
// has run down. Stepping x by the slope row after row in single precision drifted by
// thousandths of a pixel over a few hundred rows, so centres just outside an edge came
// in: on a cone's silhouette the facet behind, whose depth plane runs steeply there, took
// such a pixel and showed its dark inner side.
TEST(ScanPscan, PixelCentresDecideOnLongEdges) {
  const int x1 = 1023, y1 = 767;
  std::mt19937 random(41);
  std::uniform_real_distribution<float> across(0.0f, 1023.0f), lean(-300.0f, 300.0f),
      margin(0.0f, 60.0f), width(0.5f, 40.0f);
  for (int t = 0; t < 60; ++t) {
    // A sliver from near the top of the window to near the bottom, like a cone's facet.
    const float top_x = across(random), top_y = margin(random);
    const float bottom_x = top_x + lean(random), bottom_y = 767.0f - margin(random);
    const float xy[6] = {top_x, top_y, top_x + width(random), top_y, bottom_x, bottom_y};
    // The columns each row should have: those whose centre lies between the crossings of
    // the row with the edges, worked out in double from the corners.
    std::map<int, std::vector<int>> want;
    for (int r = 0; r <= y1; ++r) {
      std::vector<double> crossings;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double ya = xy[2 * i + 1], yb = xy[2 * j + 1], xa = xy[2 * i], xb = xy[2 * j];
        if (std::min(ya, yb) < r && r <= std::max(ya, yb))
          crossings.push_back(xa + (r - ya) * (xb - xa) / (yb - ya));
      }
      if (crossings.size() != 2) continue;
      std::sort(crossings.begin(), crossings.end());
      for (int c = std::max(0, (int)std::floor(crossings[0]) + 1);
           c <= std::min(x1, (int)std::floor(crossings[1])); ++c)
        want[r].push_back(c);
    }
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(inside_columns(pscan(std::vector<float>(xy, xy + 6), nullptr, 0, 0, x1, y1)), want)
        << "triangle " << t << " (" << top_x << "," << top_y << ") (" << xy[2] << "," << top_y
        << ") (" << bottom_x << "," << bottom_y << ")";
  }
}

// Triangles that share a corner on a pixel centre (a fan, as a tessellated disc or cone
// gives them) draw that pixel once between them, and neighbours tile without gaps or
// overlaps. An edge ending on the corner's row was evaluated there by its slope from the
// other end, which could miss the corner by a rounding: with a corner just off the row
// (an edge almost level) the pixel came out inside several triangles.
TEST(ScanPscan, TrianglesMeetingAtAPixelCentreDrawItOnce) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> reach(20.0f, 50.0f), turn(0.0f, 0.5f);
  for (int fan = 0; fan < 200; ++fan) {
    const float cx = 32, cy = 24;
    const int n = 3 + fan % 9;
    std::vector<float> ring;
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * i / n + turn(random), r = reach(random);
      ring.push_back(cx + r * std::cos(a));
      ring.push_back(cy + r * std::sin(a));
    }
    std::map<std::pair<int, int>, int> drawn;  // (row, column) -> triangles
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      const std::vector<float> xy = {cx, cy, ring[2 * i], ring[2 * i + 1], ring[2 * j],
                                     ring[2 * j + 1]};
      for (const auto& [key, sample] : pscan(xy, nullptr, 0, 0, 63, 47)) drawn[key] += 1;
    }
    EXPECT_EQ(drawn[std::pair(24, 32)], 1) << "fan " << fan;
    for (const auto& [key, times] : drawn)
      EXPECT_EQ(times, 1) << "fan " << fan << " row " << key.first << " column " << key.second;
    // A pixel whose centre lies clearly inside the fan is drawn.
    for (int r = 0; r <= 47; ++r)
      for (int c = 0; c <= 63; ++c) {
        bool inside = true;
        for (const float dx : {-1e-3f, 1e-3f})
          for (const float dy : {-1e-3f, 1e-3f}) inside &= inside_loops({ring}, c + dx, r + dy);
        if (inside)
          EXPECT_TRUE(drawn.count({r, c})) << "fan " << fan << " row " << r << " column " << c;
      }
  }
}

class ScanRscan : public ::testing::Test {
 protected:
  void SetUp() override {
    qz_values_reset();
    QZ_frame_number = 1;
  }
  void TearDown() override { qz_values_reset(); }
};

TEST_F(ScanRscan, JitterIsFixedPerPixelAndFrame) {
  int moved = 0;
  for (int row = 0; row < 20; ++row)
    for (int column = 0; column < 20; ++column) {
      float x1, y1, x2, y2;
      QZ_frame_number = 1;
      rscan_sample_position(column, row, &x1, &y1);
      rscan_sample_position(column, row, &x2, &y2);
      EXPECT_EQ(x1, x2);
      EXPECT_EQ(y1, y2);
      // Inside the pixel's square centred on (column, row).
      EXPECT_GE(x1, column - 0.5f);
      EXPECT_LT(x1, column + 0.5f);
      EXPECT_GE(y1, row - 0.5f);
      EXPECT_LT(y1, row + 0.5f);
      QZ_frame_number = 2;
      rscan_sample_position(column, row, &x2, &y2);
      if (x1 != x2 || y1 != y2) ++moved;
    }
  // Frame 2 has its own pattern: nearly every sample moves.
  EXPECT_GT(moved, 390);
  // The hash of pixel (0, 0) in frame 0 is 0, which picks entries
  // (0xFFFFF68F & 0x1FF0) >> 4 = 360 and (0xFFFFF13F & 0x1FF0) >> 4 = 275.
  QZ_frame_number = 0;
  float x, y;
  rscan_sample_position(0, 0, &x, &y);
  EXPECT_EQ(x, f_random_numbers[360] - 0.5f);
  EXPECT_EQ(y, f_random_numbers[275] - 0.5f);
  EXPECT_EQ(&random_numbers[0], &f_random_numbers[0]);
  EXPECT_FLOAT_EQ(f_random_numbers[0], 0.396465f);
  EXPECT_FLOAT_EQ(f_random_numbers[31], 0.532596f);
  const auto [lo, hi] = std::minmax_element(f_random_numbers, f_random_numbers + 512);
  EXPECT_FLOAT_EQ(*lo, 0.001128f);
  EXPECT_FLOAT_EQ(*hi, 0.999486f);
}

TEST_F(ScanRscan, CoverageIsExactForTheJitteredPoint) {
  const struct {
    const char* what;
    std::vector<std::vector<float>> loops;
  } cases[] = {
      {"triangle with shallow and steep edges", {{0.3f, 0.2f, 23.7f, 5.1f, 4.2f, 11.6f}}},
      {"square with a hole",
       {{1.2f, 1.3f, 18.8f, 1.3f, 18.8f, 10.7f, 1.2f, 10.7f},
        {6.4f, 4.1f, 12.6f, 4.1f, 12.6f, 8.2f, 6.4f, 8.2f}}},
      {"concave, past the window on both sides",
       {{-5.0f, 0.5f, 30.0f, 2.5f, 10.0f, 6.0f, 30.0f, 11.5f, -5.0f, 9.0f, 3.0f, 6.0f}}},
      {"vertical and horizontal edges", {{2, 2, 9, 2, 9, 7, 2, 7}}},
  };
  const int x0 = 0, y0 = 0, x1 = 19, y1 = 11;
  for (const auto& c : cases) {
    Samples s;
    SCAN_CONVERTER* sc = rscan_open(x0, y0, x1, y1, collect_span, &s);
    ASSERT_NE(sc, nullptr);
    for (const auto& l : c.loops) rscan_add_polygon(sc, (int)l.size() / 2, l.data());
    EXPECT_EQ(rscan_rasterise(sc), 0);
    rscan_close(sc);
    int missed = 0;
    for (const auto& [key, sample] : s) {
      float x, y;
      rscan_sample_position(key.second, key.first, &x, &y);
      EXPECT_EQ(sample.x, x);
      EXPECT_EQ(sample.y, y);
      missed += sample.flag == 'm';
    }
    // Every pixel whose jittered point is inside comes out 'h'; every sample handed out
    // as 'h' is inside.
    for (int r = y0; r <= y1; ++r)
      for (int col = x0; col <= x1; ++col) {
        float x, y;
        rscan_sample_position(col, r, &x, &y);
        const bool in = inside_loops(c.loops, x, y);
        const auto it = s.find({r, col});
        const bool h = it != s.end() && it->second.flag == 'h';
        EXPECT_EQ(h, in) << c.what << ": column " << col << " row " << r << " at " << x << "," << y;
      }
    // Columns crossed by edges hand out their outside samples too, flagged 'm'.
    EXPECT_GT(missed, 0) << c.what;
  }
}

TEST_F(ScanRscan, OutsideSamplesAreHandedOutOnlyWhereEdgesCross) {
  // A small triangle far right in a wide window: the samples left of it lie outside and
  // are neither tested nor handed out, except in the column just before an edge's first
  // column. Coverage stays exact.
  const struct {
    const char* what;
    std::vector<float> loop;
  } cases[] = {
      {"far right", {2900.3f, 1.2f, 2950.7f, 3.4f, 2910.1f, 9.6f}},
      {"two clusters in a row", {100.2f, 0.5f, 2000.6f, 5.5f, 100.4f, 10.5f, 1500.5f, 5.5f}},
      {"against the window's left side", {-5.5f, 0.5f, 20.5f, 4.5f, -5.5f, 10.5f}},
  };
  const int x0 = 0, y0 = 0, x1 = 2999, y1 = 11;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Samples s;
    SCAN_CONVERTER* sc = rscan_open(x0, y0, x1, y1, collect_span, &s);
    ASSERT_NE(sc, nullptr);
    rscan_add_polygon(sc, (int)c.loop.size() / 2, c.loop.data());
    EXPECT_EQ(rscan_rasterise(sc), 0);
    rscan_close(sc);
    // The columns each row's edges reach into: between the lowest and highest x of the
    // outline within the row, widened by one column on either side.
    const size_t n = c.loop.size() / 2;
    for (int r = y0; r <= y1; ++r) {
      std::vector<std::pair<float, float>> reach;  // x range of each edge within the row
      for (size_t i = 0; i < n; ++i) {
        const float xa = c.loop[2 * i], ya = c.loop[2 * i + 1];
        const float xb = c.loop[2 * ((i + 1) % n)], yb = c.loop[2 * ((i + 1) % n) + 1];
        const float top = std::max(std::min(ya, yb), r - 0.5f);
        const float bottom = std::min(std::max(ya, yb), r + 0.5f);
        if (top > bottom) continue;
        auto x_at = [&](float y) { return ya == yb ? xa : xa + (xb - xa) * (y - ya) / (yb - ya); };
        reach.push_back(std::minmax({x_at(top), x_at(bottom), ya == yb ? xb : x_at(top)}));
      }
      for (int col = x0; col <= x1; ++col) {
        float x, y;
        rscan_sample_position(col, r, &x, &y);
        const bool in = inside_loops({c.loop}, x, y);
        const auto it = s.find({r, col});
        const bool handed = it != s.end();
        EXPECT_EQ(handed && it->second.flag == 'h', in) << "column " << col << " row " << r;
        if (!handed || it->second.flag == 'h') continue;
        bool near_edge = false;
        for (const auto& [lo, hi] : reach) near_edge |= col >= std::floor(lo) - 2 && col <= hi + 2;
        EXPECT_TRUE(near_edge) << "outside sample handed out at column " << col << " row " << r;
      }
    }
  }
}

TEST_F(ScanRscan, SpanFunctionStopsTheRasterisation) {
  int calls = 0;
  auto stop = [](void* user, int, int, int, const float*, const float*, const char*) {
    ++*static_cast<int*>(user);
    return 1;
  };
  const std::vector<float> square = {0.5f, 0.5f, 8.5f, 0.5f, 8.5f, 4.5f, 0.5f, 4.5f};
  SCAN_CONVERTER* sc = rscan_open(0, 0, 9, 5, stop, &calls);
  EXPECT_EQ(rscan_polygon(sc, 4, square.data(), nullptr), 1);
  EXPECT_EQ(calls, 1);
  rscan_close(sc);
  calls = 0;
  sc = pscan_open(0, 0, 9, 5, stop, &calls);
  EXPECT_EQ(pscan_polygon(sc, 4, square.data(), nullptr), 1);
  EXPECT_EQ(calls, 1);
  pscan_close(sc);
  EXPECT_EQ(pscan_open(5, 0, 4, 5, stop, &calls), nullptr);
  EXPECT_EQ(rscan_open(0, 5, 9, 4, stop, &calls), nullptr);
}

// One primitive through a converter: its spans, up to `stop_after` of them (0: all).
// With `nested`, a second converter of the same kind draws a triangle while the first
// one holds its edges.
struct ConverterRun {
  const char* what;
  bool jittered;
  int x0, y0, x1, y1;
  std::vector<std::vector<float>> loops;
  int stop_after;
  bool nested;
};

struct StoppingSamples {
  Samples samples;
  int spans = 0, stop_after = 0;
};

int collect_until(void* user, int row, int first, int last, const float* xs, const float* ys,
                  const char* flags) {
  auto* s = static_cast<StoppingSamples*>(user);
  collect_span(&s->samples, row, first, last, xs, ys, flags);
  return ++s->spans == s->stop_after ? 1 : 0;
}

std::pair<Samples, Samples> draw(const ConverterRun& r) {
  StoppingSamples s, inner;
  s.stop_after = r.stop_after;
  auto open = [&r](StoppingSamples* into) {
    return r.jittered ? rscan_open(r.x0, r.y0, r.x1, r.y1, collect_until, into)
                      : pscan_open(r.x0, r.y0, r.x1, r.y1, collect_until, into);
  };
  SCAN_CONVERTER* sc = open(&s);
  EXPECT_NE(sc, nullptr);
  if (!sc) return {};
  for (const auto& l : r.loops)
    (r.jittered ? rscan_add_polygon : pscan_add_polygon)(sc, (int)l.size() / 2, l.data());
  if (r.nested) {
    SCAN_CONVERTER* other = open(&inner);
    const std::vector<float> triangle = {1.5f, 1.5f, 6.5f, 2.5f, 2.5f, 5.5f};
    (r.jittered ? rscan_add_polygon : pscan_add_polygon)(other, 3, triangle.data());
    (r.jittered ? rscan_rasterise : pscan_rasterise)(other);
    (r.jittered ? rscan_close : pscan_close)(other);
  }
  (r.jittered ? rscan_rasterise : pscan_rasterise)(sc);
  (r.jittered ? rscan_close : pscan_close)(sc);
  return {s.samples, inner.samples};
}

// A star of `points` tips around (cx, cy): many edges, all crossing each other's rows.
std::vector<float> star(int points, float cx, float cy, float r) {
  std::vector<float> xy;
  for (int i = 0; i < 2 * points; ++i) {
    const double a = M_PI * i / points;
    const double radius = i % 2 ? r * 0.4 : r;
    xy.push_back((float)(cx + radius * std::cos(a)));
    xy.push_back((float)(cy + radius * std::sin(a)));
  }
  return xy;
}

TEST_F(ScanRscan, AThreadsConverterDrawsAlikeWhateverItDrewBefore) {
  // A converter keeps its table, span arrays and edges for the thread's next primitive.
  // Each primitive here must give exactly what it gives on a thread that never drew:
  // windows that grow and shrink, more edges than one block holds, a rasterisation
  // stopped with edges still waiting or active, and a second converter opened while the
  // first is in use.
  const std::vector<float> wide = {-3.2f, 0.7f, 250.4f, 3.1f, 120.5f, 40.6f};
  const std::vector<float> small = {1.2f, 1.1f, 7.8f, 2.3f, 3.3f, 6.9f};
  const ConverterRun runs[] = {
      {"plain, wide window", false, 0, 0, 255, 47, {wide}, 0, false},
      {"plain, small window", false, 0, 0, 9, 7, {small}, 0, false},
      {"plain, offset window", false, 40, 10, 140, 30, {wide}, 0, false},
      {"plain, 600 edges", false, 0, 0, 99, 99, {star(300, 50, 50, 45)}, 0, false},
      {"plain, 6000 edges: more than the thread keeps", false, 0, 0, 99, 99,
       {star(3000, 50, 50, 45)}, 0, false},
      {"plain, stopped after 3 spans", false, 0, 0, 99, 99, {star(40, 50, 50, 45)}, 3, false},
      {"plain, nested", false, 0, 0, 19, 19, {star(7, 10, 10, 8)}, 0, true},
      {"jittered, wide window", true, 0, 0, 255, 47, {wide}, 0, false},
      {"jittered, small window", true, 0, 0, 9, 7, {small}, 0, false},
      {"jittered, 600 edges", true, 0, 0, 99, 99, {star(300, 50, 50, 45)}, 0, false},
      {"jittered, 6000 edges: more than the thread keeps", true, 0, 0, 99, 99,
       {star(3000, 50, 50, 45)}, 0, false},
      {"jittered, stopped after 3 spans", true, 0, 0, 99, 99, {star(40, 50, 50, 45)}, 3, false},
      {"jittered, nested", true, 0, 0, 19, 19, {star(7, 10, 10, 8)}, 0, true},
  };
  const size_t count = std::size(runs);
  std::vector<std::pair<Samples, Samples>> fresh(count);
  for (size_t i = 0; i < count; ++i) std::thread([&, i] { fresh[i] = draw(runs[i]); }).join();
  for (size_t pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < count; ++k) {
      const size_t i = pass ? count - 1 - k : k;  // forwards, then backwards
      const auto got = draw(runs[i]);
      EXPECT_FALSE(fresh[i].first.empty()) << runs[i].what;
      EXPECT_TRUE(got.first == fresh[i].first) << runs[i].what << ", pass " << pass;
      EXPECT_TRUE(got.second == fresh[i].second) << runs[i].what << ", pass " << pass;
    }
}

// ---- Attribute records ----------------------------------------------------------------

TILE_VERTEX vertex(float x, float y, float z, float u, float v, Point3 U, Point3 V) {
  TILE_VERTEX t{};
  t.u = u;
  t.v = v;
  t.pos[0] = x;
  t.pos[1] = y;
  t.pos[2] = z;
  for (int k = 0; k < 3; ++k) {
    t.udir[k] = U[k];
    t.vdir[k] = V[k];
  }
  return t;
}

TEST(ScanMap, MapReferAtVerticesAndCentroid) {
  const TILE_VERTEX v[3] = {vertex(1, 2, 3, 0.1f, 0.2f, {1, 0, 0}, {0, 1, 0}),
                            vertex(5, 2, 4, 0.9f, 0.3f, {0, 2, 0}, {0, 0, 1}),
                            vertex(2, 7, 1, 0.4f, 1.1f, {0, 0, 3}, {4, 0, 0})};
  MAP_RECORD map;
  map_init(&map, &v[0], &v[1], &v[2]);
  EXPECT_EQ(map.setup_pending, 1);
  // (P1 - P0) x (P2 - P0) = (4, 0, 1) x (1, 5, -2) = (-5, 9, 20), length sqrt(506).
  const float len = std::sqrt(506.0f);
  const float want_normal[3] = {-5 / len, 9 / len, 20 / len};
  auto check = [&](float x, float y, float z, float wu, float wv, Point3 wU, Point3 wV,
                   const char* what) {
    float u, v2, U[3], V[3], N[3];
    map_refer(&map, x, y, z, &u, &v2, U, V, N);
    EXPECT_NEAR(u, wu, 1e-5) << what;
    EXPECT_NEAR(v2, wv, 1e-5) << what;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(U[k], wU[k], 1e-5) << what;
      EXPECT_NEAR(V[k], wV[k], 1e-5) << what;
      EXPECT_NEAR(N[k], want_normal[k], 1e-6) << what;
    }
  };
  for (int i = 0; i < 3; ++i)
    check(v[i].pos[0], v[i].pos[1], v[i].pos[2], v[i].u, v[i].v,
          {v[i].udir[0], v[i].udir[1], v[i].udir[2]}, {v[i].vdir[0], v[i].vdir[1], v[i].vdir[2]},
          "vertex");
  EXPECT_EQ(map.setup_pending, 0);
  // Centroid (8/3, 11/3, 8/3): the mean of the three vertices' values.
  check(8.0f / 3, 11.0f / 3, 8.0f / 3, 1.4f / 3, 1.6f / 3, {1.0f / 3, 2.0f / 3, 1.0f},
        {4.0f / 3, 1.0f / 3, 1.0f / 3}, "centroid");
  // Off the plane along the normal: the same values as the centroid.
  check(8.0f / 3 - 5 * 0.1f, 11.0f / 3 + 9 * 0.1f, 8.0f / 3 + 20 * 0.1f, 1.4f / 3, 1.6f / 3,
        {1.0f / 3, 2.0f / 3, 1.0f}, {4.0f / 3, 1.0f / 3, 1.0f / 3}, "off the plane");

  // No area: set-up stays pending; vertex 0's values and no facing come back.
  const TILE_VERTEX a = vertex(0, 0, 0, 0.5f, 0.6f, {1, 0, 0}, {0, 1, 0});
  const TILE_VERTEX b = vertex(1, 1, 1, 0.7f, 0.8f, {1, 0, 0}, {0, 1, 0});
  const TILE_VERTEX c = vertex(2, 2, 2, 0.9f, 1.0f, {1, 0, 0}, {0, 1, 0});
  map_init(&map, &a, &b, &c);
  EXPECT_EQ(map_setup(&map), 1);
  float u, v2, U[3], V[3], N[3];
  map_refer(&map, 1, 1, 1, &u, &v2, U, V, N);
  EXPECT_EQ(map.setup_pending, 1);
  EXPECT_EQ(u, 0.5f);
  EXPECT_EQ(v2, 0.6f);
  EXPECT_EQ(N[0], 0.0f);
  EXPECT_EQ(N[1], 0.0f);
  EXPECT_EQ(N[2], 0.0f);
}

TEST(ScanMap, PolygonPlaneGivesTheFrameCoordinates) {
  qz_values_reset();
  std::memset(QZ_view, 0, sizeof QZ_view);
  QZ_view[0][0] = QZ_view[1][1] = QZ_view[2][2] = 1.0f;  // looking along +z
  QZ_perspect = 0;
  // The origin corner has u = 2, v = 3; U = (2, 0, 0), V = (0, 0.5, 0): O' = (6, 8.5, 1) - 4 x
  // (1, 0, 0) - 1.5 x (0, 1, 0) = (2, 7, 1).
  const TILE_VERTEX origin = vertex(6, 8.5f, 1, 2, 3, {2, 0, 0}, {0, 0.5f, 0});
  POLYGON_PLANE plane;
  ASSERT_EQ(polygon_plane_setup(&plane, origin), 1);
  float u, v, U[3], V[3], N[3];
  // O' + 1 U + 2 V = (4, 8, 1), and 0.7 off the plane.
  polygon_plane_refer(&plane, 4, 8, 1.7f, &u, &v, U, V, N);
  EXPECT_NEAR(u, 1.0f, 1e-6);
  EXPECT_NEAR(v, 2.0f, 1e-6);
  EXPECT_EQ(U[0], 2.0f);
  EXPECT_EQ(V[1], 0.5f);
  // U x V points along +z, away from the eye: turned round.
  EXPECT_EQ(N[2], -1.0f);
  // In perspective the eye decides: an eye behind the plane keeps +z.
  QZ_perspect = 1;
  QZ_eye[2] = 10;
  ASSERT_EQ(polygon_plane_setup(&plane, origin), 1);
  EXPECT_EQ(plane.normal[2], 1.0f);
  // U and V parallel: no plane.
  EXPECT_EQ(polygon_plane_setup(&plane, vertex(0, 0, 0, 0, 0, {1, 1, 0}, {2, 2, 0})), 0);
  qz_values_reset();
}

TEST(ScanMap, ParametricToTextureAndScreenAdjust) {
  // An identity matrix with an offset: s = u + 0.5, t = v; Ts = U, Tt = V.
  const real m[9] = {1, 0, 0.5f, 0, 1, 0, 0, 0, 1};
  const float U[3] = {1, 2, 3}, V[3] = {4, 5, 6};
  float s, t, Ts[3], Tt[3];
  parametric_to_texture(U, V, m, 0.25f, 0.75f, &s, &t, Ts, Tt);
  EXPECT_EQ(s, 0.75f);
  EXPECT_EQ(t, 0.75f);
  EXPECT_EQ(Ts[2], 3.0f);
  EXPECT_EQ(Tt[0], 4.0f);

  // A 100 x 50 window into 300 x 300: fitted across, scale 3, centred down by 75.
  float sx, sy, ox, oy;
  screen_adjust(100, 50, 1, 300, 300, 1, &sx, &sy, &ox, &oy);
  EXPECT_FLOAT_EQ(sx, 3);
  EXPECT_FLOAT_EQ(sy, 3);
  EXPECT_FLOAT_EQ(ox, 0);
  EXPECT_FLOAT_EQ(oy, 75);
  // 50 x 100 into 300 x 300: fitted down, centred across.
  screen_adjust(50, 100, 1, 300, 300, 1, &sx, &sy, &ox, &oy);
  EXPECT_FLOAT_EQ(sy, 3);
  EXPECT_FLOAT_EQ(ox, 75);
  screen_adjust_inverse(50, 100, 1, 300, 300, 1, &sx, &sy, &ox, &oy);
  EXPECT_FLOAT_EQ(sx, 1.0f / 3);
  EXPECT_FLOAT_EQ(ox, -25);
  EXPECT_FLOAT_EQ(oy, 0);
}

// ---- Whole frames ---------------------------------------------------------------------

struct Raster {
  int width = 0, height = 0;
  std::vector<std::vector<std::array<int, 3>>> rows;
  const std::array<int, 3>& at(int x, int y) const { return rows[y][x]; }
};

Raster read_raster(const std::string& path) {
  Raster out;
  auto add_row = [&](int, const auto& r, const auto& g, const auto& b) {
    std::vector<std::array<int, 3>> row;
    for (size_t x = 0; x < r.size(); ++x) row.push_back({r[x], g[x], b[x]});
    out.rows.push_back(row);
  };
  read_rgb_rows(path, &out.width, &out.height, add_row);
  return out;
}

constexpr int BG_R = 0x10, BG_G = 0x20, BG_B = 0x30;

// A material of one colour; ambient and diffuse shares as given.
PEN_ATOM make_atom(Point3 colour, float ambient, float diffuse) {
  PEN_ATOM atom{};
  atom.id = (3 << 6) | 1;
  SYMBOLOGY& s = atom.symbology;
  for (int i = 0; i < 3; ++i) {
    s.color[i] = colour[i];
    s.specular_color[i] = 1.0f;
  }
  s.ambient = ambient;
  s.diffuse = diffuse;
  s.bump_id = -1;
  s.pen = -1;
  s.tex_matrix[0] = s.tex_matrix[4] = s.tex_matrix[8] = 1.0f;
  return atom;
}

// A flat face in the plane z = 0 with u along x and v along y.
TILE_VERTEX face_vertex(float x, float y, float u, float v) {
  return vertex(x, y, 0, u, v, {1, 0, 0}, {0, 1, 0});
}

// The rectangle x0..x1 by y0..y1 at z = 0 as one polygon through the output table.
void draw_rectangle(PEN_ATOM* atom, float x0, float y0, float x1, float y1) {
  const pwrf_point points[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  scan_converter_table()->polygon(active_view, atom, 4, points, nullptr, face_vertex(x0, y0, 0, 0),
                                  face_vertex(x1, y0, 1, 0), face_vertex(x0, y1, 0, 1));
}

// The same rectangle as two triangles through the output table.
void draw_rectangle_tiles(PEN_ATOM* atom, float x0, float y0, float x1, float y1) {
  TILE_VERTEX a = face_vertex(x0, y0, 0, 0), b = face_vertex(x1, y0, 1, 0),
              c = face_vertex(x1, y1, 1, 1), d = face_vertex(x0, y1, 0, 1);
  scan_converter_table()->tile(active_view, atom, &a, &b, &c);
  scan_converter_table()->tile(active_view, atom, &a, &c, &d);
}

class ScanFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_render_state("scan");
    QZ_brightness = 1.0f;
    QZ_ambient = 1.0f;
    QZ_bg = (BG_R << 16) | (BG_G << 8) | BG_B;
    QZ_frame_number = 1;
    triangle_count = 0;
  }
  void TearDown() override {
    zbuf_reset();
    qz_printf_set_batchprint(nullptr);
    reset_default_file_specs();
    opt_reset();
    qz_values_reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A parallel view along +z from an eye at z = -10: world (x, y) is output pixel (x, y),
  // and sample (a x, a y) with the antialiasing factor a.
  static void set_view(int width, int height, int aa) {
    opt_aafactor = aa;
    QZ_xsize = width;
    QZ_ysize = height;
    std::memset(QZ_view, 0, sizeof QZ_view);
    QZ_view[0][0] = QZ_view[1][1] = QZ_view[2][2] = 1.0f;
    const float eye[3] = {0, 0, -10}, centre[3] = {0, 0, 0}, eyedit[3] = {0, 0, 10};
    for (int k = 0; k < 3; ++k) {
      QZ_eye[k] = eye[k];
      QZ_center[k] = centre[k];
      QZ_eyedit[k] = eyedit[k];
      QZ_clip_n[k] = QZ_view[2][k];
      QZ_clip_p[k] = QZ_eye[k] + QZ_view[2][k];
    }
    QZ_dist = 10;
    QZ_pixel_aspect = 1;
    QZ_perspect = 0;
    QZ_gen_xform();
  }

  // Renders one frame; scene draws into the current band (again for every band).
  Raster render(const char* name, const std::function<void()>& scene,
                PWRF_LIGHT* lights = nullptr) {
    const std::string path = dir + "/" + name;
    zbuf_frame_begin(path.c_str());
    do {
      active_view->lights = lights;
      scene();
      active_view->lights = nullptr;  // the frame frees its own copies only
    } while (finish_band(active_view));
    zbuf_frame_end();
    return read_raster(path);
  }

  static int covered(const Raster& r) {
    int n = 0;
    for (const auto& row : r.rows)
      for (const auto& p : row) n += p != std::array<int, 3>{BG_R, BG_G, BG_B};
    return n;
  }

  std::string dir;
};

TEST_F(ScanFrame, UntouchedPixelsTakeTheBackgroundBytes) {
  // Without an environment or a photo-match image a background byte goes out as it is;
  // the extremes and mixed bytes of the word show a byte swapped or cut.
  const uint32_t backgrounds[] = {0x000000, 0xFFFFFF, 0x7F80FE, 0x010203, 0xFF0080};
  for (const uint32_t bg : backgrounds) {
    SCOPED_TRACE(bg);
    zbuf_reset();
    QZ_bg = bg;
    set_view(5, 4, 1);
    const Raster r = render("bg.rgb", [] {});
    ASSERT_EQ(r.rows.size(), 4u);
    const std::array<int, 3> want = {(int)(bg >> 16), (int)(bg >> 8 & 0xFF), (int)(bg & 0xFF)};
    for (const auto& row : r.rows)
      for (const auto& p : row) EXPECT_EQ(p, want);
  }
}

TEST_F(ScanFrame, LitSquareFacingTheCamera) {
  set_view(12, 10, 1);
  QZ_ambient = 0.1f;
  // Colour (1, 0.5, 0.25), ambient share 1, diffuse share 0.5; one white parallel light
  // at cos 0.8 to the normal (which faces the eye, (0, 0, -1)):
  // ambient + diffuse x cos = 1 x 0.1 x 255 + 0.5 x 0.8 x 255 = 25.5 + 102 = 127.5 per
  // unit colour: (127.5, 63.75, 31.875), truncated (127, 63, 31).
  PEN_ATOM atom = make_atom({1, 0.5f, 0.25f}, 1.0f, 0.5f);
  PWRF_LIGHT light{};
  light.type_flags = PWRF_LT_VECTOR;
  light.direction[0] = 0.6f;
  light.direction[2] = 0.8f;
  light.red = light.green = light.blue = 1.0f;
  light.levels_lo = light.levels_hi = 0xFFFFFFFFu;
  // The square 2.3..9.7 by 1.6..7.2: area 7.4 x 5.6 = 41.44, perimeter 26. Pixel centres
  // inside: columns 3..9 and rows 2..7, 42 pixels.
  const float x0 = 2.3f, y0 = 1.6f, x1 = 9.7f, y1 = 7.2f;
  const double area = (x1 - x0) * (y1 - y0), perimeter = 2 * ((x1 - x0) + (y1 - y0));
  const struct {
    const char* what;
    bool tiles;
    int jitter;
  } cases[] = {{"polygon", false, 0},
               {"two tiles", true, 0},
               {"polygon, jittered", false, 1},
               {"two tiles, jittered", true, 1}};
  for (const auto& c : cases) {
    zbuf_reset();
    opt_jitter = c.jitter;
    const Raster r = render(
        "lit.rgb",
        [&] {
          if (c.tiles)
            draw_rectangle_tiles(&atom, x0, y0, x1, y1);
          else
            draw_rectangle(&atom, x0, y0, x1, y1);
        },
        &light);
    ASSERT_EQ(r.width, 12) << c.what;
    ASSERT_EQ(r.height, 10) << c.what;
    const std::array<int, 3> want = {127, 63, 31};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.at(6, 4)[k], want[k], 1) << c.what;
    const int n = covered(r);
    if (!c.jitter) {
      EXPECT_EQ(n, 42) << c.what;
    }
    EXPECT_LE(std::fabs(n - area), perimeter / 2) << c.what;
    // Outside the square: the background.
    // (At least a pixel away from the edges: a jittered sample may lie anywhere within
    // its pixel.)
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 4}, {11, 4}, {6, 0}, {6, 8}, {11, 9}})
      EXPECT_EQ(r.at(x, y), (std::array<int, 3>{BG_R, BG_G, BG_B}))
          << c.what << " " << x << "," << y;
    // Every covered pixel is the lit colour: the surface is flat and evenly lit.
    for (const auto& row : r.rows)
      for (const auto& p : row)
        if (p != std::array<int, 3>{BG_R, BG_G, BG_B}) {
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[k], 1) << c.what;
        }
  }
  EXPECT_EQ(triangle_count.load(), 4);
}

TEST_F(ScanFrame, AntialiasingAveragesAnEdgeBetweenTwoColours) {
  // Red (255, 0, 0) left of x = 1.25 and blue (0, 0, 255) right of it, both reaching past
  // the image on every side (clipped to the band). Output 4 x 2 pixels.
  PEN_ATOM red = make_atom({1, 0, 0}, 1.0f, 0.0f);
  PEN_ATOM blue = make_atom({0, 0, 1}, 1.0f, 0.0f);
  const struct {
    int factor;
    std::array<std::array<int, 3>, 4> want;  // one output row
  } cases[] = {
      // -a: samples at 0..7, the edge at sample 2.5: columns 0-2 red, 3-7 blue. The box
      // filter weighs each of the 2 x 2 samples 16384 / 4 = 4096: pixel 1 holds two red
      // and two blue columns, (2 x 255 x 4096) >> 14 = 127 in red and in blue.
      {2, {{{255, 0, 0}, {127, 0, 127}, {0, 0, 255}, {0, 0, 255}}}},
      // -A: samples 0..11, the edge at 3.75: columns 0-3 red, 4-11 blue. Each of the 3 x 3
      // samples weighs 16384 / 9 = 1820.4, rounded up to 1821 so that a flat colour keeps
      // its level: a red block gives (9 x 255 x 1821) >> 14 = 255; pixel 1 has one red
      // column and two blue: red (3 x 255 x 1821) >> 14 = 85, blue (6 x 255 x 1821) >> 14
      // = 170, the truncated means.
      {3, {{{255, 0, 0}, {85, 0, 170}, {0, 0, 255}, {0, 0, 255}}}},
  };
  for (const auto& c : cases) {
    zbuf_reset();
    set_view(4, 2, c.factor);
    const Raster r = render("aa.rgb", [&] {
      draw_rectangle(&red, -3, -3, 1.25f, 5);
      draw_rectangle(&blue, 1.25f, -3, 7, 5);
    });
    ASSERT_EQ(r.width, 4) << c.factor;
    ASSERT_EQ(r.height, 2) << c.factor;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(r.at(x, y), c.want[x]) << "factor " << c.factor << " at " << x << "," << y;
  }
}

TEST_F(ScanFrame, HoleOfASecondLoopStaysEmpty) {
  set_view(10, 10, 1);
  PEN_ATOM atom = make_atom({1, 1, 1}, 1.0f, 0.0f);
  // Outer square 1.5..8.5 (pixels 2..8), a separator (0, 0, 0) coded 'd', inner square
  // 3.5..6.5 (pixels 4..6): 49 - 9 = 40 pixels, the hole empty.
  const pwrf_point points[9] = {{1.5f, 1.5f, 0}, {8.5f, 1.5f, 0}, {8.5f, 8.5f, 0},
                                {1.5f, 8.5f, 0}, {0, 0, 0},       {3.5f, 3.5f, 0},
                                {6.5f, 3.5f, 0}, {6.5f, 6.5f, 0}, {3.5f, 6.5f, 0}};
  const char codes[9] = {'p', 'p', 'p', 'p', 'd', 'p', 'p', 'p', 'p'};
  for (int jitter : {0, 1}) {
    zbuf_reset();
    opt_jitter = jitter;
    const Raster r = render("hole.rgb", [&] {
      scan_converter_table()->polygon(active_view, &atom, 9, points, codes,
                                      face_vertex(1.5f, 1.5f, 0, 0), face_vertex(8.5f, 1.5f, 1, 0),
                                      face_vertex(1.5f, 8.5f, 0, 1));
    });
    const std::array<int, 3> white = {255, 255, 255}, bg = {BG_R, BG_G, BG_B};
    EXPECT_EQ(r.at(5, 5), bg) << jitter;
    EXPECT_EQ(r.at(2, 2), white) << jitter;
    EXPECT_EQ(r.at(7, 5), white) << jitter;
    EXPECT_EQ(r.at(0, 0), bg) << jitter;
    if (!jitter) {
      EXPECT_EQ(covered(r), 40);
    }
  }
}

TEST_F(ScanFrame, JitteredSamplesOutsideTheEdgeAreNotShaded) {
  set_view(16, 12, 1);
  opt_jitter = 1;
  PEN_ATOM atom = make_atom({1, 1, 1}, 1.0f, 0.0f);
  const float tri[3][2] = {{1.3f, 0.7f}, {14.6f, 4.2f}, {3.9f, 10.8f}};
  const Raster r = render("jitter.rgb", [&] {
    TILE_VERTEX a = face_vertex(tri[0][0], tri[0][1], 0, 0);
    TILE_VERTEX b = face_vertex(tri[1][0], tri[1][1], 1, 0);
    TILE_VERTEX c = face_vertex(tri[2][0], tri[2][1], 0, 1);
    scan_converter_table()->tile(active_view, &atom, &a, &b, &c);
  });
  const std::vector<std::vector<float>> loops = {
      {tri[0][0], tri[0][1], tri[1][0], tri[1][1], tri[2][0], tri[2][1]}};
  // A pixel is drawn exactly when its jittered point lies in the triangle.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      float sx, sy;
      rscan_sample_position(x, y, &sx, &sy);
      const bool drawn = r.at(x, y) != std::array<int, 3>{BG_R, BG_G, BG_B};
      EXPECT_EQ(drawn, inside_loops(loops, sx, sy)) << x << "," << y;
    }
}

TEST_F(ScanFrame, BandsMeetWithoutSeams) {
  set_view(16, 12, 1);
  PEN_ATOM atom = make_atom({1, 1, 1}, 1.0f, 0.0f);
  for (int jitter : {0, 1}) {
    // Room for 3 rows of 16 cells a band: four bands, each clipping the rectangle to
    // its own rows. Every jittered sample lies within its pixel, so none falls between
    // two bands.
    zbuf_use_buffer_size(16 * 8 * 4, 0);
    said().clear();
    opt_jitter = jitter;
    const Raster r = render("bands.rgb", [&] { draw_rectangle(&atom, -1, -1, 17, 13); });
    EXPECT_EQ(count_heard("Compute band"), 4) << jitter;
    EXPECT_EQ(covered(r), 16 * 12) << jitter;
  }
}

// Where a band ends depends on when its fragment memory ran out, which with several
// drawing threads is a matter of timing; the band after it then starts there. Neither may
// move a sample: here edges that pass exactly through sample points (a rise of three rows
// a column) cross every band edge, behind two glass panes that use up the fragments. The
// image must be the one of bands that never give way, whoever drew and however often.
TEST_F(ScanFrame, SamplesStayPutWhereverBandsGiveWay) {
  constexpr int kWidth = 48, kHeight = 36;
  set_view(kWidth, kHeight, 1);
  PEN_ATOM floor = make_atom({0.1f, 0.5f, 0.1f}, 1.0f, 0.0f);
  PEN_ATOM wedge = make_atom({0.6f, 0.1f, 0.1f}, 1.0f, 0.0f);
  PEN_ATOM panes[2] = {make_atom({0.1f, 0.1f, 0.3f}, 1.0f, 0.0f),
                       make_atom({0.2f, 0.1f, 0.0f}, 1.0f, 0.0f)};
  for (PEN_ATOM& pane : panes) pane.symbology.transmit = 0.5f;
  auto flat = [](PEN_ATOM* atom, float z, const float (*p)[2]) {
    TILE_VERTEX a = vertex(p[0][0], p[0][1], z, 0, 0, {1, 0, 0}, {0, 1, 0});
    TILE_VERTEX b = vertex(p[1][0], p[1][1], z, 1, 0, {1, 0, 0}, {0, 1, 0});
    TILE_VERTEX c = vertex(p[2][0], p[2][1], z, 0, 1, {1, 0, 0}, {0, 1, 0});
    scan_converter_table()->tile(active_view, atom, &a, &b, &c);
  };
  auto wedges = [&] {
    for (int x = -12; x < kWidth; x += 5) {
      const float tip[3][2] = {{(float)x, 0}, {(float)x + 12, 36}, {(float)x + 7, 36}};
      flat(&wedge, 1, tip);
    }
  };
  auto pane = [&](int i) {
    const float half[2][3][2] = {{{-1, -1}, {49, -1}, {49, 37}}, {{-1, -1}, {49, 37}, {-1, 37}}};
    for (const auto& h : half) flat(&panes[i], -1.0f - (float)i, h);
  };
  auto scene = [&](int threads) {
    const float ground[2][3][2] = {{{-1, -1}, {49, -1}, {49, 37}}, {{-1, -1}, {49, 37}, {-1, 37}}};
    for (const auto& h : ground) flat(&floor, 2, h);
    if (threads == 1) {
      wedges();
      pane(0);
      pane(1);
      return;
    }
    std::vector<std::thread> drawing;
    drawing.emplace_back(wedges);
    for (int i = 0; i < 2; ++i) drawing.emplace_back(pane, i);
    for (auto& t : drawing) t.join();
  };
  // Cells for 9 rows a band and room for a few dozen fragments; the overflow blocks of
  // the first render keep its bands whole.
  const size_t cells = (size_t)kWidth * 10 * sizeof(ZCELL);
  zbuf_use_buffer_size(cells, 400 * ZBUF_BLOCK_COST);
  said().clear();
  const Raster whole = render("whole.rgb", [&] { scene(1); });
  const int planned = count_heard("Compute band");
  ASSERT_GT(planned, 2);
  const struct {
    const char* what;
    int threads, runs;
  } cases[] = {{"one thread", 1, 1}, {"three threads", 3, 4}};
  for (const auto& c : cases)
    for (int run = 0; run < c.runs; ++run) {
      zbuf_reset();
      zbuf_use_buffer_size(cells, 0);
      said().clear();
      const Raster got = render("tight.rgb", [&] { scene(c.threads); });
      ASSERT_GT(count_heard("Compute band"), planned) << c.what;  // bands gave way
      ASSERT_EQ(got.rows.size(), whole.rows.size()) << c.what;
      for (size_t y = 0; y < got.rows.size(); ++y)
        EXPECT_TRUE(got.rows[y] == whole.rows[y]) << c.what << ", run " << run << ", row " << y;
    }
  // The wedges show through the glass.
  EXPECT_NE(std::count(whole.rows[30].begin(), whole.rows[30].end(), whole.rows[30][0]), kWidth);
}

TEST_F(ScanFrame, DebugSwitchesDropTilesOrPolygons) {
  set_view(8, 8, 1);
  PEN_ATOM atom = make_atom({1, 1, 1}, 1.0f, 0.0f);
  const struct {
    const char* what;
    int debug;
    bool tiles_drawn, polygons_drawn;
    int triangles;
  } cases[] = {
      {"none", 0, true, true, 2},
      {"-d T: no polygon", OPT_DEBUG_T, true, false, 2},
      {"-d P: no triangle, none counted", OPT_DEBUG_P, false, true, 0},
  };
  for (const auto& c : cases) {
    zbuf_reset();
    opt_debug = c.debug;
    triangle_count = 0;
    const Raster r = render("debug.rgb", [&] {
      draw_rectangle_tiles(&atom, 0.5f, 0.5f, 3.5f, 3.5f);  // pixels 1..3
      draw_rectangle(&atom, 4.5f, 4.5f, 7.5f, 7.5f);        // pixels 5..7
    });
    const std::array<int, 3> bg = {BG_R, BG_G, BG_B};
    EXPECT_EQ(r.at(2, 2) != bg, c.tiles_drawn) << c.what;
    EXPECT_EQ(r.at(6, 6) != bg, c.polygons_drawn) << c.what;
    EXPECT_EQ(covered(r), 9 * (c.tiles_drawn + c.polygons_drawn)) << c.what;
    EXPECT_EQ(triangle_count.load(), c.triangles) << c.what;
  }
}

TEST_F(ScanFrame, DegenerateAndFarAwayPrimitives) {
  set_view(8, 6, 1);
  PEN_ATOM atom = make_atom({1, 1, 1}, 1.0f, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float p[3][2];
    int want;
  } cases[] = {
      // Vertices far outside the band are clipped before anything is converted to rows
      // or columns: the whole image is covered.
      {"huge triangle", {{-1e15f, -1e15f}, {1e15f, -1e15f}, {0, 1e15f}}, 48},
      {"not a number", {{1, 1}, {nan, 2}, {5, 5}}, 0},
      {"no area", {{1, 1}, {3, 3}, {5, 5}}, 0},
  };
  for (const auto& c : cases) {
    for (int jitter : {0, 1}) {
      zbuf_reset();
      opt_jitter = jitter;
      const Raster r = render("far.rgb", [&] {
        TILE_VERTEX a = face_vertex(c.p[0][0], c.p[0][1], 0, 0);
        TILE_VERTEX b = face_vertex(c.p[1][0], c.p[1][1], 1, 0);
        TILE_VERTEX d = face_vertex(c.p[2][0], c.p[2][1], 0, 1);
        scan_converter_table()->tile(active_view, &atom, &a, &b, &d);
        const pwrf_point points[3] = {
            {c.p[0][0], c.p[0][1], 0}, {c.p[1][0], c.p[1][1], 0}, {c.p[2][0], c.p[2][1], 0}};
        scan_converter_table()->polygon(active_view, &atom, 3, points, nullptr, a, b, d);
      });
      EXPECT_EQ(covered(r), c.want) << c.what << " jitter " << jitter;
    }
  }
}

}  // namespace
