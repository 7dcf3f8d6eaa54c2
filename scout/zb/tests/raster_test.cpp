// The triangle pipeline and its scan converters: the pixel rule on edges, degenerate
// triangles, colour clamping, clipping, subdivision limits, zero normals, pattern wraps,
// the transparency layers, and the vertex lighting's levels, spots and fog.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scout/zb/tests/zb_test_support.h"

using zbtest::Context;

namespace {

constexpr float kRasterNormal[3] = {0, 0, -1};

void triangle(Context& c, float x0, float y0, float x1, float y1, float x2, float y2, float z = 0) {
  const float p[9] = {x0, y0, z, x1, y1, z, x2, y2, z};
  zb_strip(c.ctx, 3, p, kRasterNormal);
}

TEST(ZbRaster, PixelRuleAndDegenerateTriangles) {
  struct Case {
    const char* what;
    float p[6];
    int pixels;
  } cases[] = {
      // Integer corners: every pixel inside or on the border, 1 + 2 + ... + 5.
      {"right triangle", {0, 0, 4, 0, 0, 4}, 15},
      {"corners on one line", {0, 0, 2, 2, 4, 4}, 0},
      {"corners on one row", {0, 3, 9, 3, 4, 3}, 0},
      {"narrower than a pixel between columns", {2.2f, 0, 2.8f, 0, 2.5f, 5}, 0},
      {"off the image", {-9, -9, -5, -9, -9, -5}, 0},
  };
  for (const Case& k : cases) {
    Context c(16, 16);
    c.shade(255, 0, 0);
    triangle(c, k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5]);
    EXPECT_EQ(c.covered(0xFF0000), k.pixels) << k.what;
  }
}

TEST(ZbRaster, SharedEdgeBelongsToTheFirstFaceDrawn) {
  Context c(16, 16);
  c.shade(255, 0, 0);
  triangle(c, 0, 0, 8, 0, 0, 8);
  ZBproperties(c.ctx, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 1);
  triangle(c, 8, 0, 8, 8, 0, 8);
  // The diagonal x + y = 8 (9 pixels) stays red; the blue face has the rest of its pixels.
  EXPECT_EQ(c.covered(0xFF0000), 45);
  EXPECT_EQ(c.covered(0x0000FF), 81 - 45);
  EXPECT_EQ(c.pixel(4, 4), 0xFF0000u);
}

TEST(ZbRaster, LitColourIsScaledByItsLargestChannel) {
  Context c(8, 8);
  c.shade(0, 0, 0);
  zb_vertex v[3] = {};
  const float xy[3][2] = {{0, 0}, {6, 0}, {0, 6}};
  for (int i = 0; i < 3; ++i) {
    v[i].sx = xy[i][0];
    v[i].sy = xy[i][1];
    v[i].sz = 1.0f;
    v[i].diffuse[0] = 510;
    v[i].diffuse[1] = 255;
  }
  zb_span_smooth(c.ctx, &v[0], &v[1], &v[2]);
  EXPECT_EQ(c.pixel(1, 1), 0xFF7F00u);
}

TEST(ZbRaster, ClipPlanes) {
  struct Case {
    const char* what;
    float plane_x;  // keeps x >= plane_x
    int pixels;
  } cases[] = {
      {"all corners outside", 9.0f, 0},
      {"corners on the plane count as inside", 0.0f, 45},
      {"cut in half", 4.0f, 15},
  };
  for (const Case& k : cases) {
    Context c(16, 16);
    const float point[1][3] = {{k.plane_x, 0, 0}}, normal[1][3] = {{1, 0, 0}};
    ZBclip(c.ctx, 1, point, normal);
    c.shade(255, 0, 0);
    triangle(c, 0, 0, 8, 0, 0, 8);
    EXPECT_EQ(c.covered(0xFF0000), k.pixels) << k.what;
  }
}

// A point light over the middle of the edge from (0, 0) to (len, 0): the midpoint is lit
// far more brightly than the ends, so a split shows at that edge's middle pixel.
float lit_edge_middle(int len) {
  Context c(80, 80);
  PWRF_LIGHT light{};
  light.location[0] = len / 2.0f;
  light.location[1] = 0.0f;
  light.location[2] = -2.0f;
  light.radius = 2.0f;
  light.red = light.green = light.blue = 1.0f;
  light.levels_lo = light.levels_hi = ~0u;
  light.type_flags = PWRF_LT_POINT | PWRF_LT_R2;
  ZBenable(c.ctx);
  ZBlighting(c.ctx, 0.0f, 1.0f, &light);
  ZBproperties(c.ctx, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1);
  const float p[9] = {0, 0, 0, float(len), 0, 0, len / 2.0f, 4, 0};
  zb_strip(c.ctx, 3, p, kRasterNormal);
  return float(c.pixel(len / 2, 0) >> 16);
}

TEST(ZbRaster, EdgesLongerThan32PixelsAreSplit) {
  // Unsplit, the middle shows the average of the dim ends; split, the bright midpoint.
  EXPECT_LT(lit_edge_middle(32), 40.0f);
  EXPECT_GT(lit_edge_middle(33), 200.0f);
}

TEST(ZbRaster, ZeroNormalGivesNoNaN) {
  Context c(16, 16);
  PWRF_LIGHT light{};
  light.direction[2] = 1.0f;
  light.red = light.green = light.blue = 1.0f;
  light.levels_lo = light.levels_hi = ~0u;
  light.type_flags = PWRF_LT_VECTOR;
  ZBenable(c.ctx);
  ZBlighting(c.ctx, 1.0f, 1.0f, &light);
  ZBproperties(c.ctx, 200, 100, 50, 0, 0, 0, 0, 0, 0, 255, 255, 0, 51, 1);
  const float p[9] = {0, 0, 0, 8, 0, 0, 0, 8, 0}, n[9] = {};
  zb_strip_normals(c.ctx, 3, p, n);
  // Only the ambient part: 0.2 x the colour.
  EXPECT_EQ(c.pixel(1, 1), uint32_t(40 << 16 | 20 << 8 | 10));
}

