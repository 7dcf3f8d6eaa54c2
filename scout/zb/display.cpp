// The drawing layer's one door to the window layer and to the colour-table library: the
// window's extent, pending events, the foreground colour and lines, the copy of image
// rectangles to the window, the read-back of its rows and its device context for OpenGL.

#include "forms/layer.h"
#include "forms/rgb.h"
#include "scout/zb/zb_int.h"

namespace {
constexpr int kColourGroup = 0;
constexpr int kRopXor = 2;
}  // namespace

int zb_display_region(int window, int* width, int* height) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (Inq_win_region(window, &x0, &y0, &x1, &y1) != 0) {
    *width = *height = 0;
    return 0;
  }
  *width = x1 - x0;
  *height = y1 - y0;
  return 1;
}

void zb_display_set_colour(int window, uint32_t pixel) { Set_fg_color(window, kColourGroup, pixel); }

void zb_display_line(int window, int x1, int y1, int x2, int y2) {
  Move_to(window, x1, y1);
  Draw_to(window, x2, y2);
}

void zb_display_xor_line(int window, int x1, int y1, int x2, int y2) {
  const int32_t points[4] = {x1, y1, x2, y2};
  Draw_polyline_rop(window, kRopXor, points, 2, kPointsInt32);
}

uint32_t zb_display_events() {
  uint32_t mask = 0;
  if (Inq_events(&mask) != 0) return 0;
  return mask;
}

int zb_display_row(int window, int x0, int x1, int y, uint8_t* pixels) {
  return Get_rgb_block(window, x0, y, x1, y, pixels) == 0 ? 0 : -1;
}

void zb_display_put_block(int window, int x1, int x2, int y1, int y2, const uint8_t* r,
                          const uint8_t* g, const uint8_t* b, int stride) {
  RGB_put_block(window, x1, x2, y1, y2, r, g, b, stride);
}

uint32_t zb_display_nearest(int red, int green, int blue) { return RGB_nearest(red, green, blue); }

PlatDcTag* zb_display_dc(int window) { return Inq_win_dc(window); }
