// The drawing layer's OpenGL back end on a real window (Mesa's llvmpipe, headless): the
// probe, the colours a lit triangle reads back as, the back buffer reaching the window
// only at ZBfinish, a window whose format the back end cannot set, the depth mapping of parallel and perspective views, and a pattern
// stored as a power-of-two texture.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "forms/tests/layer_harness.h"
#include "platform/win/wgl.h"
#include "scout/zb/zb_int.h"

namespace {

using layertest::LayerTest;

constexpr int kGlDepth = 24;
constexpr int kGlSide = 64;
const float kGlIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class ZbOpenGl : public LayerTest {
 protected:
  static void SetUpTestSuite() { setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0); }
  // A shown window of side x side pixels with an OpenGL context in parallel projection
  // (one pixel a unit) covering it.
  static ZBcontext* gl_window(int* window) {
    *window = layertest::shown_window(50, 50, 50 + kGlSide - 1, 50 + kGlSide - 1);
    RGB_init(*window, kGlDepth);
    RGB_win_init(*window);
    ZBcontext* ctx = nullptr;
    ZBcreate(*window, ZB_OPENGL, kGlDepth, &ctx);
    if (ctx) ZBview(ctx, 1.0f, kGlIdentity, 0, 0, -100, 0, 1000, 0, 0, -1, kGlSide, kGlSide, 1);
    return ctx;
  }
  // A triangle covering the whole window in one lit colour (0..255 scale, maybe above).
  static void flat_triangle(ZBcontext* ctx, float r, float g, float b) {
    zb_vertex v[3] = {};
    const float corners[3][2] = {{-2, -2}, {3 * kGlSide, -2}, {-2, 3 * kGlSide}};
    for (int i = 0; i < 3; ++i) {
      v[i].sx = corners[i][0];
      v[i].sy = corners[i][1];
      v[i].sz = 500.0f;
      v[i].diffuse[0] = r;
      v[i].diffuse[1] = g;
      v[i].diffuse[2] = b;
    }
    zb_gl_triangle(ctx, &v[0], &v[1], &v[2]);
  }
  static uint32_t read_back(ZBcontext* ctx, int x, int y) {
    uint8_t r[kGlSide], g[kGlSide], b[kGlSide];
    ZBgetrow(ctx, 0, kGlSide - 1, y, r, g, b);
    return uint32_t(r[x]) << 16 | uint32_t(g[x]) << 8 | b[x];
  }
  static uint32_t on_screen(int window, int x, int y) {
    const POINT at = layertest::origin_of(window);
    return layertest::screen_pixel(layertest::screen_pixels(), at.x + x, at.y + y);
  }
};

// 255 x sqrt(c / 255), rounded.
int gl_encoded(double c) { return int(std::lround(255.0 * std::sqrt(c / 255.0))); }

TEST_F(ZbOpenGl, ALitTriangleReadsBackAsTheSquareRootOfItsColour) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        EXPECT_NE(zb_gl_probe(), 0);
        EXPECT_EQ(zb_gl_double_buffered(), 1);
        int w = 0;
        ZBcontext* ctx = gl_window(&w);
        ASSERT_NE(ctx, nullptr);
        ASSERT_NE(ctx->gl, nullptr);
        EXPECT_EQ(ZBtexture_objects(ctx), 1);
        const struct {
          float r, g, b;  // lit colour
          double er, eg, eb;  // the linear colour it stands for
        } cases[] = {
            {0, 0, 0, 0, 0, 0},
            {1, 64, 128, 1, 64, 128},
            {200, 255, 17, 200, 255, 17},
            // Above 255 the three are scaled down together.
            {510, 255, 0, 255, 127.5, 0},
        };
        for (const auto& c : cases) {
          SCOPED_TRACE(c.r);
          ZBenable(ctx);
          ZBbegin(ctx);
          flat_triangle(ctx, c.r, c.g, c.b);
          ZBflush(ctx);
          for (const int at : {0, kGlSide / 2, kGlSide - 1}) {
            const uint32_t p = read_back(ctx, at, at);
            EXPECT_NEAR(int(p >> 16), gl_encoded(c.er), 1);
            EXPECT_NEAR(int((p >> 8) & 255), gl_encoded(c.eg), 1);
            EXPECT_NEAR(int(p & 255), gl_encoded(c.eb), 1);
          }
          ZBdisable(ctx);
        }
        ZBdelete(ctx);
      },
      kGlDepth);
}

