// The cut buffer and the paste under a running window layer: the buffer's width and
// columns, bottom-up rows, void cuts, the background removal and its undo, the cut-buffer
// window shown, smoothed and closed again and again, and the paste buffer's sizes, blend and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "retoucher/bands.h"
#include "retoucher/cutpaste.h"
#include "retoucher/edit.h"
#include "retoucher/filters.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/shapes.h"
#include "retoucher/tools.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/windows.h"

namespace {

using editortest::run_editor;

// A 40 x 30 colour image in a picture window: red = x, green = y, blue = 100.
void show_test_image(int* bands, uint8_t orientation = ORIENT_NEW_BAND) {
  const std::string names[3] = {"r", "g", "b"};
  int inc = 1;
  ASSERT_EQ(allocate_image_bands(40, 30, &inc, FMT_COT, names, &bands[0], &bands[1], &bands[2]), 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      rt().bands[size_t(bands[0])].pixels[size_t(y * 40 + x)] = uint8_t(x);
      rt().bands[size_t(bands[1])].pixels[size_t(y * 40 + x)] = uint8_t(y);
      rt().bands[size_t(bands[2])].pixels[size_t(y * 40 + x)] = 100;
    }
  for (int i = 0; i < 3; ++i) rt().bands[size_t(bands[i])].orientation = orientation;
  display_image_bands(bands[0], bands[1], bands[2]);
  ASSERT_GE(rt().active, 0);
}

// A block from (x0, y0) to (x1, y1) in image pixels, entered as the block input stores it.
void block_shape(float x0, float y0, float x1, float y1) {
  shape_free();
  shape_add_polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

int free_band_records() {
  int n = 0;
  for (const RtBand& b : rt().bands) n += b.bytes == 0;
  return n;
}

TEST(CutBuffer, WidthRowsAndVoidCuts) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    block_shape(10, 4, 19.5f, 12.5f);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 10, 4, 4), CutBuild::built);
    const CutBuffer& c = shape_tools().cut;
    EXPECT_EQ(c.width, 16);
    EXPECT_EQ(c.height, 9);
    for (int64_t y = 0; y < c.height; ++y) {
      EXPECT_EQ(c.planes[0][size_t(y * 16 + 0)], 10);
      EXPECT_EQ(c.planes[1][size_t(y * 16 + 3)], 4 + y);
      for (int64_t x = 10; x < 16; ++x) {
        EXPECT_EQ(c.planes[0][size_t(y * 16 + x)], 0);
        EXPECT_FALSE(mask_bit(c.mask + size_t(y) * 2, x));
      }
      // The block's lower edge (row 12) is not reached by the rows' centres.
      EXPECT_EQ(mask_bit(c.mask + size_t(y) * 2, 9), y < 8);
    }
    EXPECT_EQ(c.ref_x, 0);
    EXPECT_EQ(c.ref_y, 0);
    // A horizontal line of pixels voids the cut and removes the buffer.
    block_shape(5, 7, 25, 7.5f);
    EXPECT_EQ(build_cut_buffer(b[0], b[1], b[2], 5, 7, 4), CutBuild::void_cut);
    EXPECT_FALSE(shape_tools().cut.exists());
    shape_free();
  });
}

TEST(CutBuffer, OutlinedCircleCutsARing) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    shape_free();
    shape_tools().graphics.filled = false;
    shape_tools().graphics.line_weight = 4;
    const int edges = shape_set_ellipse(20, 15, 8, 8, 0);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 20, 15, edges), CutBuild::built);
    const CutBuffer& c = shape_tools().cut;
    // The box of the outer circle (radius 10): the centre lies at (10, 10) of the buffer.
    EXPECT_EQ(c.ref_x, 10);
    EXPECT_EQ(c.ref_y, 10);
    const size_t row = c.mask_row_bytes();
    EXPECT_FALSE(mask_bit(c.mask + 10 * row, 10));  // the hole
    EXPECT_TRUE(mask_bit(c.mask + 10 * row, 2));    // on the ring, 8 left of the centre
    EXPECT_FALSE(mask_bit(c.mask + 10 * row, 5));   // inside the inner radius 6
    shape_free();
  });
}

TEST(CutBuffer, BottomUpRowsAreReversed) {
  run_editor([] {
    int b[3];
    show_test_image(b, ORIENT_LL_ROW_MAJOR);
    // Rows 3 to 8 (the block ends inside row 9, which its lower edge does not reach).
    block_shape(2, 3, 9, 9);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 2, 3, 4), CutBuild::built);
    const CutBuffer& c = shape_tools().cut;
    ASSERT_EQ(c.height, 7);
    EXPECT_EQ(c.planes[1][0], 9);                        // image row max y is cut row 0
    EXPECT_EQ(c.planes[1][size_t(6 * c.width)], 3);      // and row min y the last
    EXPECT_FALSE(mask_bit(c.mask, 3));                   // row 9 lies outside the mask
    EXPECT_TRUE(mask_bit(c.mask + 6 * c.mask_row_bytes(), 3));
    shape_free();
  });
}

