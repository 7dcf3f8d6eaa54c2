// The merge's pieces: the scan conversion of a rectangle (the outline rows and columns are
// not merged), deleting listed points, the typed number list, a merge of a shifted copy
// (fit, spans, warp) against the documented sampling at each merged pixel, and the polygon
// input and point marks on a picture window.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "platform/win/window.h"
#include "retoucher/geomfit.h"
#include "retoucher/merge.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/warp.h"

namespace {

TEST(Merge, RectangleSpans) {
  const int rect[] = {10, 10, 10, 30, 20, 30, 20, 10, 10, 10};
  std::vector<int> spans;
  ASSERT_EQ(poly_to_rast(rect, 5, &spans), 0);
  std::vector<int> want;
  for (int row = 11; row <= 19; ++row) want.insert(want.end(), {row, 11, 30});
  want.push_back(-1);
  EXPECT_EQ(spans, want);
  // Vertices in the other order give the same interior.
  const int back[] = {10, 10, 20, 10, 20, 30, 10, 30, 10, 10};
  ASSERT_EQ(poly_to_rast(back, 5, &spans), 0);
  EXPECT_EQ(spans, want);
  // Two shallow edges meeting at (10, 10) on the left side: their runs on row 10 are
  // columns 10-11 and 9-10, so the interior starts at column 12.
  const int zigzag[] = {5, 40, 5, 20, 10, 10, 15, 0, 15, 40, 5, 40};
  ASSERT_EQ(poly_to_rast(zigzag, 6, &spans), 0);
  bool found = false;
  for (size_t i = 0; i + 2 < spans.size(); i += 3)
    if (spans[i] == 10) {
      EXPECT_EQ(spans[i + 1], 12);
      EXPECT_EQ(spans[i + 2], 40);
      found = true;
    }
  EXPECT_TRUE(found);
  // A diagonal edge: the interior runs between the two outline runs of each row.
  int start = 0, width = 0;
  edge_run(0, 0, 10, 5, 4, &start, &width);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(width, 1);
  edge_run(0, 0, 2, 10, 1, &start, &width);  // shallow: n 11 over m 3 rows
  EXPECT_EQ(start, 4);
  EXPECT_EQ(width, 3);
}

TEST(Merge, DeleteAndList) {
  int list[16];
  EXPECT_EQ(parse_int_list("  1, 3", list, 16), 2);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(parse_int_list("4;;5\t 6 ,7", list, 3), 3);
  EXPECT_EQ(list[2], 6);
  EXPECT_EQ(parse_int_list("", list, 16), 0);
  struct Case {
    std::vector<int> numbers;
    const char* typed;
    std::vector<int> left;
  };
  const Case cases[] = {{{0, 1, 2, 3, 4}, "1 3", {0, 2, 4}},
                        {{0, 1, 1, 2}, "1", {0, 1, 2}},
                        {{0, 1, 1, 2}, "1 1", {0, 2}},
                        {{0, 1, 2}, "7", {0, 1, 2}}};
  for (const Case& c : cases) {
    std::vector<int> numbers = c.numbers;
    const int n = int(numbers.size());
    std::vector<double> in(size_t(2 * n)), out(size_t(2 * n)), w(size_t(2 * n), 1.0);
    for (int i = 0; i < n; ++i) in[size_t(2 * i)] = out[size_t(2 * i + 1)] = 100 + i;
    int observations = 2 * n;
    const int k = parse_int_list(c.typed, list, 16);
    delete_points(in.data(), out.data(), w.data(), numbers.data(), &observations, list, k);
    ASSERT_EQ(observations, 2 * int(c.left.size())) << c.typed;
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(numbers[i], c.left[i]) << c.typed;
      // The points move with their numbers (the i-th original carried 100 + i).
      EXPECT_EQ(in[2 * i] >= 100, true);
    }
  }
  // "1 3" removes point 3 first, then point 1: the survivors keep their coordinates.
  int numbers[5] = {0, 1, 2, 3, 4};
  double in[10], out[10], w[10];
  for (int i = 0; i < 10; ++i) in[i] = i, out[i] = -i, w[i] = 1;
  int observations = 10;
  const int k = parse_int_list("1 3", list, 16);
  delete_points(in, out, w, numbers, &observations, list, k);
  EXPECT_EQ(in[2], 4);
  EXPECT_EQ(in[4], 8);
  EXPECT_EQ(out[5], -9);
}

