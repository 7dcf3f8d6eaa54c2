// The colour chooser on the window layer, headless at 24 bits: its look against the image
// chooser_look.py makes from the drawing rules, the conversions against Python's colorsys,
// presses on the swatch and the bars, small changes, the hue's wrap and the ramps a drag
// defers to the release.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "forms/rgb.h"
#include "forms/tests/layer_harness.h"
#include "mated/colorbar.h"

namespace {

using namespace layertest;

constexpr uint32_t kBackground = 0x404040;
constexpr int kWinW = 360, kWinH = 120;

class Chooser : public LayerTest {
 protected:
  // A true-colour window of kWinW x kWinH filled with the background, drawn at gamma 1.
  static int make_window() {
    RGB_gamma_value = 1.0;
    const int w = shown_window(40, 40, 40 + kWinW - 1, 40 + kWinH - 1);
    RGB_init(w, 24);
    RGB_win_init(w);
    Set_fg_color(w, 0, RGB_nearest(0x40, 0x40, 0x40));
    Fill_rect(w, 0, 0, kWinW - 1, kWinH - 1);
    Enable_events(BUTTON_EVENT);
    return w;
  }
  void TearDown() override {
    RGB_gamma_value = 2.05;
    LayerTest::TearDown();
  }
  // The pointer at screen x, y with the left button pressed there, the press taken as a
  // form's button handler takes it.
  static void press_at(int x, int y) {
    move_to(x, y);
    button(PLAT_BUTTON_LEFT, true, 300);
    uint32_t bit = 0;
    Wait_for_next_event(BUTTON_EVENT, &bit);
    int w = 0, bx = 0, by = 0, b = 0, t = 0, time = 0;
    EXPECT_EQ(Get_button_data(&w, &bx, &by, &b, &t, &time), 0);
    EXPECT_EQ(t, 1);
  }
  // A drag on the chooser: pressed at x, y of the window, moved along the row to each of
  // `moves` 300 ms apart, released 300 ms after the last; colorbar_press's result.
  static int drag(colorbar* bar, int w, int x, int y, std::initializer_list<int> moves,
                  double* r, double* g, double* b) {
    const POINT o = origin_of(w);
    press_at(o.x + x, o.y + y);
    DWORD t = GetTickCount();
    for (int to : moves) plat_schedule_mouse_move(t += 300, o.x + to, o.y + y);
    plat_schedule_button(t + 300, PLAT_BUTTON_LEFT, false);
    return colorbar_press(bar, x, y, r, g, b, 0);
  }
  static std::string dump(int w, const std::string& name) {
    const std::string path = ::testing::TempDir() + name + ".ppm";
    EXPECT_TRUE(write_area(path, screen_pixels(), origin_of(w), kWinW, kWinH));
    return path;
  }
  // The documented look of a chooser at x, y, cw x ch showing the six values given.
  static std::string look(const std::string& name, int x, int y, int cw, int ch, const double v[6]) {
    const std::string path = ::testing::TempDir() + name + "_look.ppm";
    char command[1024];
    std::snprintf(command, sizeof command,
                  "/usr/bin/python3 " MATED_TEST_DIR "/chooser_look.py '%s' %d %d %d %d %d %d "
                  "%.17g %.17g %.17g %06x %.17g %.17g %.17g",
                  path.c_str(), kWinW, kWinH, x, y, cw, ch, v[0], v[1], v[2], kBackground, v[3],
                  v[4], v[5]);
    EXPECT_EQ(std::system(command), 0) << command;
    return path;
  }
  static void expect_look(int w, const colorbar* c, const std::string& name) {
    EXPECT_EQ(differing_pixels(dump(w, name), look(name, c->x, c->y, c->width, c->height, c->value)), 0)
        << name;
  }
  // `body` on the screen of 24 bits with the chooser of (0.8, 0.3, 0.1) at 10, 10 of
  // 300 x 62 in the window of make_window, freed afterwards.
  void with_chooser(int flags, const std::function<void(int w, colorbar* bar)>& body) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          colorbar* bar = colorbar_create(w, 10, 10, 300, 62, 0.8, 0.3, 0.1, flags);
          ASSERT_TRUE(bar);
          body(w, bar);
          colorbar_free(bar);
        },
        24);
  }
};

