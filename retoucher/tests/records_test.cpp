// The editor's start-up values and records: the screen layout of the documented formulas,
// directories from the environment, typed paths and the prefix, band names, area corners,
// the picture window's coordinate conversions, fitting to the overview size, band masks
// and the freeing of shared bands.
#include <gtest/gtest.h>

#include <string>

#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

// The window layer's entry calls a program's app_main; the tests have none to run.
int app_main(int, char**, char**) { return 0; }

namespace {

TEST(ScreenLayout, FollowsTheFormulas) {
  struct Case {
    int ws, hs, fx, fy, cy, strip;
    RtLayout want;
  };
  // Frame 4, caption 19, strip 40: 1024 x 768 is below strip + 780 (the low layout).
  RtLayout low;
  low.overview_w = 341, low.overview_h = 256, low.image_w = 1016, low.image_h = 705;
  low.right_half_x = 516, low.half_w = 504;
  low.hist_top = 32, low.hist_mono_bottom = 172, low.hist_colour_bottom = 414;
  low.hist_plot = 100, low.hist_first_zone = 22, low.source_hist_step = 121;
  low.split_hist_x = 370, low.panel_x_narrow = 352, low.panel_x_wide = 200;
  low.lower_panel_y = 518, low.reserved_x0 = 310, low.reserved_x1 = 714;
  low.reserved_y0 = 40, low.reserved_y1 = 156;
  RtLayout high;
  high.overview_w = 426, high.overview_h = 333, high.image_w = 1272, high.image_h = 937;
  high.right_half_x = 644, high.half_w = 632;
  high.hist_top = 87, high.hist_mono_bottom = 338, high.hist_colour_bottom = 780;
  high.hist_plot = 200, high.hist_first_zone = 33, high.source_hist_step = 221;
  high.split_hist_x = 498, high.panel_x_narrow = 480, high.panel_x_wide = 328;
  high.lower_panel_y = 750, high.reserved_x0 = 438, high.reserved_x1 = 842;
  high.reserved_y0 = 40, high.reserved_y1 = 156;
  // Screens smaller than the frames, caption and strip: the window sizes stay one pixel
  // where the formulas give 0 or less; the positions follow the formulas.
  RtLayout small = low;
  small.overview_w = 6, small.overview_h = 6, small.image_w = 12, small.image_h = 1;
  small.right_half_x = 14, small.half_w = 2;
  small.split_hist_x = -132, small.panel_x_narrow = -150, small.panel_x_wide = -302;
  small.lower_panel_y = -230, small.reserved_x0 = -192, small.reserved_x1 = 212;
  RtLayout tiny = small;
  tiny.overview_w = 1, tiny.overview_h = 1, tiny.image_w = 1, tiny.image_h = 1;
  tiny.right_half_x = 5, tiny.half_w = 1;
  tiny.split_hist_x = -141, tiny.panel_x_narrow = -159, tiny.panel_x_wide = -311;
  tiny.lower_panel_y = -248, tiny.reserved_x0 = -201, tiny.reserved_x1 = 203;
  const Case cases[] = {{1024, 768, 4, 4, 19, 40, low},
                        {1280, 1000, 4, 4, 19, 40, high},
                        {20, 20, 4, 4, 19, 40, small},
                        {2, 2, 4, 4, 19, 40, tiny}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ws) + "x" + std::to_string(c.hs));
    const RtLayout l = compute_screen_layout(c.ws, c.hs, c.fx, c.fy, c.cy, c.strip);
    const RtLayout& w = c.want;
    EXPECT_EQ(l.overview_w, w.overview_w);
    EXPECT_EQ(l.overview_h, w.overview_h);
    EXPECT_EQ(l.image_w, w.image_w);
    EXPECT_EQ(l.image_h, w.image_h);
    EXPECT_EQ(l.right_half_x, w.right_half_x);
    EXPECT_EQ(l.half_w, w.half_w);
    EXPECT_EQ(l.hist_top, w.hist_top);
    EXPECT_EQ(l.hist_mono_bottom, w.hist_mono_bottom);
    EXPECT_EQ(l.hist_colour_bottom, w.hist_colour_bottom);
    EXPECT_EQ(l.hist_plot, w.hist_plot);
    EXPECT_EQ(l.hist_first_zone, w.hist_first_zone);
    EXPECT_EQ(l.source_hist_step, w.source_hist_step);
    EXPECT_EQ(l.split_hist_x, w.split_hist_x);
    EXPECT_EQ(l.panel_x_narrow, w.panel_x_narrow);
    EXPECT_EQ(l.panel_x_wide, w.panel_x_wide);
    EXPECT_EQ(l.lower_panel_y, w.lower_panel_y);
    EXPECT_EQ(l.reserved_x0, w.reserved_x0);
    EXPECT_EQ(l.reserved_x1, w.reserved_x1);
    EXPECT_EQ(l.reserved_y0, w.reserved_y0);
    EXPECT_EQ(l.reserved_y1, w.reserved_y1);
  }
}

TEST(Paths, DirectoriesPrefixAndBandNames) {
  EXPECT_EQ(directory_with_separator("/suite/"), "/suite/");
  EXPECT_EQ(directory_with_separator("d:/suite\\"), "d:/suite/");
  EXPECT_EQ(directory_with_separator("/suite"), "/suite/");
  reset_retoucher();
  rt().path_prefix = "images/";
  EXPECT_EQ(complete_path("a.rgb"), "images/a.rgb");
  EXPECT_EQ(complete_path("./a.rgb"), "./a.rgb");
  EXPECT_EQ(complete_path("/abs/a.rgb"), "/abs/a.rgb");
  // A name is never cut, however long.
  const std::string longer(300, 'n');
  EXPECT_EQ(complete_path(longer.c_str()), "images/" + longer);
  EXPECT_EQ(short_file_name("/a/b\\averyveryverylongname.rgb"), "averyveryverylongnam");
  EXPECT_EQ(short_file_name(""), "");
}

