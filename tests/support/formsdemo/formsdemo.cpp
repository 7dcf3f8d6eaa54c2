// formsdemo: the forms library's demonstration and test tool. It loads one form file,
// optionally places it on a free part of the screen, displays it and hands every event to
// the forms library, printing what the program would be told. A test tool; not installed.
//
// Usage: formsdemo FORM.frm [--depth 8|24] [--dump FILE.ppm] [--place FLAGS] [--script FILE]
// Prints "load status=S" and ends with status 1 when the form does not load, "location X Y"
// after --place (FLAGS in C notation, 0x20), "notify label=L value=V" per notification
// (V with %g) and for a field "text label=L text=T" (its active row), then "linked
// label=M text=T" when the gadget's linked gadget is a text,
// "value label=L value=V" per value a slider, dial or scroll bar reports while it moves,
// and "event code=C" per window event, each line flushed at once. --script
// FILE runs the program under the window system's input script FILE, as
// ORVANTA_INPUT_SCRIPT=FILE does (headless, on the fake clock); without one it runs on the
// real clock until it is closed. --dump FILE writes the screen when it is asked to close.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/fi.h"
#include "platform/paths.h"
#include "platform/win/surface.h"
#include "tests/support/script_restart.h"

namespace {

constexpr uint32_t kKinds = KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT |
                            COLLAPSE_EVENT | USER_EVENT;

struct Options {
  std::string form;
  int depth = 0;
  std::string dump;
  bool place = false;
  long flags = 0;
  std::string script;
};
Options g_options;

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!o->form.empty()) return false;
      o->form = arg;
      continue;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value || !*value) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 0);
    const bool number = !*end && !errno;
    if (arg == "--depth" && number && (n == 8 || n == 24)) o->depth = int(n);
    else if (arg == "--dump") o->dump = value;
    else if (arg == "--place" && number && n >= 0 && n <= 0xFF) {
      o->place = true;
      o->flags = n;
    } else if (arg == "--script") {
      o->script = value;
    } else {
      return false;
    }
    ++i;
  }
  return !o->form.empty();
}

int notified(intptr_t, int label, double value, FI_form* form) {
  std::printf("notify label=%d value=%g\n", label, value);
  const FI_gadget* g = FIf_find_gadget(form, label);
  if (g && g->type == FI_FIELD) {
    std::string text(256, '\0');
    FIg_get_text(form, label, text.data(), int(text.size()));
    std::printf("text label=%d text=%s\n", label, text.c_str());
  }
  const FI_gadget* linked = g && g->linked >= 0 ? FIf_find_gadget(form, g->linked) : nullptr;
  if (linked && linked->type == FI_TEXT)
    std::printf("linked label=%d text=%s\n", linked->label, linked->text.c_str());
  std::fflush(stdout);
  return 0;
}

int moved(intptr_t, int label, double value, FI_form*) {
  std::printf("value label=%d value=%g\n", label, value);
  std::fflush(stdout);
  return 0;
}

// Every slider, dial and scroll bar of the form reports its values while it moves.
void watch_values(FI_form* form, const FI_gadget* group) {
  for (const auto& slot : group->slots) {
    if (!slot) continue;
    if (slot->type == FI_GROUP) watch_values(form, slot.get());
    else if (slot->type == FI_SLIDER || slot->type == FI_DIAL || slot->type == FI_SCROLL)
      FIg_set_continuous_routine(form, slot->label, moved);
  }
}

int window_event(intptr_t, int code, FI_form*) {
  std::printf("event code=%d\n", code);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int app_main(int argc, char** argv, char**) {
  if (!parse(argc, argv, &g_options)) {
    std::fprintf(stderr,
                 "usage: formsdemo FORM.frm [--depth 8|24] [--dump FILE.ppm] [--place FLAGS] "
                 "[--script FILE]\n");
    std::exit(2);
  }
  if (!g_options.script.empty())
    orvanta_test::run_under_script(argc, argv, g_options.script, "formsdemo");
  if (g_options.depth) plat_screen_configure(1024, 768, g_options.depth);
  if (Enter_tools() != 0) return 1;
  FI_init();
  FI_form* form = nullptr;
  const int status = FIf_new(0, g_options.form.c_str(), notified, &form);
  if (status != 0) {
    std::printf("load status=%d\n", status);
    std::fflush(stdout);
    std::exit(1);
  }
  FIf_set_window_event_routine(form, window_event);
  watch_values(form, form->group.get());
  if (g_options.place) {
    FIf_place_on_screen(form, int(g_options.flags));
    int x = 0, y = 0;
    FIf_get_location(form, &x, &y);
    std::printf("location %d %d\n", x, y);
    std::fflush(stdout);
  }
  Enable_events(kKinds);
  FIf_display(form);
  for (;;) {
    uint32_t kind = 0;
    Wait_for_next_event(kKinds, &kind);
    if (!FI_process_event(kind)) FI_clear_event(kind);
  }
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

int app_close_query() {
  if (!g_options.dump.empty() && !plat_screen_dump_ppm(g_options.dump.c_str()))
    std::fprintf(stderr, "formsdemo: cannot write %s\n", g_options.dump.c_str());
  return 1;
}

// Messages of the layer and the library go to standard error.
int qz_printf_ui(int, const char* text) {
  std::fputs(text ? text : "", stderr);
  return 0;
}
