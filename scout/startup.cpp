// scout's start-up and exit: the suite and project configuration, the messages file, the
// window layer, fonts, display depth and gamma, the layout of the three views, the icon
// menu and the message strip, the design file opened as given with its first display
// (every element filed in the display tree as it is drawn), the command loop, and the
// views saved into the view file. Fatal failures end the program with status 1.

#include "scout/startup.h"

#include <cstdio>
#include <string>

#include "forms/fi.h"
#include "forms/filepick.h"
#include "forms/layer.h"
#include "forms/rgb.h"
#include "forms/symbol_font.h"
#include "mated/host_hooks.h"
#include "platform/paths.h"
#include "platform/win/window.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/commands.h"
#include "scout/config.h"
#include "scout/design_picker.h"
#include "scout/display_tree.h"
#include "scout/icon_menu.h"
#include "scout/keyframe.h"
#include "scout/levels.h"
#include "scout/readout.h"
#include "scout/material.h"
#include "scout/messages.h"
#include "scout/overlays.h"
#include "scout/panel/panel.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

constexpr int kStartupError = 1;
constexpr int kStartupTitlePath = 40;  // the drawing's path in the title: 39 characters at most
constexpr int kFatal = 1;
constexpr char kAcceleratorTable[] = "app_accel";
constexpr char kStartupTitle[] = "scout v3.3";
constexpr char kFontDir[] = "/usr/wkst/resrc/bsfont/";
constexpr uint32_t kStartEvents = 0x502F;  // keyboard, button, refresh, delete, keyin, timer, user
constexpr int kStartupTrueColourPlanes = 24;
constexpr int kMaxIndexPlanes = 8;
// The screen flag of a one-bit overlay plane (the window layer never reports it).
constexpr int kScreenOverlayPlane = 0x40;
constexpr int kMenuViewNumber = VIEWER_VIEWS;
constexpr char kMenuName[] = "menu";

// The view records of the run: the three views and the icon menu's.
struct ViewerWindows {
  viewer_view views[VIEWER_VIEWS];
  viewer_view menu;
};

ViewerWindows& windows() {
  static ViewerWindows w{};
  return w;
}

[[noreturn]] void fatal(const char* format, const std::string& text) {
  qz_printf(kStartupError, format, text.c_str());
  viewer_exit(kFatal);
}

void load_font(const std::string& path, int* font) {
  if (Load_symbol_file(path.c_str(), font) != 0 || *font < 0) fatal("failed to open %s\n", path);
}

void no_mismatched_projection(int, int, int32_t, int32_t, int, const pwrf_point*, const char*,
                              int, const pwrf_point*, const char*, int, const uint16_t*, int, int) {}

// The directory part of a chosen path: up to its last separator of either kind; the
// current directory when it has none.
std::string directory_of(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return plat_getcwd();
  if (sep == 0) return path.substr(0, 1);
  return path.substr(0, sep);
}

void set_colour_values(viewer_state& s) {
  s.col_white = RGB_nearest(255, 255, 255);
  s.col_yellow = RGB_nearest(255, 255, 0);
  s.col_red = RGB_nearest(255, 0, 0);
  s.col_green = RGB_nearest(0, 255, 0);
  s.col_blue = RGB_nearest(0, 0, 255);
  s.col_light_grey = RGB_nearest(224, 224, 224);
  s.col_grey = RGB_nearest(128, 128, 128);
  s.col_dark_grey = RGB_nearest(64, 64, 64);
  s.col_black = RGB_nearest(0, 0, 0);
}

void make_view(viewer_view* v, const WindowRect& r, const char* name) {
  create_view(v, r.x, r.y, r.width, r.height, name);
}

}  // namespace

void load_accelerators() {
  if (HACCEL table = LoadAccelerators(GetModuleHandle(nullptr), kAcceleratorTable))
    Set_accelerators(table);
}