TEST(Merge, ShiftedCopy) {
  constexpr int W = 50, H = 40, kBackground = 17;
  const std::string dir = editortest::scratch_dir();
  const std::string src = dir + "/merge_src.pgm";
  ASSERT_EQ(std::system(("/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py plasma " + src + " 50 40").c_str()), 0);
  editortest::Grey plasma;
  ASSERT_TRUE(editortest::read_pgm(src, &plasma));
  const std::vector<uint8_t>& input = plasma.px;
  // The Output image shows the Input shifted by 3 rows and 5 columns: control points at
  // the same features, five of them.
  const double in_pts[] = {5, 5, 30, 8, 12, 40, 33, 35, 20, 20};
  std::vector<double> out_pts, w(10, 1.0), v(10);
  for (int i = 0; i < 5; ++i) out_pts.insert(out_pts.end(), {in_pts[2 * i] + 3, in_pts[2 * i + 1] + 5});
  double inverse[6], se;
  ASSERT_EQ(trans_it(out_pts.data(), in_pts, w.data(), 5, 1, inverse, v.data(), &se), 0);
  const int poly[] = {10, 10, 10, 30, 20, 30, 20, 10, 10, 10};
  std::vector<int> spans;
  ASSERT_EQ(poly_to_rast(poly, 5, &spans), 0);
  for (int method : {WARP_NEAREST, WARP_BILINEAR, WARP_CUBIC}) {
    std::vector<uint8_t> output(W * H, kBackground);
    ASSERT_EQ(splice_it(input.data(), output.data(), H, W, H, W, spans.data(), inverse, 1, method, -0.5, WARP_BYTES), 0);
    const std::string got = dir + "/merge_got.pgm";
    ASSERT_TRUE(editortest::write_pgm(got, editortest::Grey{W, H, output}));
    char coefficients[512];
    std::snprintf(coefficients, sizeof coefficients, "%.17g %.17g %.17g %.17g %.17g %.17g", inverse[0], inverse[1],
                  inverse[2], inverse[3], inverse[4], inverse[5]);
    const std::string cmd = "/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py merge " + src + " " + got + " " +
                            std::to_string(method) + " -0.5 11 19 11 29 " + std::to_string(kBackground) + " " +
                            coefficients;
    EXPECT_EQ(editortest::run_output(cmd), "0") << "method " << method;
    // Inside, the Input's feature at (r - 3, c - 5): exactly by nearest neighbour, within
    // one level by cubic convolution on the smooth image.
    if (method == WARP_NEAREST)
      for (int r = 11; r <= 19; ++r)
        for (int c = 11; c <= 29; ++c) ASSERT_EQ(output[size_t(r * W + c)], input[size_t((r - 3) * W + c - 5)]);
    if (method == WARP_CUBIC) EXPECT_NEAR(output[15 * W + 20], input[12 * W + 15], 1);
  }
}

}  // namespace

