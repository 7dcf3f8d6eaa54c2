// Drawing a gadget's symbol in a window of the layer: near its own size by the layer's
// symbol font, otherwise built at the scale and painted as a bit block in the window's
// current colour.

#include "forms/fi_symbol.h"
#include "forms/layer.h"
#include "forms/symbol_font.h"

namespace {
constexpr double kNearLow = 0.95, kNearHigh = 1.05;
}

int FI_draw_symbol(int window, int x, int y, int slot, const FI_symbol_desc& desc, double sx,
                   double sy) {
  if (desc.bitmap.empty()) return -1;
  if (sx > kNearLow && sx < kNearHigh && sy > kNearLow && sy < kNearHigh) {
    const char code = char(desc.index);
    return Draw_symbol_string(window, slot, x, y, &code, 1) < 0 ? -1 : 0;
  }
  FI_scaled_symbol s;
  if (!FI_build_scaled_symbol(desc, sx, sy, &s)) return -1;
  if (s.width == 0 || s.height == 0) return 0;  // every row or column dropped
  return Draw_bit_block(window, 0, x, y, x + s.width - 1, y + s.height - 1, s.bits);
}