TEST(ColourConversions, AgreeWithColorsysWhereTheModelsMeet) {
  // colorsys's hue, saturation and value of a grid of colours, from Python itself.
  FILE* p = popen(
      "/usr/bin/python3 -c \"import colorsys\n"
      "for r in range(0, 11):\n"
      " for g in range(0, 11):\n"
      "  for b in range(0, 11):\n"
      "   h, s, v = colorsys.rgb_to_hsv(r / 10, g / 10, b / 10)\n"
      "   print(r / 10, g / 10, b / 10, repr(h), repr(s), repr(v))\"",
      "r");
  ASSERT_TRUE(p);
  int rows = 0;
  double r, g, b, ph, ps, pv;
  while (std::fscanf(p, "%lf %lf %lf %lf %lf %lf", &r, &g, &b, &ph, &ps, &pv) == 6) {
    ++rows;
    double h, w, v;
    rgb_to_hsv(r, g, b, &h, &w, &v);
    EXPECT_NEAR(v, pv, 1e-12) << r << " " << g << " " << b;
    if (pv > 0) {
      EXPECT_NEAR(w, 1 - ps, 1e-12) << r << " " << g << " " << b;
    }
    // The hue is linear in the component ratio: it meets colorsys's at the primaries and
    // secondaries only.
    const bool corner = (r == 0 || r == pv) && (g == 0 || g == pv) && (b == 0 || b == pv) &&
                        ps == 1 && pv > 0;
    if (corner) {
      EXPECT_NEAR(h, ph, 1e-12) << r << " " << g << " " << b;
    }
    double r2, g2, b2;
    hsv_to_rgb(h, w, v, &r2, &g2, &b2);
    EXPECT_NEAR(r2, r, 1e-12);
    EXPECT_NEAR(g2, g, 1e-12);
    EXPECT_NEAR(b2, b, 1e-12);
  }
  pclose(p);
  EXPECT_EQ(rows, 11 * 11 * 11);
}

TEST(ColourConversions, EdgeCases) {
  struct Case {
    double r, g, b, h, w, v;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},            // black
      {0.3, 0.3, 0.3, 0, 1, 0.3},    // grey
      {1, 1, 1, 0, 1, 1},            // white
      {1, 0.5, 0, 1.0 / 9, 0, 1},    // colorsys gives 1/12
      {0, 1, 0, 1.0 / 3, 0, 1},
      {0, 0, 1, 2.0 / 3, 0, 1},
      {1, 0, 1, 5.0 / 6, 0, 1},
  };
  for (const Case& c : cases) {
    double h, w, v;
    rgb_to_hsv(c.r, c.g, c.b, &h, &w, &v);
    EXPECT_NEAR(h, c.h, 1e-15) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(w, c.w, 1e-15);
    EXPECT_NEAR(v, c.v, 1e-15);
  }
}

TEST_F(Chooser, LookFollowsTheDrawingRules) {
  struct Case {
    const char* name;
    int x, y, width, height;
    double r, g, b;
  } cases[] = {
      {"tall", 10, 10, 300, 62, 0.8, 0.3, 0.1},   // height mod 3 of 2: the bars one lower
      {"grey", 4, 4, 340, 90, 0.5, 0.5, 0.5},
      {"out_of_range", 10, 10, 300, 60, 1.5, -0.2, 0.4},  // markers kept inside the ramps
      {"narrow", 10, 10, 68, 60, 0.2, 0.6, 0.9},   // columns of 4: ramps draw nothing
      {"wide", 0, 0, 360, 30, 0, 0, 1},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        const int w = make_window();
        for (const Case& c : cases) {
          Set_fg_color(w, 0, RGB_nearest(0x40, 0x40, 0x40));
          Fill_rect(w, 0, 0, kWinW - 1, kWinH - 1);
          colorbar* bar = colorbar_create(w, c.x, c.y, c.width, c.height, c.r, c.g, c.b, 0);
          ASSERT_TRUE(bar);
          expect_look(w, bar, c.name);
          colorbar_free(bar);
        }
      },
      24);
}

TEST_F(Chooser, SwatchPressesAndSmallChangesDrawNothing) {
  with_chooser(COLORBAR_SHOW_NUMBERS, [&](int w, colorbar* bar) {
    const std::vector<uint32_t> before = screen_pixels();
    double r = -1, g = -1, b = -1;
    EXPECT_EQ(colorbar_press(bar, bar->xs + 10, bar->y0 + 20, &r, &g, &b, 1), 1);
    EXPECT_EQ(r, 0.8);
    EXPECT_EQ(g, 0.3);
    EXPECT_EQ(b, 0.1);
    // Above the bars: nothing either.
    EXPECT_EQ(colorbar_press(bar, bar->xl + 20, bar->y0 - 1, &r, &g, &b, 1), 0);
    double h, wh, v;
    rgb_to_hsv(0.803, 0.297, 0.103, &h, &wh, &v);
    colorbar_set(bar, 0.803, 0.297, 0.103, h, wh, v);
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_EQ(bar->value[COLORBAR_RED], 0.8);
    // The numbers are written over the swatch in white on a dark colour.
    colorbar_reset(bar, 0.1, 0.1, 0.1);
    const std::vector<uint32_t> px = screen_pixels();
    const POINT o = origin_of(w);
    int white = 0;
    for (int y = bar->y0 + 2; y <= bar->y0 + bar->sh - 3; ++y)
      for (int x = bar->xs + 2; x <= bar->xs + bar->sw - 3; ++x)
        white += screen_pixel(px, o.x + x, o.y + y) == 0xFFFFFF;
    EXPECT_GT(white, 20);
    colorbar_free(nullptr);
    colorbar_set(nullptr, 0, 0, 0, 0, 0, 0);
  });
}