int viewer_main(int argc, char** argv) {
  viewer_state& s = viewer();
  ViewerWindows& w = windows();
  view_update().background_image = background_picture{};
  s.draft_level = 0;
  s.level_xforms_active = 0;
  s.base_mode = 0;
  init_display_classes();
  rdpwrf_csurf(no_mismatched_projection);

  read_project_setup();

  for (int i = 0; i < VIEWER_VIEWS; ++i) {
    w.views[i].view_number = i;
    s.views[i] = &w.views[i];
  }
  w.menu.view_number = kMenuViewNumber;
  s.view_count = VIEWER_VIEWS;
  s.primary_view = s.views[0];
  s.primary = s.views[0];

  load_message_file();
  if (Enter_tools() != 0) viewer_exit(kFatal);
  FI_init();
  load_accelerators();

  std::string help = s.root_dir;
  if (help.empty() || (help.back() != '/' && help.back() != '\\')) help += '/';
  help += "orvant";
  const char* help_dirs[1] = {help.c_str()};
  Set_help_file(1, help_dirs, "orvant.hlp");

  int screen = 0;
  Inq_active_screen(&screen);
  Screen_info info[kScreenCount];
  Inq_screen_info(info);
  const int32_t* words = info[screen >= 0 && screen < kScreenCount ? screen : 0].words;
  int W = words[kInfoWidth], H = words[kInfoHeight];
  // The height below the screen window's caption is what the windows can take.
  int max_x = 0, max_y = 0;
  Inq_screen_extent(&max_x, &max_y);
  if (max_y > 0 && max_y + 1 < H) H = max_y + 1;
  s.saved_width = W;
  s.saved_height = H + Inq_caption_height();
  s.saved_aspect = 1.0f;
  const ScreenFonts fonts = screen_fonts(W);
  s.panel_scale = fonts.panel_scale;
  panel_scale() = fonts.panel_scale;

  load_font(std::string(kFontDir) + fonts.big, &s.font_big);
  load_font(std::string(kFontDir) + fonts.medium, &s.font_medium);
  load_font(std::string(kFontDir) + "mono821.14", &s.font_small);
  load_font(s.root_dir + "/scout/kx.sym", &s.font_symbols);

  const int flags = words[kInfoFlags];
  s.planes = words[kInfoPlanes] > kMaxIndexPlanes ? kMaxIndexPlanes : words[kInfoPlanes];
  s.true_color = (flags & kScreenTrueColour) ? 1 : 0;
  s.overlay_planes = (flags & kScreenOverlayPlane) ? 1 : 0;
  if (s.true_color) s.edge_mode = 0;
  s.gl_available = zb_gl_probe();

  read_gamma_setting();
  RGB_gamma_value = s.gamma;
  RGB_init(0, s.true_color ? kStartupTrueColourPlanes : s.planes);
  set_colour_values(s);
  if (s.true_color) {
    if (RGB_mode() >= kRgbMode15)
      s.true_color_mode = kTrueColour;
    else
      s.true_color = 0;
  }

  const ProgramName name = parse_program_name(argc > 0 && argv[0] ? argv[0] : "");
  if (name.layout_tenths) {
    W = W * name.layout_tenths / 10;
    H = H * name.layout_tenths / 10;
  }
  if (name.planes) {
    s.true_color = 0;
    s.planes = name.planes;
  }
  if (name.gpipe) s.gpipe_mode = 1;

  ZBinit();
  Set_msg_field_count(kMsgFields);
  Set_msg_strip_bg(0, 0);
  Set_screen_name(kStartupTitle);
  char colours[64];
  std::snprintf(colours, sizeof colours, "colors=%d", display_colour_count(s.true_color, s.planes));
  Set_msg_field(3, 3, colours);

  Enable_events(kStartEvents);
  uint32_t pending = 0;
  Inq_events(&pending);

  const WindowLayout layout = compute_layout(W, H, Inq_frame_width(), Inq_msg_strip_height());
  make_view(&w.menu, layout.menu, kMenuName);
  s.menu_view = &w.menu;
  if (!load_icon_menu(&w.menu)) fatal("%s/scout/menu.rgb or menu.kxb not found\n", s.root_dir);
  ZBdefaultpixel(s.col_dark_grey);
  draw_menu_entries();

  Set_keyboard_buffer(s.keyboard_buffer, VIEWER_KEYBOARD_BUFFER);
  FI_set_keyboard_buffer(s.keyboard_buffer, VIEWER_KEYBOARD_BUFFER);
  FI_set_form_path((s.root_dir + "/mat").c_str());
  // Windows uncovered while a file picker is up are redrawn from the picker's loop.
  file_picker_set_event_hook(refresh_if_expose);

  std::string path;
  if (argc >= 2) {
    path = argv[1];
  } else if (!choose_design_file(s.dgn_dir, &path) || path.empty()) {
    ZBdeleteall();
    Exit_tools();
    Jump_to_exit();
  }
  s.design_path = path;
  // The file is opened as given; a relative name is taken from where the program
  // started, before the design file's directory becomes the current one. The design
  // directory is kept as a whole path, so that it names the same directory from any other.
  const std::string open_path = plat_full_path(path);
  s.dgn_dir = directory_of(open_path);
  plat_chdir(plat_native_path(s.dgn_dir));
  char shown_path[kStartupTitlePath];
  abbreviate_path(shown_path, kStartupTitlePath, path.c_str());
  Set_screen_name((std::string(kStartupTitle) + " - " + shown_path).c_str());

  PWRF_FILE* design = nullptr;
  if (!pwrf_open(&design, open_path.c_str()) || !design) viewer_exit(kFatal);
  s.design = design;

  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t pass_width = 0, pass_height = 0, background = 0;
  pwrf_pass1(design, rotation, eye, eye_pixels, &pass_width, &pass_height, sun, &ambient, &fog,
             &background);
  build_level_masks();

  rtree_new_design_root(design);
  if (!display_tree().display_root) viewer_exit(kFatal);
  pwrf_clear_all_qzxcmds(design);

  const WindowRect rects[VIEWER_VIEWS] = {layout.scout, layout.plan, layout.elevation};
  for (int i = 0; i < VIEWER_VIEWS; ++i) make_view(s.views[i], rects[i], VIEWER_VIEW_NAMES[i]);
  for (const char* view_name : VIEWER_VIEW_NAMES) {
    PWRF_VIEW* saved = nullptr;
    pwrf_locate_view(design, view_name, &saved);
    if (!saved) save_keyframe(view_name);
  }
  for (int k = 0; k < 3; ++k) s.last_point[k] = s.primary_view->target[k];

  for (viewer_view* v : s.views) render_view(v);
  pwrf_load_geometry(design);
  for (viewer_view* v : s.views) finish_render(v);
  for (viewer_view* v : s.views) {
    draw_light_symbols(v, 1);
    draw_control_points(v, 1);
  }

  reset_material_lookup();
  reload_level_masks();
  load_render_params(uint32_t(background));
  if (pwrf_have_qzxcmds) {
    s.level_xforms_active = 1;
    rtree_isolate_transformed(display_tree().display_root);
  }
  s.views_ready = 1;
  s.view_changes = 1;

  command_loop(argc >= 2 ? argc - 2 : 0, argc >= 2 ? argv + 2 : nullptr);

  for (int i = 0; i < VIEWER_VIEWS; ++i) close_view(s.views[i], VIEWER_VIEW_NAMES[i]);
  apply_level_masks();
  pwrf_close(design);
  s.design = nullptr;
  Delete_win(w.menu.win);
  free_view_lights();
  ZBdeleteall();
  Exit_tools();
  return 0;
}
