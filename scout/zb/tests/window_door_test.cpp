// The drawing layer's window door on the real window layer and colour-table library: a
// flushed software image reaches the window's pixels, and an edge context reads them back.

#include <cmath>
#include <cstdint>

#include "forms/rgb.h"
#include "forms/tests/layer_harness.h"
#include "scout/zb/zb.h"

struct PWRF_FILE;
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

using layertest::LayerTest;

constexpr int kDepth = 24;
constexpr int kWidth = 40, kHeight = 30;
constexpr uint32_t kFill = 0x336699;
constexpr double kGamma = 2.05;  // the colour-table library's default

// A component as the 24-bit mode shows it: through the gamma table.
uint32_t shown(uint32_t v) { return uint32_t(std::pow(v / 255.0, 1 / kGamma) * 255 + 0.5); }
uint32_t shown_rgb(uint32_t rgb) {
  return shown(rgb >> 16) << 16 | shown((rgb >> 8) & 255) << 8 | shown(rgb & 255);
}

class ZbWindowDoor : public LayerTest {};

TEST_F(ZbWindowDoor, FlushDrawsTheImageAndAnEdgeContextReadsItBack) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        const int w = layertest::shown_window(100, 100, 100 + kWidth, 100 + kHeight);
        ASSERT_EQ(RGB_init(w, kDepth), kDepth);
        RGB_win_init(w);
        ZBcontext* ctx = nullptr;
        ZBcreate(w, ZB_SOFTWARE, kDepth, &ctx);
        ASSERT_NE(ctx, nullptr);
        const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        ZBview(ctx, 1.0f, rot, 0, 0, -100, 0, 1000, 0, 0, -1, kWidth, kHeight, 1);
        ZBenable(ctx);
        ZBgrab(ctx, nullptr, kFill);
        // Mark a 10 x 1 strip changed: a rectangle one pixel high reaches the window too.
        ctx->dirty_x0 = 5;
        ctx->dirty_y0 = 7;
        ctx->dirty_x1 = 14;
        ctx->dirty_y1 = 7;
        ZBflush(ctx);
        Flush_draw(w);
        const POINT at = layertest::origin_of(w);
        const std::vector<uint32_t> screen = layertest::screen_pixels();
        const uint32_t colour = shown_rgb(kFill);
        EXPECT_EQ(layertest::screen_pixel(screen, at.x + 5, at.y + 7), colour);
        EXPECT_EQ(layertest::screen_pixel(screen, at.x + 14, at.y + 7), colour);
        EXPECT_NE(layertest::screen_pixel(screen, at.x + 15, at.y + 7), colour);
        EXPECT_NE(layertest::screen_pixel(screen, at.x + 5, at.y + 8), colour);

        ZBcontext* edge = nullptr;
        ZBcreate(w, ZB_EDGE, kDepth, &edge);
        ASSERT_NE(edge, nullptr);
        ZBview(edge, 1.0f, rot, 0, 0, -100, 0, 1000, 0, 0, -1, kWidth, kHeight, 1);
        uint8_t r[kWidth] = {}, g[kWidth] = {}, b[kWidth] = {};
        ZBgetrow(edge, 0, kWidth - 1, 7, r, g, b);
        EXPECT_EQ(uint32_t(r[9]) << 16 | uint32_t(g[9]) << 8 | b[9], colour);
        EXPECT_NE(uint32_t(r[20]) << 16 | uint32_t(g[20]) << 8 | b[20], colour);
        ZBdelete(edge);
        ZBdelete(ctx);
      },
      kDepth);
}

}  // namespace
