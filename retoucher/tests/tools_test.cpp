// The tools' arithmetic on its documented numbers: the colour mixer's model and pure hues,
// typed field values, the brushes' squares and blur steps, undo's exchange, the readout's
// texts, the colour panel's choices and the forms colour translation.
#include <gtest/gtest.h>

#include <string>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/edit.h"
#include "retoucher/levels.h"
#include "retoucher/mixer.h"
#include "retoucher/retoucher.h"
#include "retoucher/slice.h"
#include "retoucher/tune.h"
#include "retoucher/view.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/windows.h"

namespace {

TEST(Mixer, ModelAndBack) {
  struct Case {
    double r, g, b, h, s, i;
  };
  const Case cases[] = {
      {1, 0.5, 0, 1.0 / 9, 0, 1}, {0.4, 0.4, 0.4, 0, 1, 0.4}, {0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 1},         {0, 1, 0, 1.0 / 3, 0, 1},   {0, 0, 1, 2.0 / 3, 0, 1},
  };
  for (const Case& c : cases) {
    double h, s, i;
    mixer_rgb_to_hsi(c.r, c.g, c.b, &h, &s, &i);
    EXPECT_NEAR(h, c.h, 1e-12) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(i, c.i, 1e-12);
    double r, g, b;
    mixer_hsi_to_rgb(h, s, i, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-12);
    EXPECT_NEAR(g, c.g, 1e-12);
    EXPECT_NEAR(b, c.b, 1e-12);
  }
}

TEST(Mixer, PureHuesAndFields) {
  EXPECT_EQ(reciprocal_table()[0], 0);
  EXPECT_EQ(reciprocal_table()[150], 109);
  EXPECT_EQ(reciprocal_table()[1], 16384);
  struct Case {
    int a, b, c, m, wa, wb, wc;
  };
  const Case cases[] = {
      {255, 0, 0, 255, 255, 0, 0},         {200, 100, 50, 16384, 16350, 5450, 0},
      {128, 128, 64, 255, 255, 255, 0},    {255, 128, 0, 255, 255, 128, 0},
      {40, 40, 40, 255, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int a = c.a, b = c.b, d = c.c;
    pure_hue(&a, &b, &d, c.m);
    EXPECT_EQ(a, c.wa) << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(b, c.wb);
    EXPECT_EQ(d, c.wc);
  }
  const std::pair<const char*, int> fields[] = {{"0x10", 16}, {"300", 255}, {"010", 8}, {" 77", 77},
                                                {"-5", 0},    {"abc", 0},   {"", 0},    {"99999999999999999999", 255}};
  for (const auto& f : fields) EXPECT_EQ(mixer_field_value(f.first), f.second) << f.first;
}

// A band of w x h pixels of `value` as band record `n`.
void make_band(int n, int w, int h, int value) {
  RtBand& b = rt().bands[size_t(n)];
  b = RtBand();
  b.size_x = w, b.size_y = h, b.bytes = uint64_t(w) * uint64_t(h), b.format = FMT_COT;
  b.pixels.assign(b.bytes, uint8_t(value));
  for (int i = 0; i < 256; ++i) b.band_map[size_t(i)] = int16_t(i);
  reset_band_matrix(n);
}

uint8_t& px(int band, int x, int y) {
  RtBand& b = rt().bands[size_t(band)];
  return b.pixels[size_t(y) * size_t(b.size_x) + size_t(x)];
}

TEST(Brushes, SquaresAndBlurSteps) {
  reset_retoucher();
  struct Square {
    int size, x, y, x0, y0, x1, y1;
  };
  const Square squares[] = {
      {4, 10, 10, 9, 9, 12, 12}, {1, 0, 0, 0, 0, 0, 0}, {16, 0, 0, 0, 0, 8, 8}, {3, 19, 19, 18, 18, 19, 19},
  };
  for (const Square& s : squares) {
    for (int b = 0; b < 3; ++b) make_band(b, 20, 20, 0);
    paint_brush_square(0, 1, 2, s.x, s.y, s.size, 300, 7, 9);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool in = x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1;
        // A typed 300 paints 300 modulo 256.
        ASSERT_EQ(px(0, x, y), in ? 44 : 0) << "size " << s.size << " at " << x << "," << y;
        ASSERT_EQ(px(1, x, y), in ? 7 : 0);
        ASSERT_EQ(px(2, x, y), in ? 9 : 0);
      }
  }
  struct Blur {
    int centre, neighbour, want_centre, want_neighbour;
  };
  const Blur blurs[] = {{100, 90, 100, 90}, {100, 60, 84, 62}, {60, 100, 84, 97}, {100, 93, 100, 93}};
  for (const Blur& c : blurs) {
    make_band(0, 3, 3, c.neighbour);
    px(0, 1, 1) = uint8_t(c.centre);
    blur_pixel(0, 1, 1);
    EXPECT_EQ(px(0, 1, 1), c.want_centre) << c.centre << " among " << c.neighbour;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        if (x != 1 || y != 1) EXPECT_EQ(px(0, x, y), c.want_neighbour);
  }
  // At the corner only the three neighbours inside the band count.
  make_band(0, 3, 3, 60);
  px(0, 0, 0) = 100;
  blur_pixel(0, 0, 0);
  EXPECT_EQ(px(0, 0, 0), 100 - 3 * 2);
  EXPECT_EQ(px(0, 2, 2), 60);
}

TEST(Undo, ExchangesAndRedoes) {
  editortest::run_editor([] {
    Retoucher& r = rt();
    for (int b = 0; b < 3; ++b) make_band(b, 4, 4, 10 * (b + 1));
    r.active = 1;
    r.windows[1].flags = WIN_PICTURE_FLAGS;
    r.windows[1].bands[0] = 0, r.windows[1].bands[1] = 1, r.windows[1].bands[2] = 2;
    start_undo_step();
    save_undo(0, 1, 2);
    paint_brush_square(0, 1, 2, 1, 1, 2, 200, 201, 202);
    // A second save in the same step keeps the copy from before the step.
    save_undo(0, 1, 2);
    paint_brush_square(0, 1, 2, 3, 3, 1, 1, 2, 3);
    const std::vector<uint8_t> painted = r.bands[0].pixels;
    EXPECT_EQ(undo_swap(0, 1, 2), 1);
    EXPECT_EQ(r.bands[0].pixels, std::vector<uint8_t>(16, 10));
    EXPECT_EQ(r.bands[2].pixels, std::vector<uint8_t>(16, 30));
    EXPECT_EQ(undo_swap(0, 1, 2), 1);
    EXPECT_EQ(r.bands[0].pixels, painted);
    // Undo switched off takes no copy and exchanges nothing.
    cmd_disable_undo();
    start_undo_step();
    save_undo(0, 1, 2);
    paint_brush_square(0, 1, 2, 0, 0, 1, 5, 5, 5);
    const std::vector<uint8_t> now = r.bands[0].pixels;
    cmd_undo();
    EXPECT_EQ(r.bands[0].pixels, now);
    // A band without a copy is left as it is.
    free_undo_buffer(1);
    cmd_enable_undo();
    EXPECT_EQ(undo_swap(1, 1, 1), 0);
  });
}

// Gray pixels (the grid's start colour) in a true-colour picture window over a black band
// after the grid is switched on at a zoom.
int grid_pixels(double zoom) {
  int count = -1;
  editortest::run_editor([&] {
    Retoucher& r = rt();
    make_band(0, 20, 20, 0);
    int w = -1;
    Create_win_ex(kWinSizingFrame | kWinCaption, 0, "grid", 10, 40, 209, 199, &w);
    Display_win(w);
    Set_win_color_mode(w, kLayerTrueColour);
    RtWindow& rec = r.windows[size_t(w)];
    rec.flags = WIN_PICTURE_FLAGS;
    rec.bands[0] = rec.bands[1] = rec.bands[2] = 0;
    r.selected = r.active = w;
    update_window_geometry();
    rec.zoom = zoom, rec.offset_x = 10, rec.offset_y = 10;
    Set_fg_color(w, 0, 0);
    Fill_rect(w, 0, 0, rec.size_x - 1, rec.size_y - 1);
    cmd_enable_grid();
    const editortest::Rgb screen = editortest::screen_rgb();
    POINT origin{0, 0};
    ClientToScreen(Inq_win_hwnd(w), &origin);
    count = 0;
    for (int y = 0; y < rec.size_y; ++y)
      for (int x = 0; x < rec.size_x; ++x)
        if (screen.at(origin.x + x, origin.y + y, 0) == 0x88 && screen.at(origin.x + x, origin.y + y, 2) == 0x88) ++count;
    cmd_disable_grid();
  });
  return count;
}

TEST(Grid, DrawnOnlyAboveZoomFive) {
  EXPECT_EQ(grid_pixels(5.0), 0);
  // At zoom 6 the 20 x 20 band's pixel borders: lines every 6 pixels across the window.
  EXPECT_GT(grid_pixels(6.0), 1000);
}

TEST(Tune, PointsHoldsAndMaps) {
  // Clicks: within a square the point; left of it brightness 0, right 127; below 80.
  struct Click {
    int x, y, square, brightness, contrast;
  };
  const Click clicks[] = {{177 + 63, 164, 1, 63, 64}, {329 + 10, 100, 2, 10, 0}, {481 + 127, 180, 3, 127, 80},
                          {160, 150, 0, 0, 0},        {200, 185, 0, 0, 0}};
  for (const Click& c : clicks) {
    const int k = tune_square_at(c.x, c.y, 3);
    EXPECT_EQ(k, c.square) << c.x << "," << c.y;
    if (!k) continue;
    const TunePoint p = tune_point_at(k, c.x, c.y, TunePoint{}, false, false);
    EXPECT_EQ(p.brightness, c.brightness);
    EXPECT_EQ(p.contrast, c.contrast);
  }
  const TunePoint clamped = tune_point_at(1, 170, 300, TunePoint{}, false, false);
  EXPECT_EQ(clamped.brightness, 0);
  EXPECT_EQ(clamped.contrast, 80);
  // A press 20 pixels right of the crosshair on its line holds the brightness only; on the
  // crosshair nothing; 20 away both ways both.
  const TunePoint at{63, 64};
  const int X = tune_square_x(1);
  bool hb = false, hc = false;
  tune_press_holds(1, X + 63 + 20, 164, at, &hb, &hc);
  EXPECT_TRUE(hb);
  EXPECT_FALSE(hc);
  const TunePoint dragged = tune_point_at(1, X + 100, 120, at, hb, hc);
  EXPECT_EQ(dragged.brightness, 63);
  EXPECT_EQ(dragged.contrast, 20);
  tune_press_holds(1, X + 63, 164, at, &hb, &hc);
  EXPECT_FALSE(hb || hc);
  tune_press_holds(1, X + 83, 184, at, &hb, &hc);
  EXPECT_TRUE(hb && hc);
  // The neutral point: equalisation power 0 (every occupied level the same weight) and the
  // identity curve, as the formulas give.
  int32_t hist[256] = {}, want_hist[256], got_hist[256];
  int16_t map[256], want_map[256], got_map[256];
  for (int i = 0; i < 256; ++i) map[i] = int16_t(i), hist[i] = (i % 3) ? i : 0;
  std::copy(hist, hist + 256, want_hist);
  std::copy(map, map + 256, want_map);
  equalize_levels(want_hist, want_map, 0.0, 0, 255, 0, 255);
  tune_levels(hist, map, TunePoint{}, got_hist, got_map);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(got_map[i], want_map[i]) << i;
}

TEST(Tune, PreviewOfAWideImageFillsABandOfRows) {
  editortest::run_editor([] {
    make_band(0, 1000, 500, 200);
    uint8_t buffers[3][128 * 128];
    uint8_t* const out[3] = {buffers[0], buffers[1], buffers[2]};
    uint16_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint16_t(i);
    const uint16_t* const maps[3] = {identity, identity, identity};
    rt().display_mode &= ~DM_COLOR;
    render_preview(0, 0, 0, 0, 0, 999, 499, maps, 128, out);
    // Scale 0.128: the image's left edge falls exactly on column 0, which by the drawing
    // rule (a pixel whose corner lies on a screen pixel starts at the next one) stays black.
    int rows = 0;
    for (int y = 0; y < 128; ++y) {
      int lit = 0;
      for (int x = 1; x < 128; ++x) lit += buffers[0][y * 128 + x] == 200;
      EXPECT_EQ(buffers[0][y * 128], 0) << "row " << y;
      if (lit) {
        ++rows;
        EXPECT_EQ(lit, 127) << "row " << y;
        // Rows 32..95 moved down one by the same rule.
        EXPECT_GE(y, 33);
        EXPECT_LE(y, 96);
      }
    }
    EXPECT_EQ(rows, 64);
  });
}

TEST(SplitScreen, CoupledOffsetMirrorsForOneBottomUpImage) {
  reset_retoucher();
  Retoucher& r = rt();
  make_band(0, 50, 40, 0);
  make_band(1, 60, 100, 0);
  r.windows[1].bands[0] = 0, r.windows[2].bands[0] = 1;
  r.windows[1].offset_y = 30;
  struct Case {
    uint8_t a, b;
    int want;
  };
  const uint8_t top_down = ORIENT_ROW_MAJOR, bottom_up = ORIENT_ROW_MAJOR | ORIENT_BOTTOM;
  const Case cases[] = {{top_down, top_down, 30}, {bottom_up, top_down, 70}, {top_down, bottom_up, 70},
                        {bottom_up, bottom_up, 30}};
  for (const Case& c : cases) {
    r.bands[0].orientation = c.a, r.bands[1].orientation = c.b;
    EXPECT_EQ(coupled_offset_y(1, 2), c.want) << int(c.a) << " " << int(c.b);
  }
  EXPECT_EQ(shades_of_planes(9), 8);
  EXPECT_EQ(shades_of_planes(3), 2);
  EXPECT_EQ(shades_of_planes(8), 6);
}

TEST(Readouts, TextsAndChoices) {
  const int same[3] = {12, 200, 3}, mapped[3] = {12, 100, 3}, forty[3] = {40, 0, 0};
  EXPECT_EQ(pixel_readout_text(false, 5, 17, same, same), "    Pixel(   5,  17) =  12    ");
  EXPECT_EQ(pixel_readout_text(false, 5, 17, same, forty),
            "    Pixel(   5,  17) =  12, mapped:  40    ");
  EXPECT_EQ(pixel_readout_text(true, 1234, 0, same, same), "    Pixel(1234,   0)=( 12,200,  3)    ");
  EXPECT_EQ(pixel_readout_text(true, 1, 2, same, mapped),
            "    Pixel(   1,   2)=( 12,200,  3), mapped: ( 12,100,  3)    ");
  EXPECT_FALSE(colour_choice_offered("Highlight", CHOICE_BLACK));
  EXPECT_TRUE(colour_choice_offered("Grid Color", CHOICE_BLACK));
  EXPECT_TRUE(colour_choice_offered("Highlight", CHOICE_YELLOW));
  // Grid colours: indices, white the last index of the planes or RGB white.
  EXPECT_EQ(grid_colour_of_choice(CHOICE_WHITE, false, 8), 255);
  EXPECT_EQ(grid_colour_of_choice(CHOICE_WHITE, true, 8), 0xFFFFFF);
  EXPECT_EQ(grid_colour_of_choice(CHOICE_YELLOW, true, 8), 4);
  EXPECT_EQ(highlight_colour_of_choice(CHOICE_GRAY, true, 8), 0x888888);
  EXPECT_EQ(highlight_colour_of_choice(CHOICE_BLUE, false, 4), 10);
  EXPECT_EQ(choice_of_colour(0xFFFF00, true), CHOICE_YELLOW);
  EXPECT_EQ(choice_of_colour(9, false), CHOICE_GREEN);
  EXPECT_EQ(choice_of_colour(77, false), CHOICE_WHITE);
  const std::pair<int, int> forms[] = {{1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {7, 8},
                                       {11, 8}, {8, 9}, {9, 10}, {13, 10}, {0, 1}, {12, 1}};
  for (const auto& f : forms) EXPECT_EQ(forms_colour_translation(f.first), f.second) << f.first;
}

TEST(DensitySlices, SpectrumsRampsAndThePalette) {
  int16_t table[256];
  // Six slices of 40 levels over 10..249, in the spectrum's every second slot.
  slice_equal_width(table, 10, 249, 6);
  const int six[6] = {8, 4, 9, 15, 10, 16};
  for (int L = 0; L < 256; ++L) {
    const int want = L < 10 || L > 249 ? -1 : six[(L - 10) / 40];
    ASSERT_EQ(table[L], want) << L;
  }
  // Twelve slices of two levels over 0..23.
  slice_equal_width(table, 0, 23, 12);
  const int twelve[12] = {8, 21, 4, 22, 9, 17, 15, 18, 10, 20, 16, 19};
  for (int L = 0; L < 256; ++L) ASSERT_EQ(table[L], L <= 23 ? twelve[L / 2] : -1) << L;
  // Equal counts over a range whose pixels all lie in one level: the first slice takes the
  // levels up to it, the others none; the levels above keep their entries.
  int32_t hist[256] = {};
  hist[30] = 500;
  for (int16_t& v : table) v = 77;
  slice_equal_count(table, hist, 20, 40, 12);
  for (int L = 0; L < 256; ++L) {
    const int want = L < 20 || L > 40 ? -1 : L <= 30 ? 8 : 77;
    ASSERT_EQ(table[L], want) << L;
  }
  // Equal counts over an even spread: one level a slice.
  for (int L = 0; L < 256; ++L) hist[L] = L >= 100 && L < 106 ? 10 : 0;
  slice_equal_count(table, hist, 100, 105, 6);
  for (int L = 100; L < 106; ++L) EXPECT_EQ(table[L], six[L - 100]) << L;
  struct Point {
    int x, y, slot;
  };
  const Point points[] = {{400, 20, 0}, {10, 10, 12}, {0, 0, 12}, {41, 41, 12}, {42, 42, 21},
                          {395, 110, 254}, {10, 999, 28}, {74, 45, 4}};
  for (const Point& p : points) EXPECT_EQ(palette_slot_at(p.x, p.y), p.slot) << p.x << "," << p.y;
}

}  // namespace
