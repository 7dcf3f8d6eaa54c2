// What the drawing layer's tests share: a display door that records the rectangles and
// lines that reach it, the messages printed, and a software context with a flat parallel
// view of its pixels (world x, y = pixel column, row; depth grows towards the viewer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scout/zb/zb_int.h"

namespace zbtest {

struct Block {
  int x1, x2, y1, y2;
};
struct Display {
  std::vector<Block> blocks;
  int lines = 0;
  uint32_t events = 0;
};
Display& display();
// Messages printed since the last call (the capture starts with the first call).
std::string messages();

// A software context of w x h pixels looking down the z axis from z = -100 in parallel
// projection, one pixel per unit: world (x, y, z) lands on pixel (x, y) at depth 900 - z.
struct Context {
  ZBcontext* ctx = nullptr;
  Context(int w, int h, int zbtype = ZB_SOFTWARE);
  ~Context();
  // Shaded drawing with the material's colour at full ambient light (no lights).
  void shade(int red, int green, int blue);
  uint32_t pixel(int x, int y) const;  // 0xRRGGBB
  float depth(int x, int y) const;
  int covered(uint32_t colour) const;  // pixels of that colour
};

}  // namespace zbtest
