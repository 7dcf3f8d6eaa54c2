// Sliders, dials, gauges and scroll bars: value printing and snapping, the step codes and
// layouts of scroll bars, the lit segments of gauges, the dial's angles, ranges of nothing
// (no division by zero), typed slider values, a slider drag with its linked text, and a
// held scroll button repeating on the fake clock.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "forms/fi_values.h"
#include "forms/tests/forms_harness.h"
#include "platform/win/window_input.h"

namespace {

using namespace formstest;
using layertest::origin_of;
using layertest::screen_pixel;
using layertest::screen_pixels;

class ValueGadgets : public FormsTest {};

std::vector<double>* g_values = nullptr;
int record_value(intptr_t, int, double value, FI_form*) {
  g_values->push_back(value);
  return 0;
}
double g_value_gadgets_notified = 0;
int g_notifications = 0;
int value_gadgets_record_notify(intptr_t, int, double value, FI_form*) {
  g_value_gadgets_notified = value;
  ++g_notifications;
  return 0;
}

// Puts the pointer on a form's point and lets the clock run on a second: the time then.
DWORD pointer_on(FI_form* f, int x, int y) {
  Enable_events(BUTTON_EVENT);
  const POINT o = origin_of(f->window);
  plat_inject_mouse_move(o.x + x, o.y + y);
  Pump_messages();
  plat_clock_advance(1000);
  return GetTickCount();
}

// Hands the button events to the forms library until the form's program is notified.
void run_until_notified() {
  while (g_notifications == 0) {
    uint32_t kind = 0;
    Wait_for_next_event(BUTTON_EVENT, &kind);
    FI_process_event(kind);
  }
}

TEST_F(ValueGadgets, SliderValues) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 200);
    FI_gadget* s = add_gadget(f, FI_SLIDER, 12, 10, 10, 210, 40);
    s->orientation = 1;
    struct SnapCase {
      float increment;
      int decimals;
      double value, snapped;
    };
    for (const SnapCase& c : {SnapCase{0.5f, 1, 3.78, 3.5}, {0.5f, 1, -3.78, -3.5},
                              {0.3f, 0, 3.78, 3.0}, {0.7f, 1, 1.45, 1.4}, {2.0f, 0, 7.9, 6.0}}) {
      s->increment = c.increment;
      s->decimals = uint8_t(c.decimals);
      EXPECT_DOUBLE_EQ(FIslider_snap(s, c.value), c.snapped)
          << c.value << " by " << c.increment << " at " << c.decimals;
    }
    // Printing holds the whole text, also where the field is wide and the decimals many.
    struct FormatCase {
      int width, decimals;
      double value;
      std::string text;
    };
    const FormatCase formats[] = {
        {15, 99, 0, "0." + std::string(99, '0')},
        {15, 1, -1.5, "-1.5"},
        {6, 2, 2.3456, "2.35"},
        {0, 0, 1e300, std::string("1") + std::string(300, '0')},
    };
    for (const FormatCase& c : formats) {
      s->field_width = uint8_t(c.width);
      s->decimals = uint8_t(c.decimals);
      const std::string text = FIslider_format(s, c.value);
      EXPECT_EQ(text.size(), c.text.size()) << c.width << "." << c.decimals;
      EXPECT_EQ(text.substr(0, 8), c.text.substr(0, 8));
    }
    // Set value keeps the printed decimals, then the range.
    s->field_width = 0;
    s->decimals = 2;
    s->low = 0;
    s->high = 10;
    FIslider_layout(s);
    struct SetCase {
      double set, stored;
    };
    for (const SetCase& c : {SetCase{2.3456, 2.35}, {12.5, 10}, {-4, 0}}) {
      EXPECT_EQ(FIg_set_value(f, 12, c.set), 0);
      EXPECT_DOUBLE_EQ(s->value, c.stored) << c.set;
    }
    // A reversed slider stores the flipped value and reports 10 at its start end.
    s->display_mode = 0x8;
    FIg_set_value(f, 12, 7);
    EXPECT_DOUBLE_EQ(s->value, 3);
    FIg_set_value(f, 12, 3);  // the stored number, but not the shown one
    EXPECT_DOUBLE_EQ(s->value, 7);
    FIslider_layout(s);
    const int start = FIslider_value_to_pos(s, s->low);
    EXPECT_DOUBLE_EQ(FIg_flip_slider_value(s, FIslider_pos_to_value(s, start)), 10);

    // Nothing to divide by: the puck stays at the start and the value at low.
    s->display_mode = 0;
    s->high = s->low = 5;
    FIslider_layout(s);
    EXPECT_EQ(FIslider_value_to_pos(s, 5), 10 + s->start_space);
    s->high = 100;
    s->x2 = s->x1;  // a track of no pixels
    FIslider_layout(s);
    EXPECT_DOUBLE_EQ(FIslider_pos_to_value(s, 50), 5);
    FIf_delete(f);
  });
}

