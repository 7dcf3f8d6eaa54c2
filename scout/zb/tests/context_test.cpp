// The drawing context's interface: clip plane count, material finish, unknown back ends,
// the changed rectangle reaching the window, read-back clamps, refresh after a resize,
// the transparency buffers and arc segment counts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scout/zb/tests/zb_test_support.h"

using zbtest::Context;

namespace {

TEST(ZbContext, ClipKeepsAtMostSixPlanes) {
  Context c(8, 8);
  float p[9][3] = {}, n[9][3] = {};
  // Each normal's z is its index plus one, so a 6 in slot 5 shows that the first six planes are
  // kept in order; keeping the last six would put 9 there.
  for (int i = 0; i < 9; ++i) n[i][2] = float(i + 1);
  ZBclip(c.ctx, 9, p, n);
  EXPECT_EQ(c.ctx->clip_count, 6);
  EXPECT_EQ(c.ctx->clip_normal[5][2], 6.0f);
}

TEST(ZbContext, FinishBecomesExponent) {
  Context c(8, 8);
  // Each pair is the finish passed in and the exponent expected. They fit a whole division by 16
  // with a floor of 1: 33 gives 2, 255 gives 15, and 0 is raised to 1.
  const int cases[][2] = {{0, 1}, {16, 1}, {255, 15}, {33, 2}};
  for (const auto& k : cases) {
    ZBproperties(c.ctx, 1, 2, 3, 0, 0, 0, 0, 0, k[0], 0, 0, 0, 0, 0);
    EXPECT_EQ(c.ctx->finish, k[1]) << k[0];
  }
  EXPECT_EQ(c.ctx->colour, 0x010203);
}

TEST(ZbContext, OperationsWithoutBranchSayUnknownZbtype) {
  // Reading the messages also empties them, so this call drops whatever an earlier test left
  // behind.
  zbtest::messages();
  Context edge(8, 8, ZB_EDGE);
  EXPECT_EQ(zbtest::messages(), "ZBview: unknown zbtype 1\n");
  // ZB_EDGE accepts a reset silently, while ZB_GPIPE reports it below.
  ZBreset(edge.ctx);
  EXPECT_EQ(zbtest::messages(), "");
  ZBdisable(edge.ctx);
  EXPECT_EQ(zbtest::messages(), "ZBdisable: unknown zbtype 1\n");
  Context gpipe(8, 8, ZB_GPIPE);
  EXPECT_EQ(zbtest::messages(), "ZBview: unknown zbtype 0\n");
  ZBreset(gpipe.ctx);
  ZBgrab(gpipe.ctx, nullptr, 0);
  EXPECT_EQ(zbtest::messages(), "ZBreset: unknown zbtype 0\nZBgrab: unknown zbtype 0\n");
}

TEST(ZbContext, FlushSendsEveryChangedRectangleThatIsNotEmpty) {
  Context c(64, 48);
  c.shade(255, 0, 0);
  struct Case {
    int x0, y0, x1, y1;
    // Both corners are inclusive: 3,3,3,3 is one pixel and equal x values are one column. Only a
    // start beyond the end, as in the last case, is empty.
    bool drawn;
  } cases[] = {{5, 5, 5, 9, true}, {5, 5, 9, 5, true}, {3, 3, 3, 3, true}, {64, 48, 0, 0, false}};
  for (const Case& k : cases) {
    zbtest::display().blocks.clear();
    c.ctx->dirty_x0 = int16_t(k.x0);
    c.ctx->dirty_y0 = int16_t(k.y0);
    c.ctx->dirty_x1 = int16_t(k.x1);
    c.ctx->dirty_y1 = int16_t(k.y1);
    ZBflush(c.ctx);
    ASSERT_EQ(zbtest::display().blocks.size(), k.drawn ? 1u : 0u) << k.x0 << "," << k.y0;
    if (k.drawn) {
      const zbtest::Block& b = zbtest::display().blocks[0];
      EXPECT_EQ(b.x1, k.x0);
      EXPECT_EQ(b.x2, k.x1);
      EXPECT_EQ(b.y1, k.y0);
      EXPECT_EQ(b.y2, k.y1);
    }
    // A flush leaves the start at the image's width and height, past any pixel, so the rectangle
    // is empty until something is drawn.
    EXPECT_EQ(c.ctx->dirty_x0, 64);
    EXPECT_EQ(c.ctx->dirty_y0, 48);
  }
}

TEST(ZbContext, RowsAreClampedToTheImage) {
  Context c(16, 4);
  c.shade(0, 0, 0);
  ZBgrab(c.ctx, nullptr, 0x102030);
  uint8_t r[32], g[32], b[32];
  memset(r, 0xEE, sizeof r);
  // The last column lies before the first, so nothing may be written and the 0xEE filler survives.
  ZBgetrow(c.ctx, 6, 5, 0, r, g, b);
  EXPECT_EQ(r[0], 0xEE);
  // Columns 10 to 40 are cut to 10 to 15. Output starts at index 0, so six values land in r[0] to
  // r[5] and r[6] keeps its filler.
  ZBgetrow(c.ctx, 10, 40, 2, r, g, b);
  EXPECT_EQ(r[5], 0x10);  // columns 10 .. 15
  EXPECT_EQ(r[6], 0xEE);
  const uint8_t ones[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Row 9 is clamped to the last row, 3, and the columns to 12 to 15; column 11 must keep the
  // grabbed colour.
  ZBputrow(c.ctx, 12, 99, 9, ones, ones, ones);
  EXPECT_EQ(c.pixel(15, 3), 0x010101u);
  EXPECT_EQ(c.pixel(11, 3), 0x102030u);
}

TEST(ZbContext, RefreshOnlyForTheSameSize) {
  Context c(16, 8);
  c.shade(0, 0, 0);
  ZBgrab(c.ctx, nullptr, 0x0000FF);
  // Drops blocks sent so far, so that those counted below come from ZBrefresh alone.
  zbtest::display().blocks.clear();
  EXPECT_EQ(ZBrefresh(c.ctx, 17, 8), 0);
  EXPECT_TRUE(zbtest::display().blocks.empty());
  EXPECT_EQ(c.pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(ZBrefresh(c.ctx, 16, 8), 1);
  ASSERT_EQ(zbtest::display().blocks.size(), 1u);
  EXPECT_EQ(zbtest::display().blocks[0].x2, 15);
}

TEST(ZbContext, SecondDepthBufferStartsFarAndSwaps) {
  Context c(4, 4);
  c.shade(0, 0, 0);
  ZBznxtcreate(c.ctx);
  ASSERT_NE(c.ctx->znext, nullptr);
  uint32_t bits;
  // Copying the bytes compares the exact bit pattern without reading a float through an integer
  // pointer.
  memcpy(&bits, &c.ctx->znext[0], 4);
  EXPECT_EQ(bits, 0x58635FA9u);
  // This mark must turn up in zbuf after the swap, while znext is back at the far marker.
  c.ctx->znext[3] = 7.0f;
  ZBznxtswap(c.ctx);
  EXPECT_EQ(c.ctx->zbuf[3], 7.0f);
  EXPECT_EQ(c.ctx->znext[3], ZB_FAR_MARKER);
  // A new size gives both buffers the new size.
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ZBview(c.ctx, 1, rot, 0, 0, -100, 0, 1000, 0, 0, -1, 40, 30, 1);
  ZBenable(c.ctx);
  ZBznxtcreate(c.ctx);
  // Index 1199 is the last of 40 x 30; a buffer still at 4 x 4 holds 16 values, and this write
  // would run past its end.
  c.ctx->znext[40 * 30 - 1] = 1.0f;
  EXPECT_EQ(c.ctx->buf_width, 40);
}

TEST(ZbContext, NewSizeTakesEffectAtEnable) {
  Context c(8, 8);
  c.shade(255, 0, 0);
  ZBznxtcreate(c.ctx);
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ZBview(c.ctx, 1, rot, 0, 0, -100, 0, 1000, 0, 0, -1, 64, 64, 1);
  // The buffers still have the old size: nothing is drawn into them, nothing read past them.
  const float p[9] = {0, 0, 0, 60, 0, 0, 0, 60, 0}, n[3] = {0, 0, -1};
  zb_strip(c.ctx, 3, p, n);
  ZBgrab(c.ctx, nullptr, 0xFFFFFF);
  ZBznxtswap(c.ctx);
  int w = -1, h = -1;
  // The pointers start unset, so ZBgetimage has to store null itself when the sizes disagree.
  uint8_t *r, *g, *b, *block;
  ZBgetimage(c.ctx, &w, &h, &r, &g, &b, &block);
  EXPECT_EQ(r, nullptr);
  c.shade(255, 0, 0);
  zb_strip(c.ctx, 3, p, n);
  // Column 59 exists only in the 64-pixel image, so the same triangle now reaches the new buffers.
  EXPECT_EQ(c.pixel(59, 0), 0xFF0000u);
}

TEST(ZbContext, ArcSegments) {
  Context c(64, 64);
  struct Case {
    float radius, sweep;
    int segments;
  } cases[] = {
      {0.1f, 6.2831853f, 4},    // under half a pixel across: a segment per quarter turn
      {0.1f, 1.0f, 1},
      {1e6f, 6.2831853f, 100},  // never more than 100
      {10.0f, 6.2831853f, 10},  // within half a pixel: ceil(2 pi / (2 acos(1 - 0.05)))
  };
  // The second radius and the sweep are passed negated: their signs must not change the count.
  for (const Case& k : cases)
    EXPECT_EQ(ZBarcsegments(c.ctx, 0, 0, 0, k.radius, -k.radius, -k.sweep), k.segments) << k.radius;
  // A zero par_scale selects perspective; with the eye at z = -100, the centre at z = -200 is
  // behind it and gets the maximum count.
  c.ctx->par_scale = 0.0f;
  c.ctx->focal = -100.0f;
  EXPECT_EQ(ZBarcsegments(c.ctx, 0, 0, -200, 1, 1, 1), 100);  // behind the eye
}

}  // namespace
