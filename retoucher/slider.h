// The value slider: one number between a minimum and a maximum chosen on a horizontal scale
// in a small panel, by clicking or dragging its knob or typing into its field, and
// accepted or cancelled with the two symbol buttons; and the display gamma set with it.
#pragma once

struct panel_item;

// The scale's measures for a range, a wanted length, a step (0 continuous) and the panel
// scale: tick spacing p, scale length m, value per pixel q, and the panel's width unit d
// with the scale's left edge u and width c (design units).
struct SliderGeometry {
  int length = 0, steps = 0, tick = 0, scale_length = 0;
  double per_pixel = 0.0;
  int c = 0, d = 0, u = 0;
};
SliderGeometry slider_geometry(double minimum, double maximum, int length, int step, float scale);
// A value taken down (or up, below the minimum) to the steps from the minimum.
double snap_slider_value(double value, double minimum, int step);
// The value of a typed field: the minimum (snapped) when it is no number, 10000 above 9999,
// else the number as typed.
double typed_slider_value(const char* text, double minimum, int step);
// Knob column of a value, clamped to the scale x0 + 1 .. x1 - 1, and the value of a column.
int slider_knob_position(double value, double minimum, double per_pixel, int x0, int x1);
double slider_column_value(int column, double minimum, double per_pixel, int x0);

// 1 accepted (value holds the choice), 0 cancelled (value holds the last value set).
int get_slider_value(int x, int y, double minimum, double maximum, double* value, int length,
                     int step, const char* title, const char* label, const char* command,
                     const char* prompt);
void draw_slider_scale(panel_item* panel, panel_item* scale, panel_item* label, int window,
                       int tick, int knob);
void draw_slider_knob(panel_item* scale, int window, int old_knob, int new_knob);