TEST_F(ValueGadgets, TypedSliderValues) {
  run_forms([&] {
    g_notifications = 0;
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
    FI_form* f = blank_form(0, 0, 300, 200, value_gadgets_record_notify);
    ASSERT_EQ(FIf_display(f), 0);
    FI_gadget* s = add_gadget(f, FI_SLIDER, 12, 10, 10, 210, 40);
    s->high = 1e30;
    s->decimals = 1;
    FIg_recompute(f, 12);
    struct TypeCase {
      std::string keys;
      double value;
    };
    const TypeCase cases[] = {
        {"12.5\t", 12.5},
        {std::string(20, '1') + "\t", 1111111111111111111.0},
    };
    for (const TypeCase& c : cases) {
      for (char k : c.keys) Post_keyboard_event(1, &k);
      g_notifications = 0;
      EXPECT_EQ(FIg_begin_input(s, 1, 0), 0);
      EXPECT_EQ(g_notifications, 1) << c.keys;
      EXPECT_DOUBLE_EQ(g_value_gadgets_notified, c.value) << c.keys;
    }
    FIf_delete(f);
  });
}

TEST_F(ValueGadgets, SliderDragSnapsAndLinks) {
  run_forms([&] {
    std::vector<double> values;
    g_values = &values;
    g_notifications = 0;
    FI_form* f = blank_form(100, 100, 300, 200, value_gadgets_record_notify);
    FI_gadget* s = add_gadget(f, FI_SLIDER, 12, 10, 10, 250, 50);
    FI_gadget* text = add_gadget(f, FI_TEXT, 13, 10, 60, 250, 80);
    s->orientation = 1;
    s->high = 100;
    s->increment = 10;
    s->linked = 13;
    FIg_set_continuous_routine(f, 12, record_value);
    FIg_recompute(f, 12);
    ASSERT_EQ(FIf_display(f), 0);
    const int left = int(s->x1) + s->start_space;
    auto x_of = [&](double v) { return left + int(v / 100 * s->track_length) + s->puck_length / 2; };
    const int y = 30;
    const DWORD t = pointer_on(f, x_of(0), y);
    const POINT o = origin_of(f->window);
    plat_schedule_button(t + 10, PLAT_BUTTON_LEFT, true);
    plat_schedule_mouse_move(t + 400, o.x + x_of(37), o.y + y);
    plat_schedule_mouse_move(t + 500, o.x + x_of(84), o.y + y);
    // Far outside: back to the start value; and in again.
    plat_schedule_mouse_move(t + 600, o.x + x_of(50), o.y + y + 200);
    plat_schedule_mouse_move(t + 700, o.x + x_of(64), o.y + y);
    plat_schedule_button(t + 800, PLAT_BUTTON_LEFT, false);
    run_until_notified();
    EXPECT_EQ(values, (std::vector<double>{30, 80, 0, 60}));
    EXPECT_DOUBLE_EQ(g_value_gadgets_notified, 60);
    EXPECT_EQ(text->text, "60");
    // A reset tells the continuous routine first, then takes the default value.
    values.clear();
    FIg_reset(f, 12);
    EXPECT_EQ(values, std::vector<double>{60});
    EXPECT_EQ(s->value, 0);
    FIf_delete(f);
  });
}

