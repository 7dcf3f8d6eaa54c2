// The defaults of the program hooks a forms program may leave out. They are weak: a
// program's own definition of a hook takes their place when it is linked.

#include "forms/layer_internal.h"

#define LAYER_DEFAULT __attribute__((weak))

LAYER_DEFAULT const char* app_menu_resource() { return nullptr; }
LAYER_DEFAULT uint32_t app_window_style() { return WS_VSCROLL | WS_HSCROLL; }
LAYER_DEFAULT int app_window_framed() { return 1; }
LAYER_DEFAULT int app_show_command(int) { return SW_SHOWMAXIMIZED; }
LAYER_DEFAULT int app_close_query() { return 1; }
LAYER_DEFAULT int screen_saver_allowed() { return 1; }

LAYER_DEFAULT int app_paint_window(int window, int x0, int y0, int x1, int y1) {
  HDC dc = Inq_win_dc(window);
  if (dc) {
    const RECT r{x0, y0, x1, y1};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  return 0;
}
