// The editor's interactive shapes: a block, a line string, polygons (nested polygons by
// the even-odd rule) and circles or ellipses by radius or diameter, entered with a rubber
// band in any picture window and kept in image coordinates; their bounding box and their
// 1-bit mask (rows sampled at their centres, crossing pixels set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "retoucher/retoucher.h"
#include "retoucher/shapetools.h"

// "LL row major": rows run upwards in memory.
constexpr uint8_t ORIENT_LL_ROW_MAJOR = ORIENT_BOTTOM | ORIENT_ROW_MAJOR;
inline bool band_rows_up(const RtBand& b) { return b.orientation == ORIENT_LL_ROW_MAJOR; }

// Shape kinds; the circle and ellipse flags are also the argument of shape_input_ellipse.
constexpr int SHAPE_LINE_STRING = 0x0001, SHAPE_BLOCK = 0x0002, SHAPE_POLYGON = 0x0004,
              SHAPE_CIRCLE = 0x0008, SHAPE_ELLIPSE = 0x0010, SHAPE_BY_RADIUS = 0x1000,
              SHAPE_BY_DIAMETER = 0x2000;
// Modes of shape_input_polygons.
constexpr int SHAPE_MODE_LINE_STRING = 0, SHAPE_MODE_POLYGON = 1, SHAPE_MODE_NESTED = 2;
// Modes of draw_ellipse_figure: compute the points, draw them with XOR.
constexpr int FIGURE_COMPUTE = 1, FIGURE_XOR = 2;

// Each returns the edge count (0: nothing entered); x, y the first point, truncated.
int shape_input_block(const char* name, int32_t* x, int32_t* y);
int shape_input_polygons(const char* name, int32_t* x, int32_t* y, int mode);
int shape_input_ellipse(const char* name, int32_t* x, int32_t* y, int kind);
// Widens the seeded box over every point of the shape.
void shape_bounding_box(int32_t* min_x, int32_t* min_y, int32_t* max_x, int32_t* max_y);
// ORs the shape, translated by minus the offsets, into a cleared mask of height rows of
// (width + 7) / 8 bytes; the edges it used (0: none).
int shape_build_mask(uint8_t* mask, int64_t width, int64_t height, int64_t x_offset,
                     int64_t y_offset, int edges, bool bottom_up);
void shape_free();
void shape_redraw_hook(int x0, int y0, int x1, int y1);
void draw_ellipse_figure(int window, int mode, double cx, double cy, double a, double b,
                         double angle);
// A closed ellipse polygon put at the head of the shape; its segments, or 0.
int shape_add_ellipse(double cx, double cy, double a, double b, double angle);
// The shape of an entered circle or ellipse: the ring of two ellipses from a - w / 2 to
// a + w / 2 (w / 2 rounded down) when the graphics settings say outline with a line
// weight w above 0, else the ellipse; the segments of both.
int shape_set_ellipse(double cx, double cy, double a, double b, double angle);
// The segment count of an ellipse of largest semi-axis g (0 below half a pixel).
int ellipse_segments(double g);
// Puts a polygon (points in entry order) at the head of the shape, as an input would.
void shape_add_polygon(const std::vector<ShapePoint>& points);
// Whether bit x of mask row `row` is set.
inline bool mask_bit(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (x & 7)) & 1; }