TEST_F(ValueGadgets, DialAngles) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 200);
    FI_gadget* d = add_gadget(f, FI_DIAL, 12, 10, 10, 110, 110);
    FIg_set_high_value(f, 12, 1);  // one turn is 1
    FIdial_layout(d);
    EXPECT_EQ(d->centre_x, 60);
    EXPECT_EQ(d->centre_y, 60);
    // Clockwise (direction -1): a quarter turn points down the screen.
    struct PointCase {
      int x, y;
      double value;
    };
    for (const PointCase& c : {PointCase{60, 90, 0.25}, {90, 60, 0}, {30, 60, 0.5}, {60, 30, 0.75}}) {
      double v = -1;
      ASSERT_TRUE(FIdial_point_to_value(d, c.x, c.y, &v));
      EXPECT_NEAR(v, c.value, 1e-6) << c.x << "," << c.y;
    }
    double v = -1;
    EXPECT_FALSE(FIdial_point_to_value(d, 60, 60, &v));
    struct SetCase {
      double set, stored;
    };
    for (const SetCase& c : {SetCase{-2, 0}, {0.3, 0.3}, {5, 1}}) {
      FIg_set_value(f, 12, c.set);
      EXPECT_NEAR(d->value, c.stored, 1e-6) << c.set;
    }
    // No units per radian: the value stays 0 and drawing keeps the needle at the zero angle.
    d->units_per_radian = 0;
    FIg_set_value(f, 12, 3);
    EXPECT_EQ(d->value, 0);
    ASSERT_TRUE(FIdial_point_to_value(d, 60, 90, &v));
    EXPECT_EQ(v, 0);
    ASSERT_EQ(FIf_display(f), 0);
    FIf_delete(f);
  });
}

TEST_F(ValueGadgets, GaugeSegments) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 200);
    FI_gadget* g = add_gadget(f, FI_GAUGE, 12, 10, 10, 210, 30);
    struct Case {
      float segments;
      double high, value;
      int lit;
    };
    const Case cases[] = {{10, 100, 39.9, 3}, {10, 100, 100, 10}, {10, 100, -5, 0},
                          {10, 100, 250, 10}, {10, 0, 50, 0},     {0, 100, 50, 0}};
    for (const Case& c : cases) {
      g->segments = c.segments;
      g->high = c.high;
      FIg_set_value(f, 12, c.value);
      EXPECT_EQ(FIgauge_lit(g, g->value), c.lit) << c.value << " of " << c.high << " in "
                                                 << c.segments;
    }
    FIf_delete(f);
  });
}

