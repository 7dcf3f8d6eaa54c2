// The drawing calls: polylines at the hither plane, shapes in line and shaded mode,
// complex-shape loops, the facet vertex limit, polygons with holes and concave outlines,
// patterns (selection limits, transparent texels) and pending events.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scout/zb/tests/zb_test_support.h"

using zbtest::Context;

namespace {

constexpr float kDrawNormal[3] = {0, 0, -1};
constexpr uint32_t kRed = 0xFF0000;

// A temporary file removed at the end of the test.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/zb_pattern_XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      (void)!write(fd, bytes.data(), bytes.size());
      close(fd);
    }
  }
  ~TempFile() { unlink(path.c_str()); }
};

std::string ppm(int w, int h, const std::vector<uint8_t>& rgb) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  s.append(rgb.begin(), rgb.end());
  return s;
}

TEST(ZbDraw, PolylineIsCutAtTheHitherPlane) {
  Context c(64, 64);
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ZBview(c.ctx, 0.0f, rot, 0, 0, 0, 1.0f, 1000, 32, 32, -100, 64, 64, 1);
  ZBoffscreen(c.ctx, 1);
  const float behind[6] = {0, 0, -5, 0.1f, 0, 0.5f};
  ZBpolyline(c.ctx, 0xFFFFFF, 2, behind);
  EXPECT_EQ(c.covered(0xFFFFFF), 0);
  // From z = -4 to z = 6 at x = 0.1: cut at z = 1 (column 42), ends at column 33.
  const float crossing[6] = {0.1f, 0, -4, 0.1f, 0, 6};
  ZBpolyline(c.ctx, 0xFFFFFF, 2, crossing);
  EXPECT_EQ(c.pixel(42, 32), 0xFFFFFFu);
  EXPECT_EQ(c.pixel(33, 32), 0xFFFFFFu);
  EXPECT_EQ(c.pixel(31, 32), 0u);
  EXPECT_EQ(c.pixel(43, 32), 0u);
}

TEST(ZbDraw, TwoPointShapeIsALineOnlyInLineMode) {
  Context c(16, 16);
  const float p[6] = {1, 1, 0, 9, 9, 0};
  zbtest::display().lines = 0;
  ZBshape(c.ctx, kRed, 2, p, kDrawNormal, nullptr, 1);
  EXPECT_EQ(zbtest::display().lines, 1);
  c.shade(255, 0, 0);
  ZBshape(c.ctx, kRed, 2, p, kDrawNormal, nullptr, 1);
  EXPECT_EQ(c.covered(kRed), 0);
  EXPECT_EQ(zbtest::display().lines, 1);
}

TEST(ZbDraw, ComplexShapeLoops) {
  // A square closed on its first point, a separator, then a loop of two points.
  float pts[8][3] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 0}, {0, 0, 0}, {3, 3, 0}, {5, 5, 0}};
  for (int convex = 0; convex <= 1; ++convex) {
    Context c(16, 16);
    c.shade(255, 0, 0);
    ZBcshape(c.ctx, kRed, 8, &pts[0][0], "pppppdpp", kDrawNormal, nullptr, convex);
    EXPECT_EQ(c.covered(kRed), 81) << convex;
  }
  // In line mode the outline is drawn closed: 32 pixels around the square.
  Context c(16, 16);
  ZBoffscreen(c.ctx, 1);
  ZBcshape(c.ctx, kRed, 8, &pts[0][0], "pppppdpp", kDrawNormal, nullptr, 0);
  EXPECT_EQ(c.covered(kRed), 32);
}

