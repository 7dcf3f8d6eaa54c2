// The shape tools' pixel work against the documented values: thick lines, transparent
// fills, the filled block's rows, one-band windows, the tint blend and the hue
// replacement.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "retoucher/hue.h"
#include "retoucher/painting.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapes.h"

namespace {

struct Planes {
  int64_t w, h;
  std::vector<uint8_t> p[3];
  Planes(int64_t width, int64_t height, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) : w(width), h(height) {
    p[0].assign(size_t(w * h), r), p[1].assign(size_t(w * h), g), p[2].assign(size_t(w * h), b);
  }
  uint8_t* const* ptrs() {
    ptr[0] = p[0].data(), ptr[1] = p[1].data(), ptr[2] = p[2].data();
    return ptr;
  }
  int at(int c, int64_t x, int64_t y) const { return p[c][size_t(y * w + x)]; }
  uint8_t* ptr[3] = {};
};

TEST(GraphicsLine, WeightDrawsParallelPasses) {
  reset_retoucher();
  struct Case {
    int weight;
    int x0, y0, x1, y1;
    int rows_set;  // rows (or columns for a steep line) of the column x = 50 that are set
  } cases[] = {{0, 10, 50, 90, 50, 1}, {64, 10, 70, 90, 70, 65}, {3, 10, 40, 90, 40, 4}};
  for (const Case& c : cases) {
    Planes pl(100, 140);
    LineRecord l;
    l.red = 200, l.green = 100, l.blue = 50;
    l.x0 = c.x0, l.y0 = c.y0, l.x1 = c.x1, l.y1 = c.y1;
    l.width = pl.w, l.height = pl.h;
    for (int i = 0; i < 3; ++i) l.planes[i] = pl.ptrs()[i];
    graphics_draw_line(l, c.weight);
    int set = 0, first = -1;
    for (int y = 0; y < pl.h; ++y)
      if (pl.at(0, 50, y) == 200) {
        ++set;
        if (first < 0) first = y;
      }
    EXPECT_EQ(set, c.rows_set) << c.weight;
    EXPECT_EQ(first, c.y0 - c.weight / 2) << c.weight;
    EXPECT_EQ(pl.at(1, 50, c.y0), 100);
    EXPECT_EQ(pl.at(2, 50, c.y0), 50);
  }
  // The redraw of weight 64 grows by 32 up and left and 33 down and right.
  int32_t box[4] = {10, 20, 30, 40};
  widen_redraw_box(box, 64);
  EXPECT_EQ(box[0], -22);
  EXPECT_EQ(box[1], -12);
  EXPECT_EQ(box[2], 63);
  EXPECT_EQ(box[3], 73);
  // A steep line shifts its passes in x; ends outside on one side draw nothing.
  Planes pl(20, 20);
  LineRecord l;
  l.red = 9, l.x0 = 10, l.y0 = 2, l.x1 = 11, l.y1 = 17, l.width = 20, l.height = 20;
  for (int i = 0; i < 3; ++i) l.planes[i] = pl.ptrs()[i];
  graphics_draw_line(l, 2);
  EXPECT_EQ(pl.at(0, 9, 2) + pl.at(0, 10, 2) + pl.at(0, 11, 2), 27);
  l.x0 = 20, l.x1 = 25;
  Planes before = pl;
  graphics_draw_line(l, 2);
  EXPECT_EQ(pl.p[0], before.p[0]);
}

TEST(GraphicsShape, FilledBlockTransparencyAndOneBand) {
  reset_retoucher();
  ShapeTools& s = shape_tools();
  s.graphics.colour = 0xC8643C;  // 200, 100, 60
  s.graphics.filled = true;
  set_graphics_transparency(0.99);
  EXPECT_DOUBLE_EQ(s.graphics.transparency, 0.99);
  // A block whose corners truncate to rows 5 and 10 (columns 3 to 12).
  shape_add_polygon({{3.2f, 5.5f}, {12.7f, 5.5f}, {12.7f, 10.4f}, {3.2f, 10.4f}, {3.2f, 5.5f}});
  Planes pl(24, 16, 100, 100, 100);
  const int32_t box[4] = {3, 5, 12, 10};
  ASSERT_TRUE(graphics_draw_shape(SHAPE_BLOCK, pl.ptrs(), pl.w, pl.h, 4, box));
  // Inside: trunc(old x 0.99) + trunc(c x 0.01); the outline (never transparent) on row 10.
  const int inside_r = int(std::trunc(100 * 0.99)) + int(std::trunc(200 * (1 - 0.99)));
  const int inside_b = int(std::trunc(100 * 0.99)) + int(std::trunc(60 * (1 - 0.99)));
  EXPECT_EQ(pl.at(0, 7, 7), inside_r);
  EXPECT_EQ(pl.at(2, 7, 7), inside_b);
  EXPECT_EQ(pl.at(0, 7, 9), inside_r);
  EXPECT_EQ(pl.at(0, 7, 10), 200);  // outline
  EXPECT_EQ(pl.at(0, 7, 5), 200);   // outline over the fill
  EXPECT_EQ(pl.at(0, 7, 11), 100);
  EXPECT_EQ(pl.at(0, 13, 7), 100);
  // Transparency 0 replaces the pixels by the colour; a one-band window takes red only.
  set_graphics_transparency(-1);
  EXPECT_DOUBLE_EQ(s.graphics.transparency, 0);
  std::vector<uint8_t> grey(24 * 16, 100);
  uint8_t* one[3] = {grey.data(), grey.data(), grey.data()};
  ASSERT_TRUE(graphics_draw_shape(SHAPE_BLOCK, one, 24, 16, 4, box));
  EXPECT_EQ(grey[7 * 24 + 7], 200);
  EXPECT_EQ(grey[10 * 24 + 7], 200);
  // A filled line string is never filled.
  Planes line(24, 16, 100, 100, 100);
  ASSERT_TRUE(graphics_draw_shape(SHAPE_LINE_STRING, line.ptrs(), 24, 16, 4, box));
  EXPECT_EQ(line.at(0, 7, 7), 100);
  shape_free();
}

TEST(Tint, MaskedBlend) {
  struct Case {
    double amount;
    uint32_t colour;
    int r, g, b;
  } cases[] = {{0.5, 0xFF0000, 177, 50, 50}, {0.0, 0xFF0000, 100, 100, 100}, {1.0, 0x20A0FF, 0x20, 0xA0, 0xFF}};
  for (const Case& c : cases) {
    Planes pl(16, 4, 100, 100, 100);
    std::vector<uint8_t> mask(2 * 4, 0);
    mask[1 * 2 + 0] = 0x10;  // pixel (4, 1)
    BlendRecord b;
    b.x0 = 3, b.y0 = 0, b.x1 = 15, b.y1 = 3;
    b.mask = mask.data(), b.mask_row = 2, b.row_pixels = 16;
    for (int i = 0; i < 3; ++i) b.source[i] = pl.ptrs()[i], b.dest[i] = pl.ptrs()[i];
    b.amount = c.amount, b.colour = c.colour;
    tint_area(b);
    EXPECT_EQ(pl.at(0, 4, 1), c.r);
    EXPECT_EQ(pl.at(1, 4, 1), c.g);
    EXPECT_EQ(pl.at(2, 4, 1), c.b);
    EXPECT_EQ(pl.at(0, 5, 1), 100);  // unmasked inside the area
  }
}

TEST(Hue, ReplacementKeepsIntensityAndWhiteness) {
  struct Case {
    uint32_t old_hue, new_hue;
    double tolerance;
    uint8_t in[3], out[3];
  } cases[] = {
      {0xFF0000, 0x00FF00, 0.05, {200, 50, 50}, {49, 199, 49}},
      {0xFF0000, 0x00FF00, 0.05, {200, 120, 50}, {200, 120, 50}},
      {0xFF0000, 0x00FF00, 1.00, {128, 128, 128}, {128, 128, 128}},
      {0xFF0000, 0x00FF00, 1.00, {0, 0, 0}, {0, 0, 0}},
      {0xFF0000, 0x00FF00, 0.99, {128, 128, 128}, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    const HueTarget t = make_hue_target(c.old_hue, c.new_hue, c.tolerance);
    uint8_t px[3] = {c.in[0], c.in[1], c.in[2]};
    replace_hue_pixel(t, &px[0], &px[1], &px[2]);
    EXPECT_EQ(px[0], c.out[0]);
    EXPECT_EQ(px[1], c.out[1]);
    EXPECT_EQ(px[2], c.out[2]);
  }
  // Typed values as the panel corrects them, and the brush square of size 4.
  EXPECT_EQ(hue_clamp_tolerance(0), 1);
  EXPECT_EQ(hue_clamp_tolerance(250), 100);
  EXPECT_EQ(hue_clamp_brush(1000), 999);
  EXPECT_EQ(hue_clamp_brush(0), 1);
  EXPECT_EQ(hue_brush_start(20, 4), 19);  // 19 .. 22: px - 1 to px + 2
  EXPECT_EQ(hue_brush_start(20, 1), 20);
  // Grey is only reached at 100 %.
  uint8_t g[3] = {128, 128, 128};
  EXPECT_FALSE(replace_hue_pixel(make_hue_target(0xFF0000, 0x00FF00, 0.99), &g[0], &g[1], &g[2]));
  EXPECT_TRUE(replace_hue_pixel(make_hue_target(0xFF0000, 0x00FF00, 1.0), &g[0], &g[1], &g[2]));
}

}  // namespace
