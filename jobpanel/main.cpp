// jobpanel, the render job form: the form comes up, and its events are handled until it
// is cancelled.
#include "forms/layer.h"
#include "jobpanel/panel.h"

int app_main(int, char**, char**) {
  panel_start();
  panel_loop();
  return 0;
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}