TEST(ZbDraw, ArcsOfAComplexShape) {
  // A full circle of radius 6 about (8, 8): its pixels all lie within the radius.
  float pts[5][3] = {{8, 8, 0}, {1, 0, 0}, {0, 1, 0}, {6, 6, 0}, {0, 6.2831853f, 0}};
  Context c(16, 16);
  c.shade(255, 0, 0);
  ZBcshape(c.ctx, kRed, 5, &pts[0][0], "ozzzz", kDrawNormal, nullptr, 1);
  EXPECT_EQ(pts[4][2], float(ZBarcsegments(c.ctx, 8, 8, 0, 6, 6, 6.2831853f)));
  const int n = c.covered(kRed);
  EXPECT_GT(n, 90);   // the inscribed polygon
  EXPECT_LT(n, 130);  // pi 6^2 = 113 and the border
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (c.pixel(x, y) == kRed) EXPECT_LE((x - 8) * (x - 8) + (y - 8) * (y - 8), 37);
}

TEST(ZbDraw, PolygonsWithHolesAndConcaveOutlines) {
  struct Case {
    const char* what;
    std::vector<float> pts;
    std::vector<int> counts;
    int pixels;
  } cases[] = {
      // 21 x 21 less the 7 x 7 columns and rows strictly inside the hole.
      {"square with a hole",
       {0, 0, 0, 20, 0, 0, 20, 20, 0, 0, 20, 0, 6, 6, 0, 6, 14, 0, 14, 14, 0, 14, 6, 0},
       {4, 4},
       441 - 49},
      // 13 x 5 along the bottom and 5 x 8 up the side.
      {"L", {0, 0, 0, 12, 0, 0, 12, 4, 0, 4, 4, 0, 4, 12, 0, 0, 12, 0}, {6}, 65 + 40},
      // A notch cut from the top: 11 x 11 less the 3 x 5 pixels strictly inside it.
      {"U", {0, 0, 0, 10, 0, 0, 10, 10, 0, 7, 10, 0, 7, 4, 0, 3, 4, 0, 3, 10, 0, 0, 10, 0}, {8},
       121 - 3 * 6},
  };
  for (const Case& k : cases) {
    Context c(24, 24);
    c.shade(255, 0, 0);
    int total = 0;
    for (int n : k.counts) total += n;
    if (k.counts.size() == 1) {
      ZBshape(c.ctx, kRed, total, k.pts.data(), kDrawNormal, nullptr, 0);
    } else {
      std::vector<char> codes;
      std::vector<float> pts;
      size_t at = 0;
      for (size_t l = 0; l < k.counts.size(); ++l) {
        if (l) {
          codes.push_back('d');
          pts.insert(pts.end(), {0, 0, 0});
        }
        for (int i = 0; i < k.counts[l]; ++i, at += 3) {
          codes.push_back('p');
          pts.insert(pts.end(), k.pts.begin() + long(at), k.pts.begin() + long(at) + 3);
        }
      }
      ZBcshape(c.ctx, kRed, int(codes.size()), pts.data(), codes.data(), kDrawNormal, nullptr, 0);
    }
    EXPECT_EQ(c.covered(kRed), k.pixels) << k.what;
  }
}

TEST(ZbDraw, FacetVertexLimitUnlessTextured) {
  std::vector<float> pts, nrm, u, v;
  for (int i = 0; i < 301; ++i) {
    const float a = 6.2831853f * float(i) / 301.0f;
    pts.insert(pts.end(), {16 + 12 * std::cos(a), 16 + 12 * std::sin(a), 0});
    nrm.insert(nrm.end(), {0, 0, -1});
    u.push_back(pts[3 * i] / 32);
    v.push_back(pts[3 * i + 1] / 32);
  }
  Context c(32, 32);
  c.shade(255, 0, 0);
  zbtest::messages();
  ZBfacet(c.ctx, kRed, 301, pts.data(), nrm.data(), nullptr, nullptr);
  EXPECT_EQ(zbtest::messages(), "ZBfacet: too many vertices (301)\n");
  EXPECT_EQ(c.covered(kRed), 0);
  TempFile file(ppm(1, 1, {0, 0, 255}));
  ZBpattern(c.ctx, file.path.c_str(), 0, 0, 0, 1, 1, 1.0f, 0, 0, 0);
  ASSERT_NE(c.ctx->pattern, nullptr);
  ZBfacet(c.ctx, kRed, 301, pts.data(), nrm.data(), u.data(), v.data());
  EXPECT_EQ(zbtest::messages(), "");
  EXPECT_GT(c.covered(0x0000FF), 400);
}