TEST_F(ValueGadgets, ScrollBarStepsAndLayouts) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 300);
    FI_gadget* b = add_gadget(f, FI_SCROLL, 12, 10, 10, 30, 210);
    b->high = 30;
    b->view = 0.25;
    FIg_recompute(f, 12);
    struct StepCase {
      double from, code, view, to;
    };
    const StepCase steps[] = {
        {0, -1004, 0.25, 10},  {0, -1010, 0.25, 10}, {15, -1001, 0.25, 5}, {15, -1007, 0.25, 5},
        {15, -1003, 0.25, 16}, {15, -1008, 0.25, 14}, {15, -1005, 0.25, 30}, {15, -1000, 0.25, 0},
        {15, -1012, 0.25, 15}, {15, -1004, 0.5, 30},  {15, -1001, 0.6, 0},   {25, -1004, 0.25, 30},
        {7, 12.5, 0.25, 12.5}, {7, 99, 0.25, 30},
    };
    for (const StepCase& c : steps) {
      b->value = c.from;
      b->view = c.view;
      FIg_set_value(f, 12, c.code);
      EXPECT_DOUBLE_EQ(b->value, c.to) << c.code << " from " << c.from << " view " << c.view;
    }

    // Layouts along the bar: puck shown, page buttons shown, the step buttons' lengths.
    struct LayoutCase {
      int orientation;
      float x2, y2, ref_height;
      bool puck, pages;
      int step_length, width;
    };
    const LayoutCase layouts[] = {
        {1, 10 + 100, 30, 20, true, true, 12, 100},
        {1, 10 + 80, 30, 20, false, true, 18, 80},
        {1, 10 + 60, 30, 20, false, false, 13, 60},
        {1, 10 + 50, 30, 20, false, false, 21, 50},
        {0, 50, 10 + 30, 40, false, false, 20, 48},
    };
    for (const LayoutCase& c : layouts) {
      b->orientation = uint8_t(c.orientation);
      b->x1 = b->y1 = 10;
      b->x2 = c.x2;
      b->y2 = c.y2;
      b->ref_height = c.ref_height;
      b->displayed = 1;
      FIscroll_layout(b);
      const std::string what = "bar " + std::to_string(int(c.x2 - 10)) + " x " +
                               std::to_string(int(c.y2 - 10));
      EXPECT_EQ(!(b->parts[0]->attrs & FI_NOT_DISPLAYED), c.puck) << what;
      EXPECT_EQ(!(b->parts[1]->attrs & FI_NOT_DISPLAYED), c.pages) << what;
      EXPECT_EQ(!(b->parts[4]->attrs & FI_NOT_DISPLAYED), c.pages) << what;
      for (int i : {2, 3}) {
        const FI_gadget* p = b->parts[i].get();
        const float length = c.orientation ? p->x2 - p->x1 : p->x2 - p->x1;
        EXPECT_EQ(int(length) + 1, c.step_length) << what << " button " << i;
      }
      EXPECT_EQ(int(b->x2 - b->x1), c.width) << what;
    }
    // The 100-pixel bar's buttons: page-low S..S+11, step-low S+13..S+24, step-high
    // S+26..S+37, page-high S+39..S+50 with S = 56.
    b->orientation = 1;
    b->x2 = 110;
    b->y2 = 30;
    FIscroll_layout(b);
    const int S = 56;
    const int spans[4][2] = {{S, S + 11}, {S + 13, S + 24}, {S + 26, S + 37}, {S + 39, S + 50}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(int(b->parts[i + 1]->x1), spans[i][0]) << "button " << i + 1;
      EXPECT_EQ(int(b->parts[i + 1]->x2), spans[i][1]) << "button " << i + 1;
    }
    // No range: the puck stays at the track start.
    b->low = b->high = 4;
    b->value = 4;
    FIscroll_place_puck(b);
    EXPECT_EQ(int(b->parts[0]->x1), b->track_start[0]);
    EXPECT_EQ(b->track_length, 0.0f);
    FIf_delete(f);
  });
}

TEST_F(ValueGadgets, HeldStepButtonRepeats) {
  run_forms([&] {
    std::vector<double> values;
    g_values = &values;
    g_notifications = 0;
    FI_form* f = blank_form(100, 100, 200, 260, value_gadgets_record_notify);
    FI_gadget* b = add_gadget(f, FI_SCROLL, 12, 10, 10, 30, 210);
    b->high = 1000;
    b->view = 0.1;
    FIg_set_continuous_routine(f, 12, record_value);
    FIg_recompute(f, 12);
    ASSERT_EQ(FIf_display(f), 0);
    const FI_gadget* step_high = b->parts[3].get();
    const DWORD t = pointer_on(f, int(step_high->x1 + 4), int(step_high->y1 + 4));
    // A press held is the bar's 210 ms later (the click interval), then two seconds.
    plat_schedule_button(t + 10, PLAT_BUTTON_LEFT, true);
    plat_schedule_button(t + 10 + kClickIntervalMs + 1 + 2000, PLAT_BUTTON_LEFT, false);
    run_until_notified();
    EXPECT_EQ(values.size(), 1u + 94u);
    EXPECT_DOUBLE_EQ(g_value_gadgets_notified, 95);
    uint32_t enabled = 0;
    Inq_enabled_events(&enabled);
    EXPECT_FALSE(enabled & TIMER_EVENT);
    FIf_delete(f);
  });
}

}  // namespace