TEST_F(ZbOpenGl, TheBackBufferReachesTheWindowOnlyAtFinish) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        ASSERT_NE(zb_gl_probe(), 0);
        int w = 0;
        ZBcontext* ctx = gl_window(&w);
        ASSERT_TRUE(ctx && ctx->gl);
        // The front buffer first: a flush shows the frame.
        ZBenable(ctx);
        ZBbegin(ctx);
        flat_triangle(ctx, 0, 0, 255);
        ZBflush(ctx);
        EXPECT_EQ(on_screen(w, 10, 10) & 0xFFFFFF, 0x0000FFu);
        // The back buffer: nothing shows until ZBfinish swaps.
        zb_gl_draw_buffer(1);
        EXPECT_EQ(zb_gl_back_buffer(), 1);
        ZBbegin(ctx);
        flat_triangle(ctx, 255, 0, 0);
        ZBflush(ctx);
        EXPECT_EQ(on_screen(w, 10, 10) & 0xFFFFFF, 0x0000FFu);
        ZBfinish(ctx);
        EXPECT_EQ(on_screen(w, 10, 10) & 0xFFFFFF, 0xFF0000u);
        zb_gl_draw_buffer(0);
        EXPECT_EQ(zb_gl_back_buffer(), 0);
        ZBdelete(ctx);
      },
      kGlDepth);
}

TEST_F(ZbOpenGl, AWindowKeepingAnotherFormatGetsAContextThatDrawsNothing) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        const int w = layertest::shown_window(50, 50, 50 + kGlSide - 1, 50 + kGlSide - 1);
        RGB_init(w, kGlDepth);
        RGB_win_init(w);
        // The single-buffered format first: the double-buffered one the back end asks
        // for can no longer be set.
        ASSERT_TRUE(SetPixelFormat(Inq_win_dc(w), 2, nullptr));
        ZBcontext* ctx = nullptr;
        ZBcreate(w, ZB_OPENGL, kGlDepth, &ctx);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->gl, nullptr);
        ZBview(ctx, 1.0f, kGlIdentity, 0, 0, -100, 0, 1000, 0, 0, -1, kGlSide, kGlSide, 1);
        ZBenable(ctx);
        ZBbegin(ctx);
        const uint32_t before = on_screen(w, 10, 10);
        flat_triangle(ctx, 255, 255, 255);
        ZBfinish(ctx);
        EXPECT_EQ(on_screen(w, 10, 10), before);
        uint8_t r[kGlSide] = {7}, g[kGlSide] = {7}, b[kGlSide] = {7};
        ZBgetrow(ctx, 0, kGlSide - 1, 0, r, g, b);
        EXPECT_EQ(r[0], 7);
        ZBdelete(ctx);
      },
      kGlDepth);
}

TEST_F(ZbOpenGl, DepthValuesMapIntoTheDepthRange) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        int w = 0;
        ZBcontext* ctx = gl_window(&w);
        ASSERT_TRUE(ctx && ctx->gl);
        const zb_gl_state* s = static_cast<const zb_gl_state*>(ctx->gl);
        EXPECT_FLOAT_EQ(s->x_scale, 2.0f / kGlSide);
        EXPECT_FLOAT_EQ(s->y_scale, -2.0f / kGlSide);
        EXPECT_FLOAT_EQ(s->x_offset, -1.0f);
        EXPECT_FLOAT_EQ(s->y_offset, 1.0f);
        const float far = 1000.0f;
        const struct {
          const char* name;
          float par_scale, hither;
          float near_depth, far_depth;  // depth values at the near and far distances
          float near_z, far_z;          // where they land
        } cases[] = {
            // Parallel at 4 pixels a unit: (far - z) x 4 from the eye (z = 0) to far.
            {"parallel", 4.0f, 0.0f, far * 4.0f, 0.0f, -1.0f, 0.0f},
            {"perspective, hither 2", 0.0f, 2.0f, 1.0f / 2.0f, 1.0f / far, 0.0f, 1.0f},
            // Without hither the near distance is far / 4096.
            {"perspective, no hither", 0.0f, 0.0f, 4096.0f / far, 1.0f / far, 0.0f, 1.0f},
        };
        for (const auto& c : cases) {
          SCOPED_TRACE(c.name);
          ZBview(ctx, c.par_scale, kGlIdentity, 0, 0, 0, c.hither, far, 32, 32, -100, kGlSide, kGlSide,
                 1);
          EXPECT_NEAR(c.near_depth * s->z_scale + s->z_offset, c.near_z, 1e-4);
          EXPECT_NEAR(c.far_depth * s->z_scale + s->z_offset, c.far_z, 1e-4);
        }
        ZBdelete(ctx);
      },
      kGlDepth);
}

