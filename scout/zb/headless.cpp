// The display door of programs that draw only off-screen (zbdraw, the fuzz target): no
// window exists, so every window query fails and nothing reaches a screen.

#include "scout/zb/zb_int.h"

int zb_display_region(int, int* width, int* height) {
  *width = *height = 0;
  return 0;
}
void zb_display_set_colour(int, uint32_t) {}
void zb_display_line(int, int, int, int, int) {}
void zb_display_xor_line(int, int, int, int, int) {}
uint32_t zb_display_events() { return 0; }
int zb_display_row(int, int, int, int, uint8_t*) { return -1; }
void zb_display_put_block(int, int, int, int, int, const uint8_t*, const uint8_t*, const uint8_t*,
                          int) {}
uint32_t zb_display_nearest(int, int, int) { return 0; }
PlatDcTag* zb_display_dc(int) { return nullptr; }
