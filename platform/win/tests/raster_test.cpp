// The pixel rules of docs/rasterisation.md, checked on the spans the rasteriser gives:
// end points, tie rules, symmetry, tiling of shared edges, and clipping that keeps big
// coordinates cheap.
#include "platform/win/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using platwin::FillRule;
using platwin::Span;
using platwin::Spans;
using Pixel = std::pair<int, int>;  // x, y
using Pixels = std::set<Pixel>;

const RECT kWide = RECT{-1000, -1000, 1000, 1000};

// The pixels of the spans; counts a pixel given twice in *twice.
Pixels pixels(const Spans& spans, int* twice = nullptr) {
  Pixels out;
  for (const Span& s : spans)
    for (int x = s.x0; x < s.x1; ++x)
      if (!out.insert({x, s.y}).second && twice) ++*twice;
  return out;
}
Pixels line(POINT a, POINT b, const RECT& clip = kWide) {
  Spans s;
  platwin::raster_line(a, b, clip, &s);
  return pixels(s);
}
Pixels only_inside(const Pixels& all, const RECT& clip) {
  Pixels out;
  for (const Pixel& p : all)
    if (p.first >= clip.left && p.first < clip.right && p.second >= clip.top &&
        p.second < clip.bottom)
      out.insert(p);
  return out;
}

// A line walked pixel by pixel in long double, with the documented tie rule.
std::vector<Pixel> reference_walk(POINT a, POINT b) {
  const long dx = b.x - a.x, dy = b.y - a.y;
  const long n = std::max(std::labs(dx), std::labs(dy));
  std::vector<Pixel> out;
  for (long k = 0; k < n; ++k) {
    // k * d / n is exact whenever it is a half, so ties are seen as ties.
    if (std::labs(dx) >= std::labs(dy)) {
      const long double exact = a.y + static_cast<long double>(k * dy) / n;
      out.push_back({static_cast<int>(a.x + (dx < 0 ? -k : k)),
                     static_cast<int>(std::ceil(exact - 0.5L))});
    } else {
      const long double exact = a.x + static_cast<long double>(k * dx) / n;
      out.push_back({static_cast<int>(std::ceil(exact - 0.5L)),
                     static_cast<int>(a.y + (dy < 0 ? -k : k))});
    }
  }
  return out;
}