TEST_F(ZbOpenGl, APatternBecomesAPowerOfTwoTextureInEveryRenderingContext) {
  // A 100 x 60 image of one colour, as a PPM file.
  char name[] = "/tmp/zb_gl_pattern_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::string bytes = "P6\n100 60\n255\n";
  for (int i = 0; i < 100 * 60; ++i) bytes += std::string{char(200), char(100), char(0)};
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        int w = 0;
        ZBcontext* ctx = gl_window(&w);
        ASSERT_TRUE(ctx && ctx->gl);
        ZBenable(ctx);
        ZBbegin(ctx);
        ZBcolor(ctx, 0x000040);
        const struct {
          float weight;
          int transparent;
          uint8_t texel[4];  // floor(sqrt((1 - w) x 255 x k + w x 255 x c)), alpha
        } cases[] = {
            {1.0f, 0, {225, 159, 0, 255}},
            {0.5f, 0, {159, 112, 90, 255}},
            // The transparent colour is the first pixel's, here every pixel's.
            {1.0f, 1, {225, 159, 0, 0}},
        };
        const ZBpattern_record* first = nullptr;
        for (const auto& c : cases) {
          SCOPED_TRACE(c.weight);
          SCOPED_TRACE(c.transparent);
          ZBpattern(ctx, name, 0, 0, 0, 1, 1, c.weight, 0, c.transparent, 0);
          ASSERT_NE(ctx->pattern, nullptr);
          if (!first) first = ctx->pattern;
          const ZBpattern_record* P = ctx->pattern;
          EXPECT_EQ(P->width, 128);
          EXPECT_EQ(P->height, 64);
          EXPECT_TRUE(P->flags & ZB_PAT_OPENGL);
          EXPECT_NE(P->texture_name, 0u);
          ASSERT_NE(P->pixels, nullptr);
          for (const size_t at : {size_t(0), size_t(128 * 64 - 1)})
            for (int i = 0; i < 4; ++i) EXPECT_EQ(P->pixels[4 * at + i], c.texel[i]) << at << i;
        }
        // Every enable makes a new rendering context, with no texture objects: the pattern
        // is uploaded again there and textures the faces.
        ZBdisable(ctx);
        ZBenable(ctx);
        ZBbegin(ctx);
        ZBcolor(ctx, 0x000040);  // the colour the pattern's record was made with
        ZBpattern(ctx, name, 0, 0, 0, 1, 1, 1.0f, 0, 0, 0);
        ASSERT_NE(ctx->pattern, nullptr);
        EXPECT_EQ(ctx->pattern, first);  // the record uploaded before, not a new one
        zb_vertex v[3] = {};
        const float corners[3][2] = {{-2, -2}, {3 * kGlSide, -2}, {-2, 3 * kGlSide}};
        for (int i = 0; i < 3; ++i) {
          v[i].sx = corners[i][0];
          v[i].sy = corners[i][1];
          v[i].sz = 500.0f;
          v[i].u = corners[i][0];
          v[i].v = corners[i][1];
          for (float& d : v[i].diffuse) d = 255.0f;
        }
        zb_gl_triangle_uv(ctx, &v[0], &v[1], &v[2]);
        ZBflush(ctx);
        const uint32_t p = read_back(ctx, kGlSide / 2, kGlSide / 2);
        EXPECT_NEAR(int(p >> 16), 225, 1);
        EXPECT_NEAR(int((p >> 8) & 255), 159, 1);
        EXPECT_NEAR(int(p & 255), 0, 1);
        ZBdelete(ctx);
      },
      kGlDepth);
  unlink(name);
}

}  // namespace