namespace {

using namespace formstest;
using layertest::origin_of;
using layertest::screen_pixel;
using layertest::screen_pixels;

// The layer's standard colours 2, 4, 6 and 7 (black, light grey, white, red) as the
// screen shows them.
constexpr uint32_t kValueGadgetsBlack = 0x000000, kLightGrey = 0xBBBBBB, kValueGadgetsWhite = 0xFFFFFF, kValueGadgetsRed = 0xFF0000;

// Whether a stipple paints a window pixel: bit x mod 8 of row y mod 8, from the window's
// origin (docs/forms.md "Drawing").
bool stipple_bit(const int32_t* rows, int x, int y) { return (rows[y % 8] >> (x % 8)) & 1; }

TEST_F(ValueGadgets, PixelsRaisedAndDisabled) {
  for (int depth : {8, 24}) {
    run_forms([&] {
      FI_form* f = blank_form(100, 100, 400, 300);
      struct Made {
        FI_gadget* raised;
        FI_gadget* disabled;
      };
      auto pair = [&](int type, int label, float x1, float y1, float x2, float y2, float dx,
                      float dy) {
        Made m{add_gadget(f, type, label, x1, y1, x2, y2),
               add_gadget(f, type, label + 1, x1 + dx, y1 + dy, x2 + dx, y2 + dy)};
        m.disabled->attrs |= FI_DISABLED;
        return m;
      };
      const Made sliders = pair(FI_SLIDER, 12, 10, 10, 210, 40, 0, 40);
      const Made bars = pair(FI_SCROLL, 14, 230, 10, 250, 210, 30, 0);
      const Made gauges = pair(FI_GAUGE, 16, 10, 100, 210, 120, 0, 30);
      const Made dials = pair(FI_DIAL, 18, 10, 160, 110, 260, 110, 0);
      for (FI_gadget* s : {sliders.raised, sliders.disabled}) {
        s->orientation = 1;
        s->high = 100;
      }
      for (FI_gadget* b : {bars.raised, bars.disabled}) {
        b->high = 100;
        b->view = 0.1;
      }
      for (FI_gadget* g : {gauges.raised, gauges.disabled}) {
        g->orientation = 1;
        g->segments = 10;
        g->high = 100;
        g->value = 50;
        g->off_colour = FI_BLACK;
        g->on_colour = FI_RED;
      }
      for (FI_gadget* d : {dials.raised, dials.disabled}) d->units_per_radian = 1;
      FIg_recompute(f, 0);
      ASSERT_EQ(FIf_display(f), 0);
      const std::vector<uint32_t> px = screen_pixels();
      const POINT o = origin_of(f->window);
      auto at = [&](int x, int y) { return screen_pixel(px, o.x + x, o.y + y); };
      const std::string where = " at " + std::to_string(depth) + " bits";

      // Sliders: the groove black in the body's colour, the puck raised (white left, black
      // right); disabled, the sparse stipple in the body's colour over the groove and the
      // puck's edges grey.
      for (const FI_gadget* s : {sliders.raised, sliders.disabled}) {
        const bool off = s == sliders.disabled;
        const int y1 = int(s->y1), gy = y1 + s->groove;
        const int right = int(s->x2) - s->far_space - 1;
        EXPECT_EQ(at(right, y1 + 2), kLightGrey) << "slider body" << where;
        int wrong = 0;
        for (int x = right - 16; x <= right; ++x)
          for (int y = gy; y < gy + 10; ++y)
            if (at(x, y) != (off && stipple_bit(FI_sparse_stipple, x, y) ? kLightGrey : kValueGadgetsBlack)) {
              ++wrong;
              if (wrong < 8) ADD_FAILURE() << x << "," << y << " " << std::hex << at(x, y);
            }
        EXPECT_EQ(wrong, 0) << "slider groove, disabled " << off << where;
        EXPECT_EQ(at(s->puck_x + 1, y1 + 15), off ? kLightGrey : kValueGadgetsWhite) << "puck left" << where;
        EXPECT_EQ(at(s->puck_x + s->puck_length - 1, y1 + 15), off ? kLightGrey : kValueGadgetsBlack)
            << "puck right" << where;
      }
      // Scroll bars: a sunken trough (black left, white right, grey face), both edges grey
      // when disabled.
      for (const FI_gadget* b : {bars.raised, bars.disabled}) {
        const bool off = b == bars.disabled;
        EXPECT_EQ(at(int(b->x1) + 1, 120), off ? kLightGrey : kValueGadgetsBlack) << "trough left" << where;
        EXPECT_EQ(at(int(b->x2) - 1, 120), off ? kLightGrey : kValueGadgetsWhite) << "trough right" << where;
        EXPECT_EQ(at(int(b->x1) + 10, 120), kLightGrey) << "trough face" << where;
      }
      // Gauges: 5 of 10 segments lit red inside black outlines; disabled, the checkerboard
      // in the form's colour over them.
      for (const FI_gadget* g : {gauges.raised, gauges.disabled}) {
        const bool off = g == gauges.disabled;
        const int step = g->segment_size + g->gap, y = int(g->y1) + 5;
        for (int i : {0, 4, 5, 9}) {
          for (int x = int(g->x1) + i * step + 2; x < int(g->x1) + i * step + 6; ++x) {
            const uint32_t lit = i < 5 ? kValueGadgetsRed : kLightGrey;
            EXPECT_EQ(at(x, y), off && stipple_bit(FI_checker_stipple, x, y) ? kLightGrey : lit)
                << "gauge segment " << i << " x " << x << where;
          }
        }
        EXPECT_EQ(at(int(g->x1), y), off && stipple_bit(FI_checker_stipple, int(g->x1), y)
                                         ? kLightGrey : kValueGadgetsBlack)
            << "gauge outline" << where;
      }
      // Dials: a raised face around a sunken ring; all edges grey when disabled.
      for (const FI_gadget* d : {dials.raised, dials.disabled}) {
        const bool off = d == dials.disabled;
        const int cy = d->centre_y;
        EXPECT_EQ(at(int(d->x1) + 1, cy), off ? kLightGrey : kValueGadgetsWhite) << "dial outer left" << where;
        EXPECT_EQ(at(int(d->x2) - 1, cy), off ? kLightGrey : kValueGadgetsBlack) << "dial outer right" << where;
        EXPECT_EQ(at(int(d->x1) + 7, cy), off ? kLightGrey : kValueGadgetsBlack) << "dial inner left" << where;
        EXPECT_EQ(at(int(d->x2) - 7, cy), off ? kLightGrey : kValueGadgetsWhite) << "dial inner right" << where;
      }
      FIf_delete(f);
    }, depth);
  }
}

// A scroll bar's puck and step buttons are buttons of depth 2 with chamfered corners; on
// the 12-pixel buttons the bar lays out, the face (light grey raised, medium grey pressed)
// shows round the arrow on all four sides, one pixel inside the bevel's inner line, and
// the arrow's ink (black raised, white pressed) lies on the button's centre. A bar that
// is disabled before it is first drawn draws its parts disabled: grey edges, the
// checkerboard in light grey over their middles.
TEST_F(ValueGadgets, ScrollButtonsShowTheirFaceRoundTheArrow) {
  constexpr uint32_t kMediumGrey = 0x888888;
  struct Bar {
    const char* what;
    uint8_t orientation;
    float x1, y1, x2, y2;
  };
  const Bar bars[] = {
      {"vertical bar 20 wide", 0, 20, 10, 40, 210},
      {"vertical bar 26 wide (a field's)", 0, 60, 10, 86, 210},
      {"horizontal bar 20 high", 1, 110, 10, 330, 30},
      {"horizontal bar 26 high", 1, 110, 50, 330, 76},
  };
  const char* const kParts[] = {"puck", "page toward low", "step toward low",
                                "step toward high", "page toward high"};
  for (int depth : {8, 24}) {
    for (const bool disabled : {false, true}) {
      run_forms([&] {
        FI_form* f = blank_form(100, 100, 360, 240);
        std::vector<FI_gadget*> made;
        int label = 12;
        for (const Bar& b : bars) {
          FI_gadget* g = add_gadget(f, FI_SCROLL, label++, b.x1, b.y1, b.x2, b.y2);
          g->orientation = b.orientation;
          g->high = 100;
          g->view = 0.2;
          if (disabled) g->attrs |= FI_DISABLED;
          made.push_back(g);
        }
        FIg_recompute(f, 0);
        ASSERT_EQ(FIf_display(f), 0);
        const POINT o = origin_of(f->window);
        for (size_t i = 0; i < std::size(bars); ++i) {
          for (int k = 0; k < 5; ++k) {
            FI_gadget* p = made[i]->parts[size_t(k)].get();
            for (const int pressed : {0, 1}) {
              if (disabled && pressed) continue;
              p->value = pressed;
              FIg_draw_record(p, f->window);
              const std::vector<uint32_t> px = screen_pixels();
              auto at = [&](int x, int y) { return screen_pixel(px, o.x + x, o.y + y); };
              const int x1 = int(p->x1), y1 = int(p->y1), x2 = int(p->x2), y2 = int(p->y2);
              const int cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2;
              const std::string where = std::string(bars[i].what) + ", " + kParts[k] +
                                        (pressed ? " pressed" : "") +
                                        (disabled ? " disabled" : "") + " at " +
                                        std::to_string(depth) + " bits";
              const uint32_t face = pressed ? kMediumGrey : kLightGrey;
              const POINT sides[] = {{cx, y1 + 3}, {cx, y2 - 3}, {x1 + 3, cy}, {x2 - 3, cy}};
              for (const POINT& s : sides)
                EXPECT_EQ(at(s.x, s.y), face) << where << ": face at " << s.x << "," << s.y;
              if (disabled) {
                EXPECT_EQ(at(x1 + 1, cy), kLightGrey) << where << ": left edge";
                EXPECT_EQ(at(x2 - 1, cy), kLightGrey) << where << ": right edge";
              } else {
                EXPECT_EQ(at(x1 + 1, cy), pressed ? kValueGadgetsBlack : kValueGadgetsWhite) << where << ": left edge";
                EXPECT_EQ(at(x2 - 1, cy), pressed ? kValueGadgetsWhite : kValueGadgetsBlack) << where << ": right edge";
              }
              if (k == 0) {
                EXPECT_EQ(at(cx, cy), face) << where << ": the puck shows no symbol";
                continue;
              }
              const uint32_t ink = pressed ? kValueGadgetsWhite : kValueGadgetsBlack;
              const bool stippled = disabled && stipple_bit(FI_checker_stipple, cx, cy);
              EXPECT_EQ(at(cx, cy), stippled ? kLightGrey : ink) << where << ": arrow";
            }
            p->value = 0;
          }
        }
        FIf_delete(f);
      }, depth);
    }
  }
}

}  // namespace

