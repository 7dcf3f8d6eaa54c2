// The forms library's verbs of the window system's input scripts, for every forms program:
// "form move|press|release|click X Y [left|middle|right]" acts at pixel X, Y of the newest
// displayed form, and "start LABEL" starts input in that form's gadget LABEL.

#include <cerrno>
#include <cstdlib>
#include <string>

#include "forms/fi_internal.h"
#include "platform/win/input_script.h"
#include "platform/win/window_input.h"

namespace fi {
namespace {

bool number(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  return !*end && errno == 0 && *value >= INT32_MIN && *value <= INT32_MAX;
}

bool form_verb(const PLAT_SCRIPT_ARGS& args) {
  const auto& w = args.words;
  if (w.size() != 3 && w.size() != 4) return false;
  const std::string& action = w[0];
  const bool move = action == "move", press = action == "press", release = action == "release",
             click = action == "click";
  if (!move && !press && !release && !click) return false;
  long x = 0, y = 0;
  if (!number(w[1], &x) || !number(w[2], &y)) return false;
  int button = PLAT_BUTTON_LEFT;
  if (w.size() == 4) {
    if (move) return false;
    if (w[3] == "left") button = PLAT_BUTTON_LEFT;
    else if (w[3] == "middle") button = PLAT_BUTTON_MIDDLE;
    else if (w[3] == "right") button = PLAT_BUTTON_RIGHT;
    else return false;
  }
  FI_form* f = FI_newest_displayed_form();
  if (!f) return false;
  HWND hwnd = Inq_win_hwnd(f->window);
  if (!hwnd) return false;
  POINT at{int(x), int(y)};
  ClientToScreen(hwnd, &at);
  plat_inject_mouse_move(at.x, at.y);
  if (press || click) plat_inject_button(button, true);
  if (release || click) plat_inject_button(button, false);
  return true;
}

bool start_verb(const PLAT_SCRIPT_ARGS& args) {
  long label = 0;
  if (args.words.size() != 1 || !number(args.words[0], &label)) return false;
  FI_form* f = FI_newest_displayed_form();
  return f && FIg_start_input(f, int(label)) == 0;
}

}  // namespace

void register_script_verbs() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  plat_input_script_register("form", form_verb);
  plat_input_script_register("start", start_verb);
}

}  // namespace fi
