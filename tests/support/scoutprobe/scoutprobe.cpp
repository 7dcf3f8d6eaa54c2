// scoutprobe: scout with two more input-script verbs for its tests. "views" prints each
// view's drawing area in screen pixels (as in a dump) as "view N X Y WIDTH HEIGHT" (the
// icon menu's record is view 3); "popup" prints the open popup window's place the same
// way as "popup X Y WIDTH HEIGHT" (nothing when none is open);
// "field N" prints the text of message field N as "field N: TEXT". Every line is flushed
// at once. Otherwise it is scout (the same hooks and library). A test tool; not installed.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/layer.h"
#include "platform/win/dialog.h"
#include "platform/win/input_script.h"
#include "platform/win/window.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// The message strip's text fields are the screen window's children 10 to 13.
constexpr int kFirstFieldId = 10;

bool print_views(const PLAT_SCRIPT_ARGS&) {
  const viewer_state& s = viewer();
  viewer_view* const all[] = {s.views[0], s.views[1], s.views[2], s.menu_view};
  for (viewer_view* v : all) {
    if (!v) continue;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (Inq_win_region(v->win, &x0, &y0, &x1, &y1) != 0) continue;
    int ox = 0, oy = 0;
    Inq_screen_origin(&ox, &oy);
    POINT p{x0 - ox, y0 - oy};
    ClientToScreen(Inq_screen_window(), &p);
    std::printf("view %d %d %d %d %d\n", v->view_number, int(p.x), int(p.y), x1 - x0 + 1, y1 - y0 + 1);
  }
  std::fflush(stdout);
  return true;
}

bool print_field(const PLAT_SCRIPT_ARGS& args) {
  if (args.words.size() != 1) return false;
  const int n = std::atoi(args.words[0].c_str());
  if (n < 1 || n > kMsgFields) return false;
  char text[512] = "";
  GetWindowText(GetDlgItem(Inq_screen_window(), kFirstFieldId + n - 1), text, sizeof text);
  std::printf("field %d: %s\n", n, text);
  std::fflush(stdout);
  return true;
}

bool print_popup(const PLAT_SCRIPT_ARGS&) {
  RECT r{};
  HWND popup = Inq_win_hwnd(0);
  if (!popup || popup == Inq_screen_window() || !GetWindowRect(popup, &r)) return true;
  std::printf("popup %d %d %d %d\n", int(r.left), int(r.top), int(r.right - r.left),
              int(r.bottom - r.top));
  std::fflush(stdout);
  return true;
}

const bool registered = [] {
  plat_input_script_register("popup", print_popup);
  plat_input_script_register("views", print_views);
  plat_input_script_register("field", print_field);
  return true;
}();

}  // namespace