TEST(CutBuffer, WindowShownAndClosedKeepsItsPixelsAndFreesItsBands) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    block_shape(4, 4, 20, 14);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 4, 4, 4), CutBuild::built);
    shape_free();
    const int image = rt().active;
    const int free_before = free_band_records();
    for (int round = 0; round < 20; ++round) {
      rt().active = rt().selected = image;
      cmd_display_cut();
      const int w = rt().active;
      ASSERT_NE(w, image);
      ASSERT_TRUE(rt().windows[size_t(w)].flags & WIN_CUT_BUFFER);
      // A 3 x 3 smoothing of the window's red band, saved for undo, then undone and redone,
      // so that the band's pixels are the buffer the undo exchange handed it.
      const int16_t* wb = rt().windows[size_t(w)].bands;
      RtBand& red = rt().bands[size_t(wb[0])];
      red.pixels[size_t(2 * red.size_x + 3)] = uint8_t(200 + round % 50);
      start_undo_step();
      save_undo(wb[0], wb[1], wb[2]);
      std::vector<uint8_t> smoothed(red.pixels.size());
      ASSERT_EQ(smoothing_l(red.pixels.data(), smoothed.data(), red.size_y, red.size_x, 3, 3), 0);
      red.pixels = smoothed;
      undo_swap(wb[0], wb[1], wb[2]);
      undo_swap(wb[0], wb[1], wb[2]);
      ASSERT_EQ(red.pixels, smoothed);
      cmd_toggle_cut();
      EXPECT_EQ(std::vector<uint8_t>(shape_tools().cut.planes[0], shape_tools().cut.planes[0] + smoothed.size()),
                smoothed)
          << round;
      EXPECT_EQ(free_band_records(), free_before) << round;
    }
  });
}

TEST(CutBuffer, BackgroundRemovalNeedsAllThreeValuesAndUndoes) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    block_shape(0, 0, 16, 8);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 0, 0, 4), CutBuild::built);
    shape_free();
    cmd_display_cut();
    const int w = rt().active;
    const int16_t* wb = rt().windows[size_t(w)].bands;
    CutBuffer& c = shape_tools().cut;
    // (5, 3, 100) is at cut pixel (5, 3); (5, 4, 100) differs by one in green.
    const std::vector<uint8_t> mask_before(c.mask, c.mask + c.mask_row_bytes() * size_t(c.height));
    start_undo_step();
    save_undo(wb[0], wb[1], wb[2]);
    save_cut_mask();
    int64_t box[4];
    ASSERT_TRUE(remove_cut_background(0x050364, box));
    tool_state().cut_mask_changed = true;
    EXPECT_EQ(box[0], 5);
    EXPECT_EQ(box[1], 3);
    EXPECT_EQ(box[2], 5);
    EXPECT_EQ(box[3], 3);
    EXPECT_FALSE(mask_bit(c.mask + 3 * c.mask_row_bytes(), 5));
    EXPECT_TRUE(mask_bit(c.mask + 4 * c.mask_row_bytes(), 5));
    EXPECT_EQ(rt().bands[size_t(wb[0])].pixels[size_t(3 * c.width + 5)], 0);
    cmd_undo();
    EXPECT_EQ(rt().bands[size_t(wb[0])].pixels[size_t(3 * c.width + 5)], 5);
    EXPECT_EQ(std::vector<uint8_t>(c.mask, c.mask + mask_before.size()), mask_before);
  });
}

