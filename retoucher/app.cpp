// retoucher's hooks into the window layer (the menu resource, the window procedure that
// turns menu choices into user events and asks before a picture window closes, the close
// query of the main window, the screen saver), its quit command, and the entry points
// whose work comes with the editor's later parts.
#include <cstdio>

#include "forms/layer.h"
#include "platform/win/window.h"
#include "retoucher/commands.h"
#include "retoucher/readers.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

const char* app_menu_resource() { return MAKEINTRESOURCE(RT_MENU_RESOURCE); }

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Menu choices (and accelerators) become user events; a control's notification (the
  // keyin field's edits carry its window) is no command.
  if (message == WM_COMMAND && lparam == 0) {
    Post_user_event(int(LOWORD(wparam)));
    return 0;
  }
  if (message == WM_CLOSE) {
    const int window = Find_win_slot(hwnd);
    if (window >= 1 && window < RT_WINDOWS) {
      // A window closed while a command runs could hold bands that command works on.
      if (command_running()) return 0;
      if (confirm_save_changes(window) == 0) return 0;
    }
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

int app_close_query() { return confirm_all_save_changes(); }

int screen_saver_allowed() { return 1; }

void cmd_quit() { rt().quit = true; }

// ---- Entry points the later parts of the editor fill --------------------------------------

void show_image_file(const std::string& path, StartRead how) {
  switch (how) {
    case START_READ_RGB: read_rgb_file(1, path, -1, -1, -1, -1, 1, nullptr, nullptr, nullptr); break;
    case START_READ_GREY: read_cot_file(1, path, RT_VLT_MODE_NONE, -1, -1, -1, -1, 1, nullptr); break;
    case START_READ_BILEVEL: read_bin_file(path, 1, nullptr); break;
  }
}

int confirm_all_save_changes() {
  Retoucher& r = rt();
  for (int n = 1; n < RT_WINDOWS; ++n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (is_picture_window(w) && w.modified && confirm_save_changes(n) == 0) return 0;
  }
  return 1;
}