namespace {

using namespace formstest;

// Values a form file may carry, far outside any sensible range: laid out, drawn, set and
// snapped without a crash or an undefined conversion.
TEST_F(ValueGadgets, WildValuesDrawSafely) {
  run_forms([&] {
    const double inf = HUGE_VAL, nan = std::nan("");
    struct Wild {
      double low, high, value;
      float increment, extra;
      uint8_t decimals;
    };
    const Wild cases[] = {
        {nan, nan, nan, float(nan), float(nan), 255},
        {-inf, inf, 1e300, 1e30f, HUGE_VALF, 200},
        {0, 1e-300, -1e300, 0, 0, 0},
        {5, 5, 5, 1e-7f, -1, 17},
    };
    for (const Wild& c : cases) {
      FI_form* f = blank_form(0, 0, 300, 300);
      FI_gadget* s = add_gadget(f, FI_SLIDER, 12, 10, 10, 2e9f, 40);
      FI_gadget* d = add_gadget(f, FI_DIAL, 13, 10, 50, 110, 150);
      FI_gadget* g = add_gadget(f, FI_GAUGE, 14, 10, 160, 210, 180);
      FI_gadget* b = add_gadget(f, FI_SCROLL, 15, 230, 10, 250, 210);
      s->display_mode = 0xF;
      for (FI_gadget* x : {s, d, g, b}) {
        x->low = c.low;
        x->high = c.high;
        x->increment = c.increment;
        x->decimals = c.decimals;
        x->field_width = 15;
      }
      d->units_per_radian = c.extra;
      d->ticks = 32767;
      g->segments = c.extra;
      b->view = c.extra;
      FIg_recompute(f, 0);
      ASSERT_EQ(FIf_display(f), 0);
      for (int label : {12, 13, 14, 15}) {
        EXPECT_EQ(FIg_set_value(f, label, c.value), 0);
        EXPECT_EQ(FIg_set_value(f, label, -1004), 0);
      }
      EXPECT_EQ(FIg_disable(f, 0), 0);
      FIslider_snap(s, c.value);
      FIf_delete(f);
    }
  });
}

}  // namespace