namespace {

// A 40 x 30 black band shown at zoom 1 in picture window `*window` (the active one).
void open_black_window(int* window) {
  Retoucher& r = rt();
  editortest::show_band(0, editortest::Grey{40, 30, std::vector<uint8_t>(1200, 0)});
  int w = -1;
  Create_win_ex(kWinSizingFrame | kWinCaption, 0, "polygon", 10, 40, 209, 199, &w);
  Display_win(w);
  Set_win_color_mode(w, kLayerTrueColour);
  RtWindow& rec = r.windows[size_t(w)];
  rec.flags = WIN_PICTURE_FLAGS;
  rec.bands[0] = rec.bands[1] = rec.bands[2] = 0;
  r.selected = r.active = w;
  update_window_geometry();
  rec.zoom = 1.0, rec.offset_x = 20, rec.offset_y = 15;
  draw_window_area(0, 0, rec.size_x - 1, rec.size_y - 1);
  *window = w;
}

// The window position of image pixel (x, y)'s centre.
void centre_of(int window, int x, int y, int* wx, int* wy) {
  Retoucher& r = rt();
  const int keep = r.selected;
  r.selected = window;
  image_to_window_xy(x + 0.5, y + 0.5, wx, wy);
  r.selected = keep;
}

void click(int window, int x, int y, bool reset = false) {
  int wx = 0, wy = 0;
  centre_of(window, x, y, &wx, &wy);
  Post_button_event(window, wx, wy, reset ? kButtonRight : kButtonLeft, 2, 0);
}

TEST(Merge, PolygonInputAndMarks) {
  editortest::run_editor([] {
    int w = -1;
    open_black_window(&w);
    // Four points, a reset closing the polygon, a data point accepting it.
    const int points[4][2] = {{5, 4}, {30, 4}, {30, 20}, {5, 20}};
    for (const auto& p : points) click(w, p[0], p[1]);
    click(w, 0, 0, true);
    click(w, 10, 10);
    int v[2 * MERGE_MAX_VERTICES], count = 0;
    ASSERT_EQ(input_polygon("Draw area", v, &count, MERGE_MAX_VERTICES, " "), 1);
    ASSERT_EQ(count, 5);
    const int want[10] = {4, 5, 4, 30, 20, 30, 20, 5, 4, 5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], want[i]) << i;
    POINT origin{0, 0};
    ClientToScreen(Inq_win_hwnd(w), &origin);
    auto lit = [&](const editortest::Rgb& screen, int x, int y) {
      int wx = 0, wy = 0;
      centre_of(w, x, y, &wx, &wy);
      const int sx = origin.x + wx, sy = origin.y + wy;
      return screen.at(sx, sy, 0) + screen.at(sx, sy, 1) + screen.at(sx, sy, 2) > 0;
    };
    // The accepted polygon's outline stays drawn.
    editortest::Rgb screen = editortest::screen_rgb();
    EXPECT_TRUE(lit(screen, 12, 4) && lit(screen, 30, 12) && lit(screen, 5, 12));
    // At the maximum less one vertex the input closes without a reset (room is left for
    // the closing vertex).
    for (const auto& p : points) click(w, p[0], p[1]);
    click(w, 10, 10);
    int small[2 * 5];
    ASSERT_EQ(input_polygon("Draw area", small, &count, 5, " "), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(small[8], 4);
    // Two points and a reset: not a polygon; a maximum below three: nothing asked.
    click(w, 5, 4);
    click(w, 9, 9);
    click(w, 0, 0, true);
    EXPECT_EQ(input_polygon("Draw area", v, &count, MERGE_MAX_VERTICES, " "), 0);
    EXPECT_EQ(input_polygon("Draw area", v, &count, 2, " "), 0);
    // A polygon rejected: its lines (and here those of the first) are erased.
    for (const auto& p : points) click(w, p[0], p[1]);
    click(w, 0, 0, true);
    click(w, 0, 0, true);
    EXPECT_EQ(input_polygon("Draw area", v, &count, MERGE_MAX_VERTICES, " "), 0);
    screen = editortest::screen_rgb();
    for (int x = 5; x <= 30; ++x) EXPECT_FALSE(lit(screen, x, 4)) << "erased at " << x;
    // The cross: strokes from 2 to 6 pixels out (the window's line drawing leaves a line's
    // last pixel), the centre and its neighbours untouched.
    draw_cross_mark(w, 20, 15);
    screen = editortest::screen_rgb();
    for (int d = 2; d < 6; ++d) {
      EXPECT_TRUE(lit(screen, 20 - d, 15) && lit(screen, 20 + d, 15)) << d;
      EXPECT_TRUE(lit(screen, 20, 15 - d) && lit(screen, 20, 15 + d)) << d;
    }
    EXPECT_FALSE(lit(screen, 20, 15) || lit(screen, 21, 15) || lit(screen, 20, 14) || lit(screen, 19, 16));
    // The refine mark: from one pixel right and below to (3, 1), (1, 3) and (4, 4).
    draw_refine_mark(w, 5, 5);
    screen = editortest::screen_rgb();
    const int on[][2] = {{6, 6}, {7, 6}, {6, 7}, {7, 7}, {8, 8}};
    for (const auto& p : on) EXPECT_TRUE(lit(screen, p[0], p[1])) << p[0] << "," << p[1];
    EXPECT_FALSE(lit(screen, 5, 5) || lit(screen, 10, 10) || lit(screen, 9, 6));
  });
}

}  // namespace