TEST(ZbRaster, PatternWraps) {
  struct Case {
    float texels;
    int opaque, layer;
  } cases[] = {{-0.5f, 0, 0}, {-1.5f, 7, 6}, {0.5f, 0, 0}, {8.5f, 0, 0}, {-9.5f, 7, 6}};
  for (const Case& k : cases) {
    EXPECT_EQ(zb_wrap_opaque(k.texels / 8 - std::trunc(k.texels / 8), 8), k.opaque) << k.texels;
    EXPECT_EQ(zb_wrap_layer(k.texels, 8), k.layer) << k.texels;
  }
  // Rounding cannot reach past the last column.
  EXPECT_EQ(zb_wrap_opaque(0.99999994f, 65535), 65534);
}

TEST(ZbRaster, TransparentLayers) {
  Context c(16, 16);
  c.shade(0, 0, 200);
  triangle(c, 0, 0, 12, 0, 0, 12);
  // Transparent faces draw nothing until the layer passes begin.
  ZBproperties(c.ctx, 255, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 1);
  triangle(c, 0, 0, 12, 0, 0, 12);
  EXPECT_EQ(c.pixel(2, 2), 200u);
  ZBznxtcreate(c.ctx);
  c.ctx->layer_pending = 0;
  // Coincident with the opaque face: blended, filtered by its own colour (blue passes none).
  triangle(c, 0, 0, 12, 0, 0, 12);
  EXPECT_EQ(c.pixel(2, 2), 0xFF0000u);
  EXPECT_EQ(c.ctx->layer_pending, 0);
  // Behind it: never seen. In front: waits for the next layer.
  triangle(c, 0, 0, 12, 0, 0, 12, 5.0f);
  EXPECT_EQ(c.ctx->layer_pending, 0);
  triangle(c, 0, 0, 12, 0, 0, 12, -5.0f);
  EXPECT_EQ(c.ctx->layer_pending, 1);
  EXPECT_EQ(c.ctx->znext[2 * 16 + 2], 905.0f);
  EXPECT_EQ(c.pixel(2, 2), 0xFF0000u);
}

struct LitVertex {
  Context c{8, 8};
  zb_vertex v{};
  explicit LitVertex(PWRF_LIGHT* lights, int level = 1) {
    ZBenable(c.ctx);
    ZBlighting(c.ctx, 0.0f, 1.0f, lights);
    ZBproperties(c.ctx, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, level);
    v.normal[2] = -1.0f;
  }
  float light() {
    zb_split split = {ZB_SPLIT_LIMIT, 0, 0};
    zb_project(c.ctx, v.pos, &v);
    zb_light_vertex(c.ctx, &v, &split);
    return v.diffuse[0];
  }
};

TEST(ZbLight, LevelsFollowTheLightRecord) {
  PWRF_LIGHT light{};
  light.direction[2] = 1.0f;
  light.red = light.green = light.blue = 1.0f;
  light.type_flags = PWRF_LT_VECTOR;
  struct Case {
    uint32_t lo, hi;
    int level;
    bool lit;
  } cases[] = {
      {1u << 0, 0, 1, true},    // level 1 at bit 0
      {1u << 0, 0, 0, false},
      {0, 1u << 31, 0, true},   // level 0 at bit 63
      {0, 1u << 30, 63, true},  // level 63 at bit 62
      {1u << 1, 0, 1, false},
  };
  for (const Case& k : cases) {
    light.levels_lo = k.lo;
    light.levels_hi = k.hi;
    LitVertex lv(&light, k.level);
    EXPECT_EQ(lv.light() > 0.0f, k.lit) << k.level;
  }
}

TEST(ZbLight, SpotEdgeAndGlow) {
  PWRF_LIGHT spot{};
  spot.location[2] = -10.0f;
  spot.red = spot.green = spot.blue = 1.0f;
  spot.levels_lo = spot.levels_hi = ~0u;
  spot.type_flags = PWRF_LT_CELL_SPOT;
  spot.cone_angle = 2.0f * std::acos(10.0f / std::sqrt(109.0f));  // edge through (3, 0, 0)
  spot.delta_angle = 0.1f;
  spot.direction[2] = 1.0f;
  {
    LitVertex lv(&spot);
    lv.v.pos[0] = 2.9f;
    EXPECT_GT(lv.light(), 0.0f);
    lv.v.pos[0] = 3.2f;
    EXPECT_EQ(lv.light(), 0.0f);
  }
  PWRF_LIGHT glow{};
  glow.radius = 5.0f;
  glow.red = 0.5f;
  glow.type_flags = PWRF_LT_POINT | PWRF_LT_LUMINAIRE;
  LitVertex lv(&glow);  // no level at all, facing away: the glow still lights it
  lv.v.pos[2] = -1.0f;
  lv.v.normal[2] = 1.0f;
  EXPECT_FLOAT_EQ(lv.light(), 127.5f);
}

TEST(ZbLight, FogAtItsDistanceGivesTheFogColour) {
  LitVertex lv(nullptr);
  lv.c.ctx->ambient_term = 1.0f;
  ZBfog(lv.c.ctx, 50.0f, 10, 20, 30);
  lv.v.pos[2] = -50.0f;  // 50 in front of the eye
  lv.light();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lv.v.diffuse[i], 0.0f);
  EXPECT_EQ(lv.v.specular[0], 10.0f);
  EXPECT_EQ(lv.v.specular[2], 30.0f);
}

}  // namespace
