// The kept state of the editor's shape tools for one run: the shape being entered, the
// graphics settings, the cut buffer and the paste buffer, the text settings and font, and
// the hue and tint settings. One record per editor, made on first use (shape_tools()).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "retoucher/strokefont.h"

struct ShapePanels;  // shapepanel.h

struct ShapePoint {
  float x = 0, y = 0;
};

struct GraphicsSettings {
  uint32_t colour = 0xFFFFFF;
  double transparency = 0;
  int32_t line_weight = 0;
  bool filled = false;
};

// The cut buffer: planes and masks in one block; W a multiple of 8.
struct CutBuffer {
  std::vector<uint8_t> block;  // empty: no cut area
  int64_t width = 0, height = 0;
  // Plane offsets into the block; the masks follow them.
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  uint8_t* mask = nullptr;       // mask 1
  uint8_t* mask_copy = nullptr;  // mask 2
  int bands[3] = {-1, -1, -1};
  int64_t ref_x = 0, ref_y = 0;
  uint32_t background = 0;
  int window = -1;  // the cut-buffer window while it is shown
  bool exists() const { return !block.empty(); }
  size_t mask_row_bytes() const { return size_t(width / 8); }
};

struct PasteSettings {
  double scale = 1.0;
  int flip = -1, mirror = -1;  // -1: rebuild
  double transparency = 0;
};

struct PasteBuffer {
  std::vector<uint8_t> block;  // empty: no paste buffer
  int64_t width = 0, height = 0;
  int64_t anchor_x = 0, anchor_y = 0;
  uint16_t table[256] = {};
  size_t mask_row_bytes() const { return size_t((width + 7) / 8); }
  const uint8_t* plane(int i) const { return block.data() + size_t(i) * size_t(width * height); }
  const uint8_t* mask() const { return block.data() + 3 * size_t(width * height); }
};

struct TextSettings {
  std::string font_file = "swiss742.sf";
  double height = 32.0, rotation = 0.0, slant = 0.0;
  StampStyle style;
};

struct HueSettings {
  uint32_t old_hue = 0xFF0000, new_hue = 0xFF0000;
  double tolerance = 0.05;
  int64_t squared_tolerance = 0;
  int brush_size = 1;
};

struct TintSettings {
  uint32_t colour = 0;
  double amount = 0.5;
};

struct ShapeTools {
  std::vector<std::vector<ShapePoint>> polygons;  // completed, newest first
  std::vector<ShapePoint> open;                   // the polygon being entered
  GraphicsSettings graphics;
  std::vector<int32_t> figure;  // the ellipse figure's window points (x, y pairs)
  std::vector<uint8_t> graphics_mask;
  CutBuffer cut;
  PasteSettings paste;
  PasteBuffer paste_buffer;
  TextSettings text;
  StrokeFont font;
  TextBitmap text_bitmap;
  TextTransform text_transform;
  HueSettings hue;
  TintSettings tint;
  std::vector<uint8_t> tint_mask;
  int64_t tint_mask_width = 0, tint_mask_height = 0;
  int64_t tint_area[4] = {0, 0, 0, 0};  // the working area's box
  // The tools' panels, laid out at their first showing.
  std::shared_ptr<ShapePanels> panels;
};

ShapeTools& shape_tools();
