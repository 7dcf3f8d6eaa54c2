// The colour chooser of the material editor's forms: red, green and blue bars on the left,
// a swatch of the colour in the middle, hue, whiteness and value bars on the right, drawn
// in a rectangle of a layer window. Dragging a bar's marker moves the other column through
// the conversions below. The chooser keeps all it draws in its record (library mated_editor).
#pragma once

#include <cstdint>

#include "platform/win/gdi.h"

// Bars of a chooser, in the order of its six values.
enum : int {
  COLORBAR_RED = 0,
  COLORBAR_GREEN = 1,
  COLORBAR_BLUE = 2,
  COLORBAR_HUE = 3,
  COLORBAR_WHITENESS = 4,
  COLORBAR_VALUE = 5,
  COLORBAR_BARS = 6
};

// Flag of colorbar_create: the colour's numbers are written in the swatch.
constexpr int COLORBAR_SHOW_NUMBERS = 0x1;

// A value of the chooser that is not drawn yet.
constexpr double COLORBAR_UNDRAWN = -1.0;

struct colorbar {
  int window;
  int x, y, width, height;
  int bh;          // bar height: height / 3
  int sw, sh;      // swatch width (height) and height (3 bh)
  int cw;          // column width: (width - height) / 2
  int xl, xs, xr, xe;  // left column, swatch, right column, right end
  int y0;          // top of the bars
  HBITMAP saved[COLORBAR_BARS];  // the pixels under each bar's marker, or null
  int saved_x[COLORBAR_BARS];    // where they lie
  double value[COLORBAR_BARS];   // red, green, blue, hue, whiteness, value
  int flags;
  int redraw_enabled;            // 0 while a drag defers the whiteness and value ramps
  int pending_whiteness, pending_value;
  uint32_t light_pen, dark_pen;  // pixel values of the frames and markers
};

// The conversions (all components 0..1). Whiteness is min / max, value max; hue runs red
// 0, green 1/3, blue 2/3, red 1, linear in the components' ratio within each third.
void rgb_to_hsv(double red, double green, double blue, double* hue, double* whiteness,
                double* value);
void hsv_to_rgb(double hue, double whiteness, double value, double* red, double* green,
                double* blue);

// A chooser drawn whole in the rectangle; null after "Failed to allocate memory for color
// bar menu.\n" (level 2).
colorbar* colorbar_create(int window, int x, int y, int width, int height, double red,
                          double green, double blue, int flags);
// Draws the whole chooser again for a new colour.
void colorbar_reset(colorbar* bar, double red, double green, double blue);
// Moves the markers (and redraws the ramps and swatch) of what changed by more than 1/255.
void colorbar_set(colorbar* bar, double red, double green, double blue, double hue,
                  double whiteness, double value);
// A press at x, y of the window: 1 on the swatch (nothing changes), else 0. The outputs get
// the colour after the press. single 0 drags until the button is released, 1 applies the
// one position.
int colorbar_press(colorbar* bar, int x, int y, double* red, double* green, double* blue,
                   int single);
// Frees the saved areas and the record; null is accepted (as by colorbar_set and _reset).
void colorbar_free(colorbar* bar);

// Runs `step` with each pointer position in the window while the button is held: from x, y
// on, then every position the pointer moves to, until another event (the release, which is
// taken) comes or `step` gives non-zero. The event masks are as before afterwards.
typedef int (*track_step)(void* context, int x, int y);
void track_drag(track_step step, void* context, int window, int x, int y);

// A horizontal ramp from colour a to colour b filling x1..x2, y1..y2 of the window (every
// row the same, at most 1024 pixels across), drawn in the window's RGB mode. With marker 0
// or more, the chooser's bar marker is drawn with its left edge at that column of the ramp.
void draw_colour_ramp(int window, int x1, int y1, const double a[3], int x2, int y2,
                      const double b[3], int marker);
