// Display types and window size presets of the primary view: a new drawing context of the
// chosen kind (when the screen offers it), fixed video-like window sizes that keep the
// horizontal field of view, the off-screen render the snapshot takes, and the true-colour
// mode given back after a dynamic keyin.

#include "scout/display_type.h"

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

constexpr int kGpipeColourMode = 0;
// Menu values of "S view" below which each preset is chosen.
constexpr float kSquareBelow = 0.1f, kPalBelow = 0.4f, kNtscBelow = 0.7f, kNormalBelow = 2.0f;

void new_context(viewer_view* p, int zbtype) {
  viewer_state& s = viewer();
  if (p->zb) ZBdelete(p->zb);
  p->zb = nullptr;
  if (s.true_color) Set_win_color_mode(p->win, zbtype == ZB_GPIPE ? kGpipeColourMode : s.true_color_mode);
  ZBcreate(p->win, zbtype, s.planes, &p->zb);
}

}  // namespace

display_type_state& display_type() {
  static display_type_state d;
  return d;
}

void switch_display_type(int zbtype) {
  viewer_view* p = viewer().primary_view;
  if (!p) return;
  new_context(p, zbtype);
  update_view(p);
}

void set_window_preset(int width, int height) {
  viewer_view* p = viewer().primary_view;
  if (!p || width <= 0 || height <= 0) return;
  if (p->width > 0) p->focal = float(width) / float(p->width) * p->focal;
  p->width = width;
  p->height = height;
  Modify_win_region(p->win, p->org_x, p->org_y, p->org_x + width - 1, p->org_y + height - 1);
  update_view(p);
}

void render_offscreen() {
  viewer_view* p = viewer().primary_view;
  if (!p) return;
  new_context(p, ZB_SOFTWARE);
  setup_view_projection(p);
  if (!p->zb) return;
  view_update_state& U = view_update();
  ZBoffscreen(p->zb, 1);
  U.offscreen_render = 1;
  update_view(p);
  ZBoffscreen(p->zb, 0);
  U.offscreen_render = 0;
  ZBflush(p->zb);
}

void end_dynamic_display() {
  const viewer_state& s = viewer();
  if (s.true_color && s.primary_view) Set_win_color_mode(s.primary_view->win, s.true_color_mode);
}

void cmd_gpipe(menu_entry*) {
  if (viewer().gpipe_mode) switch_display_type(ZB_GPIPE);
}
void cmd_edge(menu_entry*) {
  if (viewer().edge_mode) switch_display_type(ZB_EDGE);
}
void cmd_gl_on(menu_entry*) {
  if (viewer().gl_available) switch_display_type(ZB_OPENGL);
}
void cmd_gl_off(menu_entry*) { switch_display_type(ZB_SOFTWARE); }

void cmd_pal(menu_entry*) {
  display_type().video_frame = 1;
  set_window_preset(PAL_WIDTH, PAL_HEIGHT);
}
void cmd_ntsc(menu_entry*) {
  display_type().video_frame = 1;
  set_window_preset(NTSC_WIDTH, NTSC_HEIGHT);
}
void cmd_square(menu_entry*) {
  display_type().video_frame = 0;
  set_window_preset(SQUARE_SIDE, SQUARE_SIDE);
}
void cmd_normal(menu_entry*) {
  display_type().video_frame = 0;
  if (viewer_view* p = viewer().primary_view) set_window_preset(p->win_width, p->win_height);
}

void cmd_s_view(menu_entry* entry) {
  viewer_view* p = viewer().primary_view;
  if (!p) return;
  float v = 0.0f;
  get_menu_value(entry, &v);
  Lower_win(p->win);
  if (v < kSquareBelow) return cmd_square(entry);
  if (v < kPalBelow) return cmd_pal(entry);
  if (v < kNtscBelow) return cmd_ntsc(entry);
  if (v < kNormalBelow) return cmd_normal(entry);
  int w = v >= float(FREE_WIDTH_MAX) ? FREE_WIDTH_MAX : int(v);
  if (w < FREE_WIDTH_MIN) w = FREE_WIDTH_MIN;
  display_type().video_frame = 0;
  set_window_preset(w, w * 3 / 4);
}