TEST_F(Chooser, PressOnABarSetsItsValueAndTheOtherColumn) {
  with_chooser(0, [&](int w, colorbar* bar) {
    const int start = bar->xl + 2, end = bar->xs - 3;
    double r, g, b;
    // The green bar at a quarter of its range.
    const int x = start + (end - start) / 4;
    EXPECT_EQ(colorbar_press(bar, x, bar->y0 + bar->bh + 5, &r, &g, &b, 1), 0);
    EXPECT_DOUBLE_EQ(g, double(x - start) / double(end - start));
    EXPECT_EQ(r, 0.8);
    double h, wh, v;
    rgb_to_hsv(r, g, b, &h, &wh, &v);
    EXPECT_EQ(bar->value[COLORBAR_HUE], h);
    // Past the end of the blue bar: clamped to 1.
    EXPECT_EQ(colorbar_press(bar, bar->xs - 1, bar->y0 + 2 * bar->bh + 5, &r, &g, &b, 1), 0);
    EXPECT_EQ(b, 1.0);
    // The value bar: the colour follows from the right column.
    const int rs = bar->xr + 2, re = bar->xe - 3;
    EXPECT_EQ(colorbar_press(bar, rs, bar->y0 + 2 * bar->bh + 5, &r, &g, &b, 1), 0);
    EXPECT_EQ(r + g + b, 0.0);
    expect_look(w, bar, "after_presses");
    (void)re;
  });
}

TEST_F(Chooser, DeferredRampsAreDrawnWhenRedrawComesBack) {
  with_chooser(0, [&](int w, colorbar* bar) {
    const POINT o = origin_of(w);
    // A column of the whiteness bar's ramp away from its markers.
    const int wy = bar->y0 + bar->bh + bar->bh / 2, wx = bar->xe - 6;
    const uint32_t ramp_before = screen_pixel(screen_pixels(), o.x + wx, o.y + wy);
    bar->redraw_enabled = 0;
    double h, wh, v;
    rgb_to_hsv(0.1, 0.3, 0.8, &h, &wh, &v);
    colorbar_set(bar, 0.1, 0.3, 0.8, h, wh, v);
    EXPECT_EQ(screen_pixel(screen_pixels(), o.x + wx, o.y + wy), ramp_before);
    EXPECT_EQ(bar->pending_whiteness, 1);
    EXPECT_EQ(bar->pending_value, 1);
    // The red marker moved all the same: its light column at 0.1.
    const int mx = bar->xl + 2 + int((bar->cw - 7) * 0.1);
    EXPECT_EQ(screen_pixel(screen_pixels(), o.x + mx, o.y + bar->y0 + 3), 0xDDEEEEu);
    bar->redraw_enabled = 1;
    colorbar_set(bar, 0.1, 0.3, 0.8, h, wh, v);
    EXPECT_EQ(bar->pending_whiteness, 0);
    EXPECT_NE(screen_pixel(screen_pixels(), o.x + wx, o.y + wy), ramp_before);
    expect_look(w, bar, "deferred");
  });
}

TEST_F(Chooser, DragsFollowThePointerAndTheHueWraps) {
  with_chooser(0, [&](int w, colorbar* bar) {
    // The red bar, dragged from its middle to 40 % with a stop on the way.
    const int start = bar->xl + 2, end = bar->xs - 3, ry = bar->y0 + 8;
    const int target = start + (end - start) * 2 / 5;
    double r, g, b;
    EXPECT_EQ(drag(bar, w, (start + end) / 2, ry, {start + 5, target}, &r, &g, &b), 0);
    EXPECT_DOUBLE_EQ(r, double(target - start) / double(end - start));
    EXPECT_EQ(g, 0.3);
    EXPECT_EQ(bar->pending_whiteness + bar->pending_value, 0);
    expect_look(w, bar, "dragged");
    // The hue, dragged 2 pixels past its end, goes on from its start.
    const int hs = bar->xr + 2, he = bar->xe - 3, hy = bar->y0 + 8;
    EXPECT_EQ(drag(bar, w, he - 10, hy, {he + 2}, &r, &g, &b), 0);
    EXPECT_DOUBLE_EQ(bar->value[COLORBAR_HUE], 2.0 / double(he - hs));
    int px = 0, py = 0, inside = 0;
    Inq_mouse_in_win(w, &px, &py, &inside);
    EXPECT_EQ(px, hs + 2);
    expect_look(w, bar, "hue_wrapped");
  });
}

}  // namespace
