// qzx, the suite's menu program: the start-up (the suite root, where requests are written,
// the window layer and the forms for the screen, the setup values, the main and project
// forms), the gadget pressed at start from the command line, then the main loop.
#include <cstdlib>
#include <string>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "platform/paths.h"
#include "platform/win/window.h"
#include "qzprintf/qzprintf.h"
#include "qzx/qzx.h"
#include "qzx/setup.h"

namespace {

constexpr int kColourPlanes = 24;
constexpr int kMainUserValue = 100, kProjectUserValue = 116;
constexpr int kLogoWaitTicks = 120;  // 2 s of 1/60 s before the logo
constexpr int kVideoGadget = 106;

void read_screen(Qzx& q) {
  Screen_info screens[kScreenCount];
  Inq_screen_info(screens);
  q.screen_width = screens[0].words[kInfoWidth];
  q.screen_height = screens[0].words[kInfoHeight];
}

void read_setup(Qzx& q) {
  auto value = [](const char* key) {
    const char* v = get_setup_value(key);
    return std::string(v ? v : "");
  };
  q.warning = value(SETUP_WARNING);
  q.raster_output = value(SETUP_RASTER_OUTPUT);
  q.port = value(SETUP_PORT);
  q.project = value(SETUP_PROJECT);
}

// A form of the start-up; one that cannot be loaded is reported in a notice titled FATAL.
bool load_form(Qzx& q, int user_value, const char* name, FI_notify_routine notify, FI_form** form) {
  const int status = FIf_new(user_value, name, notify, form);
  if (status == 0) return true;
  *form = nullptr;
  notice_box(q.program + ": Unable to load form \"" + name + "\"; status = " + std::to_string(status) + "\n",
             "FATAL");
  return false;
}

// main.frm, centred on the screen, with the program's button and window routines; the
// program ends when it cannot be loaded.
void load_main_form(Qzx& q) {
  if (!load_form(q, kMainUserValue, "main.frm", main_form_notify, &q.main)) qzx_exit(0);
  int width = 0, height = 0;
  FIf_get_size(q.main, &width, &height);
  FIf_set_location(q.main, q.screen_width / 2 - width / 2, q.screen_height / 2 - height / 2);
  FIf_set_button_intercept_routine(q.main, button_intercept);
  FIf_set_window_event_routine(q.main, main_window_event);
  if (!plat_path_exists(plat_existing_path(program_path("video")))) FIg_disable(q.main, kVideoGadget);
}

void load_project_form(Qzx& q) {
  if (!load_form(q, kProjectUserValue, "project.frm", nullptr, &q.project_form)) return;
  FIf_set_button_intercept_routine(q.project_form, button_intercept);
  if (QzxSubForm* s = sub_form_of(QZX_PROJECT)) s->form = q.project_form;
  install_project_form(q.project_form);
}

}  // namespace

int app_main(int argc, char** argv, char**) {
  Qzx& q = qzx();
  q.program = argc > 0 && argv[0] ? argv[0] : "qzx";
  q.start_gadget = argc > 1 && argv[1] ? std::atoi(argv[1]) : 0;

  const SuiteRoot root = find_suite_root();
  q.root = root.root;
  if (root.error) {
    qz_printf(2, "%s", root.error);
    qzx_exit(0);
  }
  put_retoucher(q.root);
  q.requests = choose_request_place();
  if (!q.requests.warning.empty()) Show_message_box(0, q.requests.warning.c_str(), 2);

  if (Enter_tools() != 0) {
    qz_printf(1, "%s: Unable to start the window layer.\n", q.program.c_str());
    qzx_exit(1);
  }
  q.depth = RGB_init(0, kColourPlanes);
  if (q.depth == 0) qz_printf(2, "%s: Unable to load color table.\n", q.program.c_str());
  else Enable_events(QZX_EVENT_MASK);
  read_screen(q);
  if (FI_init() == 0) {
    q.forms_dir = forms_dir_for_screen(q.root, q.screen_width, q.screen_height);
    FI_set_form_path(q.forms_dir.c_str());
    FI_set_symbol_path(q.forms_dir.c_str());
    FI_set_keyboard_buffer(q.keyboard, QZX_KEYBOARD_BUFFER);
  }
  install_fatal_signal_notices(q.program);

  q.scale = screen_scale(q.screen_width, q.screen_height);
  q.filters = make_filter_lists();
  read_setup(q);

  install_render_form();
  install_display_form();
  install_image_utility_form();
  install_config_form();
  load_main_form(q);
  load_project_form(q);
  start_projects();
  FIf_display(q.main);
  FIf_get_window(q.main, &q.main_window);

  Set_busy_cursor_all();
  Wait_ticks(kLogoWaitTicks);
  draw_logo();
  if (q.start_gadget != 0 && FIf_find_gadget(q.main, q.start_gadget)) {
    FIg_set_state_on(q.main, q.start_gadget);
    main_form_notify(kMainUserValue, q.start_gadget, 1, q.main);
  }
  Set_normal_cursor_all();
  run_main_loop();
  qzx_exit(0);
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}
