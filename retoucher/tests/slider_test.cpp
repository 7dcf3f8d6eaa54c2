// The value slider's measures and the values its clicks and typing give, for the sliders
// the editor's tools ask with (blur size, edge angle, contrast).
#include <gtest/gtest.h>

#include "retoucher/slider.h"

namespace {

TEST(Slider, StepsTicksAndKnobPositions) {
  const struct {
    const char* name;
    double minimum, maximum;
    int length, step;
    int tick, scale_length;
  } cases[] = {
      {"blur", 1, 20, 200, 1, 10, 200},
      {"angle", 0, 315, 160, 45, 20, 160},
      {"contrast", 0, 1, 256, 0, 256, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SliderGeometry g = slider_geometry(c.minimum, c.maximum, c.length, c.step, 1.0f);
    EXPECT_EQ(g.tick, c.tick);
    EXPECT_EQ(g.scale_length, c.scale_length);
    // The scale's columns x0 + 1 .. x1 - 1 hold the scale length.
    const int x0 = g.u, x1 = g.u + g.c - 1;
    EXPECT_EQ(x1 - x0 - 1, c.scale_length);
  }
  const SliderGeometry blur = slider_geometry(1, 20, 200, 1, 1.0f);
  const int x0 = blur.u, x1 = blur.u + blur.c - 1;
  // 20 lies 190 pixels right of the first column; the last column gives 20.9, snapped 20.
  EXPECT_EQ(slider_knob_position(20, 1, blur.per_pixel, x0, x1), x0 + 1 + 190);
  const double last = slider_column_value(x1 - 1, 1, blur.per_pixel, x0);
  EXPECT_NEAR(last, 20.9, 1e-9);
  EXPECT_EQ(snap_slider_value(last, 1, 1), 20);
  // A start above the maximum puts the knob at the right end.
  EXPECT_EQ(slider_knob_position(25, 1, blur.per_pixel, x0, x1), x1 - 1);
  EXPECT_EQ(slider_knob_position(-5, 1, blur.per_pixel, x0, x1), x0 + 1);
}

TEST(Slider, SnappingAndTypedValues) {
  const struct {
    double value, minimum;
    int step;
    double snapped;
  } snaps[] = {{20.9, 1, 1, 20}, {100, 0, 45, 90}, {-100, 0, 45, -90}, {0.37, 0, 0, 0.37},
               // Typed values far from the minimum, where single steps would take too long or,
               // past 2^53, no longer move.
               {-12345678901.5, 2, 1, -12345678901}, {1e12 + 44, 0, 45, 1000000000035}, {-1e19, 2, 1, -1e19},
               {1e300, 0, 7, 1e300}};
  for (const auto& s : snaps) EXPECT_EQ(snap_slider_value(s.value, s.minimum, s.step), s.snapped) << s.value;
  const struct {
    const char* text;
    double minimum;
    int step;
    double value;
  } typed[] = {
      {"30", 0, 45, 30},       // not snapped to the steps, nor limited to the range
      {"abc", 0, 0, 0},        // no number: the minimum
      {"abc", 1.5, 1, 1},      // the minimum snapped to the steps
      {"12345", 0, 1, 10000},  // above 9999
      {"nan", 2, 0, 2},        // not a finite number
      {"-7.25", 0, 0, -7.25},
  };
  for (const auto& t : typed) EXPECT_EQ(typed_slider_value(t.text, t.minimum, t.step), t.value) << t.text;
}

}  // namespace
