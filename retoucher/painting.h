// The shape tools' pixel work on three planes: thick lines and placed shapes of the
// graphics settings, the masked colour blend that fills shapes and tints areas, and the
// replacement of one hue by another.
#pragma once

#include <cstdint>

#include "retoucher/shapetools.h"

// One thick line into three planes of rows of `width` bytes (the same plane three times
// for a one-band window, which then takes the red value only).
struct LineRecord {
  int red = 0, green = 0, blue = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int64_t width = 0, height = 0;
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
};
void graphics_draw_line(const LineRecord& line, int weight);
void set_graphics_transparency(double t);

// The masked colour blend: destination = trunc(C x amount) + trunc(source x (1 - amount))
// for each pixel of the area whose mask bit is set (the area's left end lowered to a
// multiple of 8). Planes of rows of `row_pixels` bytes; a one-band destination takes the
// red component only.
struct BlendRecord {
  int window = -1;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const uint8_t* mask = nullptr;
  size_t mask_row = 0;
  int64_t row_pixels = 0;
  const uint8_t* source[3] = {nullptr, nullptr, nullptr};
  uint8_t* dest[3] = {nullptr, nullptr, nullptr};
  double amount = 0;
  uint32_t colour = 0;
};
void tint_area(const BlendRecord& record);

// Draws the current shape of `kind` (SHAPE_*) into the planes with the graphics settings:
// the mask fill of a filled shape or an outline ring, then the outline of its first
// polygon; box is the shape's bounding box. False when the fill's mask could not be made.
bool graphics_draw_shape(int kind, uint8_t* const planes[3], int64_t width, int64_t height,
                         int edges, const int32_t box[4]);

// The redraw rectangle of a placed shape: its box widened by the line weight w, w / 2 up
// and left, (w + 1) / 2 + 1 down and right.
void widen_redraw_box(int32_t box[4], int weight);

// The hue replacement of one pixel: old and new hue as pure hues in 14-bit fixed point;
// true when the pixel took the new hue.
struct HueTarget {
  int old_hue[3] = {0, 0, 0}, new_hue[3] = {0, 0, 0};
  int64_t squared_tolerance = 0;
};
HueTarget make_hue_target(uint32_t old_hue, uint32_t new_hue, double tolerance);
bool replace_hue_pixel(const HueTarget& t, uint8_t* r, uint8_t* g, uint8_t* b);
// The rectangle x0..x1, y0..y1 (clipped to the planes) replaced in place; true when any
// pixel changed.
bool replace_hue_rows(const HueTarget& t, uint8_t* const planes[3], int64_t width, int64_t height,
                      int64_t x0, int64_t y0, int64_t x1, int64_t y1);