TEST(RasterLine, DocumentedExamplesLeaveOutTheEndPoint) {
  struct Case {
    POINT a, b;
    Pixels want;
  };
  const Case cases[] = {
      {POINT{0, 0}, POINT{4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {POINT{0, 0}, POINT{3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {POINT{5, 5}, POINT{5, 8}, {{5, 5}, {5, 6}, {5, 7}}},
      {POINT{5, 5}, POINT{2, 5}, {{5, 5}, {4, 5}, {3, 5}}},
      {POINT{0, 0}, POINT{1, 4}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},  // the half goes left
      {POINT{7, 7}, POINT{7, 7}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line(c.a, c.b), c.want) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
}

TEST(RasterLine, MatchesThePixelWalkAndReversesToTheSamePixels) {
  std::mt19937 random(32);
  std::uniform_int_distribution<int> coord(-60, 60);
  for (int i = 0; i < 2000; ++i) {
    const POINT a = POINT{coord(random), coord(random)}, b = POINT{coord(random), coord(random)};
    const std::vector<Pixel> walk = reference_walk(a, b);
    const Pixels want(walk.begin(), walk.end());
    ASSERT_EQ(want.size(), walk.size());
    ASSERT_EQ(line(a, b), want) << a.x << "," << a.y << " " << b.x << "," << b.y;
    if (a.x == b.x && a.y == b.y) continue;
    Pixels forward = line(a, b), backward = line(b, a);
    forward.insert({b.x, b.y});
    backward.insert({a.x, a.y});
    ASSERT_EQ(forward, backward) << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
}

TEST(RasterLine, ClippingKeepsExactlyThePixelsInside) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coord(-40, 40);
  const RECT clip = RECT{-10, -7, 13, 9};
  for (int i = 0; i < 2000; ++i) {
    const POINT a = POINT{coord(random), coord(random)}, b = POINT{coord(random), coord(random)};
    ASSERT_EQ(line(a, b, clip), only_inside(line(a, b), clip));
  }
}

TEST(RasterLine, HugeCoordinatesCostOnlyTheClip) {
  // Two hundred million pixels long, but only the clip's columns are worked out.
  const RECT clip = RECT{0, 0, 100, 100};
  const Pixels got = line(POINT{-100000000, 40}, POINT{100000000, 60}, clip);
  EXPECT_EQ(got.size(), 100u);
  for (const Pixel& p : got) EXPECT_EQ(p.second, 50);  // the exact y is 50 + x / 10^7
  const Pixels steep = line(POINT{3, -100000000}, POINT{4, 100000000}, clip);
  EXPECT_EQ(steep.size(), 100u);
  // Beyond the coordinate limit nothing is drawn.
  EXPECT_TRUE(line(POINT{-(1 << 30), 5}, POINT{1 << 30, 5}, clip).empty());
  EXPECT_TRUE(line(POINT{0, 0}, POINT{10, 10}, RECT{5, 5, 5, 9}).empty());
}

TEST(RasterDotted, PatternRunsOnAcrossSegments) {
  // An L of 5 then 4 pixels: the dots go on, off, on ... along the whole path.
  int64_t phase = 0;
  Spans on, gaps;
  platwin::raster_dotted_line(POINT{0, 0}, POINT{5, 0}, kWide, &phase, &on, &gaps);
  platwin::raster_dotted_line(POINT{5, 0}, POINT{5, 4}, kWide, &phase, &on, &gaps);
  EXPECT_EQ(pixels(on), (Pixels{{0, 0}, {2, 0}, {4, 0}, {5, 1}, {5, 3}}));
  EXPECT_EQ(pixels(gaps), (Pixels{{1, 0}, {3, 0}, {5, 0}, {5, 2}}));
  // Dots and gaps together are the solid line, in and out of a clip, for any phase.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> coord(-30, 30);
  const RECT clip = RECT{-9, -12, 17, 5};
  for (int i = 0; i < 500; ++i) {
    const POINT a = POINT{coord(random), coord(random)}, b = POINT{coord(random), coord(random)};
    int64_t p = i;
    Spans d, g;
    platwin::raster_dotted_line(a, b, clip, &p, &d, &g);
    Pixels both = pixels(d);
    const Pixels gap_pixels = pixels(g);
    for (const Pixel& q : gap_pixels) ASSERT_TRUE(both.insert(q).second);
    ASSERT_EQ(both, line(a, b, clip));
    const std::vector<Pixel> walk = reference_walk(a, b);
    const Pixels dots = pixels(d);
    for (size_t k = 0; k < walk.size(); ++k) {
      if (dots.count(walk[k])) {
        ASSERT_EQ((i + k) % 2, 0u);
      }
    }
  }
}

TEST(RasterWide, SquareNibAndNoPixelTwice) {
  const POINT path[] = {POINT{0, 5}, POINT{10, 5}, POINT{10, 15}};
  Spans spans;
  platwin::raster_wide_polyline(path, 3, false, 3, kWide, &spans);
  int twice = 0;
  const Pixels got = pixels(spans, &twice);
  EXPECT_EQ(twice, 0);
  Pixels want;
  for (int x = -1; x <= 10; ++x)
    for (int y = 4; y <= 6; ++y) want.insert({x, y});  // the horizontal run
  for (int y = 4; y <= 15; ++y)
    for (int x = 9; x <= 11; ++x) want.insert({x, y});  // down to row 14's nib
  EXPECT_EQ(got, want);
  // The outer corner of the joint is filled.
  EXPECT_TRUE(got.count({11, 4}));

  // Clipped: the same pixels as unclipped, cut to the clip, for even and odd widths.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> coord(-30, 30);
  const RECT clip = RECT{-8, -3, 12, 20};
  for (int i = 0; i < 300; ++i) {
    POINT pts[4];
    for (POINT& p : pts) p = POINT{coord(random), coord(random)};
    const int width = 2 + i % 5;
    Spans all, cut;
    platwin::raster_wide_polyline(pts, 4, i % 2 == 0, width, kWide, &all);
    platwin::raster_wide_polyline(pts, 4, i % 2 == 0, width, clip, &cut);
    int dup = 0;
    ASSERT_EQ(pixels(cut, &dup), only_inside(pixels(all), clip));
    ASSERT_EQ(dup, 0);
  }
  Spans huge;
  const POINT far[] = {POINT{-100000000, 0}, POINT{100000000, 3}};
  platwin::raster_wide_polyline(far, 2, false, 1000000, RECT{0, 0, 64, 48}, &huge);
  EXPECT_EQ(pixels(huge).size(), 64u * 48u);
}

TEST(RasterRect, FillFrameAndFocusFrame) {
  Spans fill, frame, focus;
  platwin::raster_rect(RECT{2, 3, 6, 6}, kWide, &fill);
  EXPECT_EQ(pixels(fill).size(), 12u);
  EXPECT_TRUE(pixels(fill).count({5, 5}));
  EXPECT_FALSE(pixels(fill).count({6, 5}));
  Spans none;
  platwin::raster_rect(RECT{6, 3, 2, 6}, kWide, &none);
  EXPECT_TRUE(none.empty());

  platwin::raster_rect_frame(RECT{0, 0, 5, 4}, 1, kWide, &frame);
  EXPECT_EQ(pixels(frame), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {4, 1},
                                   {0, 2}, {4, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));
  Spans thick;
  platwin::raster_rect_frame(RECT{0, 0, 6, 6}, 2, kWide, &thick);
  EXPECT_EQ(pixels(thick).size(), 36u - 4u);
  Spans solid;
  platwin::raster_rect_frame(RECT{0, 0, 3, 10}, 2, kWide, &solid);
  EXPECT_EQ(pixels(solid).size(), 30u);

  platwin::raster_focus_frame(RECT{1, 1, 6, 5}, kWide, &focus);
  EXPECT_EQ(pixels(focus), (Pixels{{1, 1}, {3, 1}, {5, 1}, {2, 4}, {4, 4}, {1, 3}, {5, 3}}));

  EXPECT_EQ(platwin::raster_pen_box(RECT{10, 10, 20, 20}, 1).left, 10);
  const RECT grown = platwin::raster_pen_box(RECT{10, 10, 20, 20}, 4);
  EXPECT_EQ(grown.left, 8);
  EXPECT_EQ(grown.bottom, 21);
}

// ---- Ellipses ------------------------------------------------------------------------

Pixels ellipse(const RECT& box, const RECT& clip = kWide) {
  Spans s;
  platwin::raster_ellipse(box, clip, &s);
  return pixels(s);
}
Pixels ellipse_frame(const RECT& box, int width, const RECT& clip = kWide) {
  Spans s;
  platwin::raster_ellipse_frame(box, width, clip, &s);
  return pixels(s);
}

TEST(RasterEllipse, SmallBoxesAsDocumented) {
  EXPECT_EQ(ellipse(RECT{0, 0, 2, 2}).size(), 4u);
  EXPECT_EQ(ellipse(RECT{0, 0, 3, 3}).size(), 9u);
  const Pixels four = ellipse(RECT{0, 0, 4, 4});
  EXPECT_EQ(four.size(), 12u);
  EXPECT_FALSE(four.count({0, 0}));
  EXPECT_TRUE(four.count({1, 0}));
  EXPECT_EQ(ellipse(RECT{0, 0, 1, 7}).size(), 7u);
  EXPECT_TRUE(ellipse(RECT{0, 0, 0, 7}).empty());
  EXPECT_TRUE(ellipse(RECT{5, 0, 0, 7}).empty());
}

TEST(RasterEllipse, CentresInsideSymmetricAndInTheBox) {
  for (int w = 1; w <= 23; ++w) {
    for (int h = 1; h <= 23; h += 2 + w % 3) {
      const RECT box = RECT{-3, 4, -3 + w, 4 + h};
      const Pixels fill = ellipse(box);
      for (int y = box.top - 1; y <= box.bottom; ++y) {
        for (int x = box.left - 1; x <= box.right; ++x) {
          // The centre test in plain doubles (exact for these sizes).
          const double u = 2.0 * x + 1 - (box.left + box.right);
          const double v = 2.0 * y + 1 - (box.top + box.bottom);
          // Besides, the middle column(s) and row(s) reach the box's edges.
          const bool middle = std::fabs(u) <= (w % 2 ? 0 : 1) || std::fabs(v) <= (h % 2 ? 0 : 1);
          const bool in_box = std::fabs(u) < w && std::fabs(v) < h;
          const bool inside =
              in_box && (middle || u * u * h * h + v * v * w * w <= double(w) * w * h * h);
          ASSERT_EQ(fill.count({x, y}) == 1, inside) << w << "x" << h << " " << x << "," << y;
          ASSERT_EQ(fill.count({x, y}), fill.count({box.left + box.right - 1 - x, y}));
          ASSERT_EQ(fill.count({x, y}), fill.count({x, box.top + box.bottom - 1 - y}));
        }
      }
      EXPECT_TRUE(fill.count({box.left + w / 2, box.top}));  // touches all four edges
      EXPECT_TRUE(fill.count({box.left + w / 2, box.bottom - 1}));
      EXPECT_TRUE(fill.count({box.left, box.top + h / 2}));
      EXPECT_TRUE(fill.count({box.right - 1, box.top + h / 2}));
    }
  }
}

// Whether the pixels form one piece, neighbours counted in eight directions.
bool connected8(const Pixels& all) {
  if (all.empty()) return true;
  Pixels seen{*all.begin()};
  std::vector<Pixel> todo{*all.begin()};
  while (!todo.empty()) {
    const Pixel p = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Pixel q{p.first + dx, p.second + dy};
        if (all.count(q) && seen.insert(q).second) todo.push_back(q);
      }
  }
  return seen.size() == all.size();
}

TEST(RasterEllipse, ThinOutlineIsClosedAndEnclosesTheInterior) {
  for (const RECT& box : {RECT{0, 0, 5, 5}, RECT{0, 0, 40, 12}, RECT{3, -2, 9, 31},
                          RECT{0, 0, 101, 100}, RECT{0, 0, 2, 9}}) {
    const Pixels fill = ellipse(box), outline = ellipse_frame(box, 1);
    EXPECT_TRUE(connected8(outline));
    for (const Pixel& p : outline) EXPECT_TRUE(fill.count(p));
    // No interior pixel touches the outside: the outline shuts it in.
    for (const Pixel& p : fill) {
      if (outline.count(p)) continue;
      for (const Pixel& q : {Pixel{p.first + 1, p.second}, Pixel{p.first - 1, p.second},
                             Pixel{p.first, p.second + 1}, Pixel{p.first, p.second - 1}})
        EXPECT_TRUE(fill.count(q));
    }
  }
  // A circle's outline along its rows and columns is one pixel thick.
  const Pixels ring = ellipse_frame(RECT{0, 0, 21, 21}, 1);
  EXPECT_TRUE(ring.count({10, 0}) && !ring.count({10, 1}));
  EXPECT_TRUE(ring.count({0, 10}) && !ring.count({1, 10}));
}

TEST(RasterEllipse, WideOutlineAndClipping) {
  const RECT box = RECT{0, 0, 30, 20};
  const Pixels fill = ellipse(box), wide = ellipse_frame(box, 3);
  const Pixels inner = ellipse(RECT{3, 3, 27, 17});
  for (const Pixel& p : fill) EXPECT_EQ(wide.count(p) == 1, inner.count(p) == 0);
  EXPECT_EQ(ellipse_frame(RECT{0, 0, 4, 30}, 5), ellipse(RECT{0, 0, 4, 30}));
  const RECT clip = RECT{5, -4, 17, 9};
  EXPECT_EQ(ellipse(box, clip), only_inside(fill, clip));
  EXPECT_EQ(ellipse_frame(box, 1, clip), only_inside(ellipse_frame(box, 1), clip));
  // A huge ellipse costs the clip's rows only.
  const RECT huge = RECT{-100000000, -100000000, 100000000, 100000000};
  EXPECT_EQ(ellipse(huge, RECT{0, 0, 50, 50}).size(), 2500u);
  EXPECT_TRUE(ellipse_frame(huge, 1, RECT{0, 0, 50, 50}).empty());
  EXPECT_TRUE(ellipse(RECT{0, 0, 1 << 29, 4}, RECT{0, 0, 50, 50}).empty());

  Spans shape, outline, interior;
  platwin::raster_ellipse(box, kWide, &shape);
  platwin::raster_ellipse_frame(box, 1, kWide, &outline);
  platwin::raster_subtract(shape, outline, &interior);
  int twice = 0;
  Pixels both = pixels(interior, &twice);
  EXPECT_EQ(twice, 0);
  for (const Pixel& p : pixels(outline)) EXPECT_TRUE(both.insert(p).second);
  EXPECT_EQ(both, fill);
}

TEST(RasterEllipse, DottedOutlinesAlternateAllRound) {
  for (const RECT& box : {RECT{0, 0, 80, 60}, RECT{0, 0, 21, 21}, RECT{5, 5, 120, 20},
                          RECT{0, 0, 9, 70}}) {
    Spans outline, dots, gaps;
    platwin::raster_ellipse_frame(box, 1, kWide, &outline);
    platwin::raster_ellipse_dots(box, outline, &dots, &gaps);
    int twice = 0;
    Pixels both = pixels(dots, &twice);
    const Pixels dot_pixels = both, gap_pixels = pixels(gaps, &twice);
    for (const Pixel& p : gap_pixels) EXPECT_TRUE(both.insert(p).second);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(both, pixels(outline));
    // No stretch of the outline goes without a dot: every gap touches one, but for a
    // few where the parts meet; and about half the pixels are dots.
    int lonely = 0;
    for (const Pixel& p : gap_pixels) {
      bool touches = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          touches = touches || dot_pixels.count({p.first + dx, p.second + dy});
      if (!touches) ++lonely;
    }
    EXPECT_LE(lonely, 4);
    EXPECT_GT(dot_pixels.size() * 10, both.size() * 4);
    EXPECT_LT(dot_pixels.size() * 10, both.size() * 6);
  }
}

Pixels arc(const RECT& box, POINT start, POINT end, int width = 1) {
  Spans s;
  platwin::raster_arc(box, start, end, width, kWide, &s);
  return pixels(s);
}

TEST(RasterArc, HalvesAndQuartersMakeTheOutline) {
  const RECT box = RECT{0, 0, 15, 15};  // centre 7.5, 7.5
  const Pixels outline = ellipse_frame(box, 1);
  // The upper-left half from the top-right corner to the bottom-left one, and back.
  const Pixels upper = arc(box, POINT{15, 0}, POINT{0, 15});
  const Pixels lower = arc(box, POINT{0, 15}, POINT{15, 0});
  Pixels both = upper;
  both.insert(lower.begin(), lower.end());
  EXPECT_EQ(both, outline);
  EXPECT_TRUE(upper.count({0, 7}) && upper.count({7, 0}));
  EXPECT_FALSE(upper.count({14, 7}) || upper.count({7, 14}));
  EXPECT_TRUE(lower.count({14, 7}) && lower.count({7, 14}));
  // Counter-clockwise on the screen: from the right-hand ray up to the top one.
  const Pixels quarter = arc(box, POINT{20, 8}, POINT{8, -20});
  for (const Pixel& p : quarter) {
    EXPECT_GE(p.first, 7);
    EXPECT_LE(p.second, 8);
  }
  // The end ray leans right of straight up, so the top row's centre column is left out.
  EXPECT_TRUE(quarter.count({14, 7}) && quarter.count({8, 0}));
  EXPECT_FALSE(quarter.count({7, 0}));
  EXPECT_FALSE(quarter.count({0, 7}));
  EXPECT_EQ(arc(box, POINT{15, 0}, POINT{30, -15}), outline);  // both rays point the same way
  // A wide arc stays inside its box and covers the same rays.
  const Pixels wide = arc(box, POINT{15, 0}, POINT{0, 15}, 2);
  for (const Pixel& p : wide) {
    EXPECT_TRUE(ellipse_frame(box, 2).count(p));
    EXPECT_LE(p.first + p.second, 15);
  }
}

// ---- Polygons ------------------------------------------------------------------------

Pixels polygon(const std::vector<POINT>& pts, FillRule rule = FillRule::kAlternate,
               const RECT& clip = kWide, int* twice = nullptr) {
  Spans s;
  platwin::raster_polygon(pts.data(), static_cast<int>(pts.size()), rule, clip, &s);
  return pixels(s, twice);
}

TEST(RasterPolygon, RectangleAndTopLeftRule) {
  Pixels want;
  for (int y = 2; y < 7; ++y)
    for (int x = 1; x < 5; ++x) want.insert({x, y});
  // Corners in either direction: left and top edges in, right and bottom out.
  EXPECT_EQ(polygon({POINT{1, 2}, POINT{5, 2}, POINT{5, 7}, POINT{1, 7}}), want);
  EXPECT_EQ(polygon({POINT{1, 7}, POINT{5, 7}, POINT{5, 2}, POINT{1, 2}}), want);
  EXPECT_EQ(polygon({POINT{1, 7}, POINT{5, 7}, POINT{5, 2}, POINT{1, 2}}, FillRule::kWinding), want);
  // A square cut along its diagonal, which passes through pixel centres: they go to the
  // upper triangle, for which the diagonal is a left edge.
  const Pixels upper = polygon({POINT{0, 0}, POINT{4, 0}, POINT{4, 4}});
  EXPECT_EQ(upper, (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 2},
                           {3, 2}, {3, 3}}));
  const Pixels lower = polygon({POINT{0, 0}, POINT{4, 4}, POINT{0, 4}});
  EXPECT_EQ(lower, (Pixels{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}}));
  EXPECT_TRUE(polygon({POINT{0, 0}, POINT{9, 9}}).empty());
  EXPECT_TRUE(polygon({POINT{0, 0}, POINT{9, 0}, POINT{4, 0}}).empty());
}

TEST(RasterPolygon, AlternateAndWindingDifferInTheStarsMiddle) {
  const std::vector<POINT> star = {POINT{50, 0}, POINT{79, 90}, POINT{2, 35}, POINT{98, 35}, POINT{21, 90}};
  const Pixels alternate = polygon(star), winding = polygon(star, FillRule::kWinding);
  EXPECT_FALSE(alternate.count({50, 50}));
  EXPECT_TRUE(winding.count({50, 50}));
  for (const Pixel& p : alternate) EXPECT_TRUE(winding.count(p));
  EXPECT_TRUE(alternate.count({50, 20}));
}

TEST(RasterPolygon, SharedEdgesTileWithoutGapsOrOverlaps) {
  // A fan of triangles round an inner point, and a mesh of quads with jittered corners:
  // together they cover their outline's polygon exactly once.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> jitter(-3, 3);
  for (int round = 0; round < 20; ++round) {
    const int n = 3 + round % 9;
    std::vector<POINT> ring;
    for (int i = 0; i < n; ++i) {
      const double a = 6.283185307179586 * i / n;
      ring.push_back(POINT{static_cast<int>(std::lround(40 * std::cos(a))) + jitter(random),
                        static_cast<int>(std::lround(30 * std::sin(a))) + jitter(random)});
    }
    const POINT centre = POINT{jitter(random), jitter(random)};
    std::map<Pixel, int> cover;
    for (int i = 0; i < n; ++i)
      for (const Pixel& p : polygon({centre, ring[i], ring[(i + 1) % n]})) ++cover[p];
    const Pixels whole = polygon(ring);
    for (const auto& [p, times] : cover) ASSERT_EQ(times, 1) << p.first << "," << p.second;
    ASSERT_EQ(cover.size(), whole.size());
    for (const Pixel& p : whole) ASSERT_TRUE(cover.count(p));
  }
  constexpr int kCells = 6, kStep = 11;
  POINT grid[kCells + 1][kCells + 1];
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const bool edge = i == 0 || j == 0 || i == kCells || j == kCells;
      grid[j][i] = POINT{i * kStep + (edge ? 0 : jitter(random)),
                      j * kStep + (edge ? 0 : jitter(random))};
    }
  std::map<Pixel, int> cover;
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i)
      for (const Pixel& p :
           polygon({grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]},
                   FillRule::kWinding))
        ++cover[p];
  EXPECT_EQ(cover.size(), size_t(kCells * kStep) * size_t(kCells * kStep));
  for (const auto& [p, times] : cover) ASSERT_EQ(times, 1) << p.first << "," << p.second;
}