TEST(ZbDraw, PatternSelectionLimits) {
  Context c(8, 8);
  c.shade(255, 0, 0);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no such image", ""},
      {"wider than 65535", ppm(65536, 1, std::vector<uint8_t>(3 * 65536, 7))},
      {"over the memory budget", "P6\n20000 20000\n255\n"},
  };
  for (const Case& k : cases) {
    TempFile file(k.bytes);
    ZBpattern(c.ctx, k.bytes.empty() ? "/nonexistent/zb.ppm" : file.path.c_str(), 0, 0, 0, 1, 1, 1, 0,
              0, 0);
    EXPECT_EQ(c.ctx->pattern, nullptr) << k.what;
  }
}

TEST(ZbDraw, TransparentTexelsShowTheFaceBehind) {
  Context c(16, 16);
  c.shade(0, 0, 255);
  const float back[12] = {0, 0, 5, 15, 0, 5, 15, 15, 5, 0, 15, 5};
  ZBshape(c.ctx, 0, 4, back, kDrawNormal, nullptr, 1);
  ASSERT_EQ(c.covered(0x0000FF), 256);
  // The first pixel gives the transparent colour of the image: green at the top left.
  TempFile file(ppm(2, 2, {0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
  ZBpattern(c.ctx, file.path.c_str(), 0, 0, 0, 1, 1, 1.0f, 0, 1, 0);
  ASSERT_NE(c.ctx->pattern, nullptr);
  const float front[12] = {0, 0, 0, 15, 0, 0, 15, 15, 0, 0, 15, 0};
  const float plane[9] = {1.0f / 16, 0, 0, 0, 1.0f / 16, 0, 0, 0, 0};
  ZBshape(c.ctx, 0, 4, front, kDrawNormal, plane, 1);
  const int blue = c.covered(0x0000FF), red = c.covered(kRed);
  EXPECT_EQ(blue + red, 256);
  EXPECT_GT(blue, 40);
  EXPECT_LT(blue, 90);
}

TEST(ZbDraw, ComplexShapePatternCoordinatesComeFromItsPlane) {
  // A pattern of a blue and a green texel: the plane spreads both over the face; without a
  // plane every corner has the coordinates (0, 0), the blue texel.
  float pts[4][3] = {{0, 0, 0}, {15, 0, 0}, {15, 15, 0}, {0, 15, 0}};
  const float plane[9] = {1.0f / 16, 0, 0, 0, 1.0f / 16, 0, 0, 0, 0};
  TempFile file(ppm(2, 1, {0, 0, 255, 0, 255, 0}));
  struct Case {
    const float* plane;
    int blue;
  } cases[] = {{plane, 128}, {nullptr, 256}};
  for (const Case& k : cases) {
    Context c(16, 16);
    c.shade(255, 0, 0);
    ZBpattern(c.ctx, file.path.c_str(), 0, 0, 0, 1, 1, 1.0f, 0, 0, 0);
    ZBcshape(c.ctx, kRed, 4, &pts[0][0], "pppp", kDrawNormal, k.plane, 1);
    EXPECT_EQ(c.covered(0x0000FF), k.blue) << (k.plane ? "plane" : "no plane");
    EXPECT_EQ(c.covered(0x0000FF) + c.covered(0x00FF00), 256);
  }
}

TEST(ZbDraw, PendingButtonStopsTexturedStrips) {
  Context c(16, 16);
  c.shade(255, 0, 0);
  const float p[12] = {0, 0, 0, 15, 0, 0, 0, 15, 0, 15, 15, 0};
  const float n[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
  zbtest::display().events = 1u << 1;
  ZBstrip(c.ctx, kRed, 4, p, n, nullptr, nullptr);
  EXPECT_EQ(c.covered(kRed), 0);
  zbtest::display().events = 0;
  ZBstrip(c.ctx, kRed, 4, p, n, nullptr, nullptr);
  EXPECT_EQ(c.covered(kRed), 256);
}

}  // namespace
