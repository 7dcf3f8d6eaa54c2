// jobpanel, the render job form: the form comes up, and its events are handled until it
// is cancelled.
#include "forms/layer.h"
#include "jobpanel/panel.h"

int app_main(int, char**, char**) {
  // Every way out (the form cancelled, the window closed, a fatal message) unwinds here.
  struct QueueDirOnExit {
    ~QueueDirOnExit() { panel_remove_unused_queue_dir(); }
  } queue_dir;
  panel_start();
  panel_loop();
  return 0;
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}