TEST(RasterPolygon, ClippedAndHuge) {
  const std::vector<POINT> shape = {POINT{-20, -5}, POINT{30, -25}, POINT{44, 18}, POINT{3, 40}, POINT{10, 9}};
  const RECT clip = RECT{-3, 0, 25, 22};
  for (FillRule rule : {FillRule::kAlternate, FillRule::kWinding})
    EXPECT_EQ(polygon(shape, rule, clip), only_inside(polygon(shape, rule), clip));
  int twice = 0;
  const Pixels huge = polygon({POINT{-100000000, -100000000}, POINT{100000000, -99999999},
                               POINT{0, 100000000}},
                              FillRule::kAlternate, RECT{0, 0, 64, 64}, &twice);
  EXPECT_EQ(huge.size(), 64u * 64u);
  EXPECT_EQ(twice, 0);
  EXPECT_TRUE(polygon({POINT{0, 0}, POINT{1 << 29, 0}, POINT{0, 5}}).empty());
}

// ---- Any coordinates -----------------------------------------------------------------

TEST(RasterLimits, AnyCoordinatesGiveBoundedOutputInsideTheClip) {
  // Coordinates from the whole 32-bit range and from near the limit: every primitive
  // keeps to the clip, and gives at most a few spans per row of it.
  std::mt19937 random(99);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> near(-platwin::kRasterLimit, platwin::kRasterLimit);
  const RECT clip = RECT{-20, -10, 44, 54};
  const size_t rows = size_t(clip.bottom - clip.top);
  for (int i = 0; i < 3000; ++i) {
    auto coord = [&] { return i % 2 ? any(random) : near(random); };
    const POINT a = POINT{coord(), coord()}, b = POINT{coord(), coord()}, c = POINT{coord(), coord()};
    const POINT path[] = {a, b, c};
    const RECT box = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                          std::max(a.y, b.y)};
    Spans spans[8];
    int64_t phase = i;
    platwin::raster_line(a, b, clip, &spans[0]);
    platwin::raster_dotted_line(a, b, clip, &phase, &spans[1], &spans[1]);
    platwin::raster_wide_polyline(path, 3, true, 1 + i % 50, clip, &spans[2]);
    platwin::raster_ellipse(box, clip, &spans[3]);
    platwin::raster_ellipse_frame(box, 1 + i % 4, clip, &spans[4]);
    platwin::raster_arc(box, c, a, 1 + i % 3, clip, &spans[5]);
    platwin::raster_polygon(path, 3, i % 3 ? FillRule::kAlternate : FillRule::kWinding, clip,
                            &spans[6]);
    platwin::raster_rect_frame(box, 1 + i % 7, clip, &spans[7]);
    for (const Spans& list : spans) {
      ASSERT_LE(list.size(), 2 * size_t(clip.right - clip.left) * rows);
      for (const Span& s : list) {
        ASSERT_GE(s.y, clip.top);
        ASSERT_LT(s.y, clip.bottom);
        ASSERT_GE(s.x0, clip.left);
        ASSERT_LE(s.x1, clip.right);
        ASSERT_LT(s.x0, s.x1);
      }
    }
  }
}

}  // namespace