TEST(Paste, BufferSizesBlendAndClipping) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    // A 16 x 10 cut (columns 0 to 9 in a buffer 16 wide).
    block_shape(0, 0, 9.5f, 10);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 0, 0, 4), CutBuild::built);
    shape_free();
    ShapeTools& s = shape_tools();
    ASSERT_EQ(s.cut.width, 16);
    ASSERT_EQ(s.cut.height, 11);
    // The documented sizes are for a 16 x 10 buffer.
    s.cut.height = 10;
    const struct {
      double scale;
      int64_t w, h;
    } sizes[] = {{1.0, 17, 11}, {0.5, 9, 6}, {2.0, 33, 21}};
    for (const auto& z : sizes) {
      s.paste.scale = z.scale, s.paste.flip = s.paste.mirror = 0;
      ASSERT_TRUE(build_paste_buffer(0));
      EXPECT_EQ(s.paste_buffer.width, z.w) << z.scale;
      EXPECT_EQ(s.paste_buffer.height, z.h) << z.scale;
    }
    // A paste past the limit is an allocation failure, not a huge buffer.
    s.paste.scale = 1e9;
    EXPECT_FALSE(build_paste_buffer(0));
    // Transparency 50 %: 200 over 100 gives 150. The cut's pixels are set to 200 first.
    for (int p = 0; p < 3; ++p) std::fill(s.cut.planes[p], s.cut.planes[p] + s.cut.width * s.cut.height, 200);
    s.paste.scale = 1.0;
    ASSERT_TRUE(build_paste_buffer(0.5));
    RtBand& blue = rt().bands[size_t(b[2])];
    for (int i = 0; i < 3; ++i) s.cut.bands[i] = b[i];
    paste_composite(20, 12, 0.5);
    EXPECT_EQ(blue.pixels[size_t(13 * 40 + 22)], 150);
    EXPECT_EQ(blue.pixels[size_t(13 * 40 + 19)], 100);
    // Clipped at every edge: nothing is written outside, the buffer's inner part lands.
    ASSERT_TRUE(build_paste_buffer(0));
    for (const auto& at : {std::pair<int, int>{-5, -4}, {35, 25}, {-3, 25}, {36, -2}}) paste_composite(at.first, at.second, 0);
    EXPECT_EQ(blue.pixels[0], 200);
    EXPECT_EQ(blue.pixels[size_t(29 * 40 + 39)], 200);
    EXPECT_EQ(blue.pixels[size_t(0 * 40 + 39)], 200);
    EXPECT_EQ(blue.pixels[size_t(29 * 40 + 0)], 200);
    EXPECT_EQ(blue.pixels[size_t(15 * 40 + 15)], 100);
  });
}

TEST(Paste, MirrorAndFlipTurnTheBufferAboutItsCentre) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    block_shape(0, 0, 15.5f, 9.5f);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 0, 0, 4), CutBuild::built);
    shape_free();
    ShapeTools& s = shape_tools();
    auto build = [&](int mirror, int flip) {
      s.paste.scale = 1.0, s.paste.mirror = mirror, s.paste.flip = flip;
      EXPECT_TRUE(build_paste_buffer(0));
      const PasteBuffer& pb = s.paste_buffer;
      std::vector<uint8_t> red(pb.plane(0), pb.plane(0) + pb.width * pb.height);
      std::vector<uint8_t> green(pb.plane(1), pb.plane(1) + pb.width * pb.height);
      return std::make_pair(red, green);
    };
    const auto plain = build(0, 0), mirrored = build(1, 0), flipped = build(0, 1);
    const int64_t w = s.paste_buffer.width, h = s.paste_buffer.height;
    ASSERT_EQ(w, 17);
    ASSERT_EQ(h, 10 + 1);
    int64_t compared = 0;
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const size_t at = size_t(y * w + x);
        EXPECT_EQ(mirrored.first[at], plain.first[size_t(y * w + (w - 1 - x))]) << x << "," << y;
        EXPECT_EQ(flipped.second[at], plain.second[size_t((h - 1 - y) * w + x)]) << x << "," << y;
        compared += plain.first[at] != 0;
      }
    EXPECT_GT(compared, 100);
  });
}

TEST(Paste, BottomUpBandsTakeTheRowsReversed) {
  run_editor([] {
    int b[3];
    show_test_image(b, ORIENT_LL_ROW_MAJOR);
    block_shape(0, 2, 9.5f, 12);
    ASSERT_EQ(build_cut_buffer(b[0], b[1], b[2], 0, 2, 4), CutBuild::built);
    shape_free();
    ShapeTools& s = shape_tools();
    s.paste.scale = 1.0, s.paste.mirror = s.paste.flip = 0;
    ASSERT_TRUE(build_paste_buffer(0));
    // Green is 8 y: cut and paste keep the rows in memory order, so green still grows
    // with the row where the paste landed.
    for (int i = 0; i < 3; ++i) s.cut.bands[i] = b[i];
    RtBand& green = rt().bands[size_t(b[1])];
    for (uint8_t& v : green.pixels) v = 0;
    paste_composite(20, 15, 0);
    int last = -1, rows = 0;
    for (int y = 0; y < 30; ++y) {
      const int v = green.pixels[size_t(y * 40 + 24)];
      if (v == 0) continue;
      EXPECT_GT(v, last) << y;
      last = v, ++rows;
    }
    EXPECT_GE(rows, 9);
  });
}

TEST(PickColour, OutsideTheRedBandGivesBlack) {
  run_editor([] {
    int b[3];
    show_test_image(b);
    const struct {
      int x, y, r, g, b;
    } cases[] = {{39, 29, 39, 29, 100}, {40, 5, 0, 0, 0}, {5, 30, 0, 0, 0}, {-1, 0, 0, 0, 0}, {0, 0, 0, 0, 100}};
    for (const auto& c : cases) {
      int v[3] = {-1, -1, -1};
      image_pixel_colour(rt().active, c.x, c.y, v);
      EXPECT_EQ(v[0], c.r) << c.x << "," << c.y;
      EXPECT_EQ(v[1], c.g);
      EXPECT_EQ(v[2], c.b);
    }
  });
}

}  // namespace