TEST(Areas, CornersOrderedAndHeldInsideTheImage) {
  struct Case {
    int x0, y0, x1, y1;
    int w0, h0, w1, h1;
  };
  const Case cases[] = {
      {5, 6, 1, 2, 1, 2, 5, 6},            // swapped
      {0, 0, 200, 300, 0, 0, 99, 49},      // beyond the far edge
      {-20, -5, 10, 10, 0, 0, 10, 10},     // negative corner
      {150, 70, 180, 90, 99, 49, 99, 49},  // both beyond: the last pixel, never x0 > x1
  };
  for (const Case& c : cases) {
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    order_area_corners(100, 50, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, c.w0);
    EXPECT_EQ(y0, c.h0);
    EXPECT_EQ(x1, c.w1);
    EXPECT_EQ(y1, c.h1);
  }
}

TEST(Coordinates, CentreAndZoomTwo) {
  reset_retoucher();
  Retoucher& r = rt();
  for (int b = 0; b < RT_BANDS; ++b) clear_band(b);
  RtWindow& w = r.windows[3];
  w.flags = WIN_PICTURE_FLAGS;
  w.size_x = 200, w.size_y = 100, w.offset_x = 40, w.offset_y = 30, w.zoom = 2.0;
  w.bands[0] = w.bands[1] = w.bands[2] = 0;
  r.bands[0].bytes = 1;
  r.selected = 3;
  int x = 0, y = 0;
  window_to_image_pixel(100, 50, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  window_to_image_pixel(110, 50, &x, &y);
  EXPECT_EQ(x, 45);
  int wx = 0, wy = 0;
  image_to_window_pixel(45, 30, &wx, &wy);
  EXPECT_EQ(wx, 110);
  EXPECT_EQ(wy, 50);
  // Subsampled by 3 from a file area starting at 10, 20.
  r.bands[0].increment = 3;
  r.bands[0].file_area[0] = 10, r.bands[0].file_area[1] = 20;
  window_to_file_pixel(110, 50, &x, &y);
  EXPECT_EQ(x, 45 * 3 + 10);
  EXPECT_EQ(y, 30 * 3 + 20);
  // A window without PICTURE gives the origin.
  w.flags = WIN_HISTOGRAM_FLAGS;
  window_to_image_pixel(110, 50, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(Coordinates, OrientationTurnsTheMatrix) {
  reset_retoucher();
  clear_band(0);
  RtBand& b = rt().bands[0];
  b.orientation = ORIENT_RIGHT | ORIENT_BOTTOM | ORIENT_ROW_MAJOR;  // 7: LR row major
  reset_band_matrix(0);
  EXPECT_EQ(b.matrix[0], -1.0);
  EXPECT_EQ(b.matrix[5], -1.0);
  b.orientation = 0;  // UL column major: columns 0 and 1 exchanged
  reset_band_matrix(0);
  EXPECT_EQ(b.matrix[0], 0.0);
  EXPECT_EQ(b.matrix[1], 1.0);
  EXPECT_EQ(b.matrix[4], 1.0);
}

TEST(Fitting, OverviewScale) {
  reset_retoucher();
  rt().layout.overview_w = 400, rt().layout.overview_h = 300;
  int w = 3000, h = 1000;
  EXPECT_DOUBLE_EQ(fit_image_to_screen(&w, &h), 400.0 / 3000);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 133);
  w = 300, h = 200;
  EXPECT_DOUBLE_EQ(fit_image_to_screen(&w, &h), 1.0);
  EXPECT_EQ(w, 300);
}

TEST(Bands, MasksFreeBandsAndSharedBands) {
  reset_retoucher();
  Retoucher& r = rt();
  for (int b = 0; b < RT_BANDS; ++b) clear_band(b);
  EXPECT_EQ(band_mask(0, 1, 2), 0x7);
  EXPECT_EQ(band_mask(-1, 4, 4), 0x11);
  EXPECT_EQ(find_free_band(0), 0);
  EXPECT_EQ(find_free_band(40), 40);
  r.bands[0].bytes = 10, r.bands[1].bytes = 10;
  EXPECT_EQ(find_free_band(0), 2);
  // A grey window (one band three times) shared with another window in the red slot.
  r.windows[1].flags = WIN_PICTURE_FLAGS;
  r.windows[1].bands[0] = r.windows[1].bands[1] = r.windows[1].bands[2] = 0;
  r.windows[2].flags = WIN_PICTURE_FLAGS;
  r.windows[2].bands[0] = 0, r.windows[2].bands[1] = r.windows[2].bands[2] = 1;
  free_window_bands(1);
  EXPECT_EQ(r.bands[0].bytes, 10u) << "window 2 still shows band 0 as red";
  r.windows[2].flags = 0;
  free_window_bands(1);
  EXPECT_EQ(r.bands[0].bytes, 0u);
  EXPECT_EQ(r.bands[1].bytes, 10u);
}

TEST(Modified, OverviewMarksItsPictureWindow) {
  reset_retoucher();
  Retoucher& r = rt();
  r.windows[5].flags = WIN_OVERVIEW_FLAGS;
  r.windows[5].partner = 4;
  set_window_modified(5, 1);
  EXPECT_EQ(r.windows[4].modified, 1);
  EXPECT_EQ(r.windows[5].modified, 0);
  set_window_modified(-1, 1);  // nothing
}

}  // namespace
