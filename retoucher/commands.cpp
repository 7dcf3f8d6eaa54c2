// retoucher's command table: every command as a keyin name, its handler and the menu id
// bound to it at start, looked up by name and by menu id; the menu's check marks and greyed
// items; and the beep that follows a failure shown in the message strip.
#include "retoucher/commands.h"
#include "retoucher/cutpaste.h"
#include "retoucher/graphics.h"
#include "retoucher/hue.h"
#include "retoucher/text.h"
#include "retoucher/tint.h"
#include "retoucher/blockfiles.h"
#include "retoucher/refetch.h"
#include "retoucher/colourmap.h"

#include <cstdio>
#include <cstring>

#include "forms/layer.h"
#include "platform/win/dialog.h"
#include "retoucher/edit.h"
#include "retoucher/enhance.h"
#include "retoucher/filters.h"
#include "retoucher/histogram.h"
#include "retoucher/ihs.h"
#include "retoucher/readers.h"
#include "retoucher/render.h"
#include "retoucher/rotate.h"
#include "retoucher/splice.h"
#include "retoucher/save.h"
#include "retoucher/readform.h"
#include "retoucher/settings.h"
#include "retoucher/slice.h"
#include "retoucher/transforms.h"
#include "retoucher/tune.h"
#include "retoucher/view.h"
#include "retoucher/writeform.h"
#include "retoucher/writers.h"
#include "platform/win/window.h"
#include "retoucher/retoucher.h"

namespace {

// A command whose handler comes with a later part of the editor: it says so in the
// message strip and changes nothing.
void command_not_built() {
  // Many records share this handler, so the name comes from the record that run_command has marked
  // as running; called in any other way, it falls back to the word "command".
  const RtCommand* c = running_command();
  // The fixed words take 21 characters and the ending zero one more, so 32 spare bytes cover them
  // for a name of up to RT_KEYIN_SIZE characters; snprintf cuts anything longer.
  char text[RT_KEYIN_SIZE + 32];
  std::snprintf(text, sizeof text, "%s is not available yet", c ? c->name : "command");
  show_field(MSG_STATUS, text);
  beep(0);
}

// Each record is a keyin name, its handler and a menu id that stays 0 until bind_menu_commands
// fills it in. The last record has a null handler, and every walk over the table stops there, so a
// null handler further up would hide all the commands below it. Lookups take the first match, so
// names must be unique. A record's place also counts: command_user_value turns it into a number
// that run_menu_command turns back, so such numbers hold only while the order stays the same.
RtCommand g_commands[] = {
    {"read_bin", cmd_read_bin, 0},
    {"read_tiled_bin", command_not_built, 0},
    {"read_tiled_bin_big", command_not_built, 0},
    {"read_raw_gray", cmd_read_raw_gray, 0},
    {"read_raw_gray_big", cmd_read_raw_gray_big, 0},
    {"read_raw_color", cmd_read_raw_color, 0},
    {"read_raw_color_big", cmd_read_raw_color_big, 0},
    {"read_cot_gray", cmd_read_cot_gray, 0},
    {"read_cot_gray_big", cmd_read_cot_gray_big, 0},
    {"read_cot_gray_rect", cmd_read_cot_gray_rect, 0},
    {"read_tiled_cot_gray", command_not_built, 0},
    {"read_tiled_cot_gray_big", command_not_built, 0},
    {"read_cot_color", cmd_read_cot_color, 0},
    {"read_cot_color_big", cmd_read_cot_color_big, 0},
    {"read_cot_color_rect", cmd_read_cot_color_rect, 0},
    {"read_tiled_cot_color", command_not_built, 0},
    {"read_tiled_cot_color_big", command_not_built, 0},
    {"read_cot_color_index", cmd_read_cot_color_index, 0},
    {"read_cot_color_index_big", cmd_read_cot_color_index_big, 0},
    {"read_cot_color_index_rect", cmd_read_cot_color_index_rect, 0},
    {"read_rgb", cmd_read_rgb, 0},
    {"read_rgb_big", cmd_read_rgb_big, 0},
    {"read_rgb_rect", cmd_read_rgb_rect, 0},
    {"read_tiled_rgb", command_not_built, 0},
    {"read_tiled_rgb_big", command_not_built, 0},
    {"read_image", cmd_read_image, 0},
    {"replace_band", cmd_replace_band, 0},
    {"save_image", cmd_save_image, 0},
    {"write_image", cmd_write_image, 0},
    {"read_raw_single", command_not_built, 0},
    {"read_cot_single", command_not_built, 0},
    {"write_bin", command_not_built, 0},
    {"write_bin_rect", command_not_built, 0},
    {"write_cot", cmd_write_cot, 0},
    {"write_cot_rect", cmd_write_cot_rect, 0},
    {"write_cot_blocks", cmd_write_cot_blocks, 0},
    {"write_rle", cmd_write_rle, 0},
    {"write_rle_rect", cmd_write_rle_rect, 0},
    {"write_t29", cmd_write_t29, 0},
    {"write_t29_rect", cmd_write_t29_rect, 0},
    {"write_raw", cmd_write_raw, 0},
    {"write_raw_rect", cmd_write_raw_rect, 0},
    {"write_rgb", cmd_write_rgb, 0},
    {"write_rgb_rect", command_not_built, 0},
    {"write_rgb_single", command_not_built, 0},
    {"write_rgb_single_rect", command_not_built, 0},
    {"set_fwrite_range", cmd_set_fwrite_range, 0},
    {"set_fwrite_tile_size", cmd_set_fwrite_tile_size, 0},
    {"set_fwrite_incr", cmd_set_fwrite_incr, 0},
    {"set_path_name", cmd_set_path_name, 0},
    {"set_mem_limit", cmd_set_mem_limit, 0},
    {"set_tile_size", cmd_set_tile_size, 0},
    {"zoom_in", cmd_zoom_in, 0},
    {"zoom_out", cmd_zoom_out, 0},
    {"center", cmd_center, 0},
    {"area", cmd_area, 0},
    {"fit", cmd_fit, 0},
    {"zoom_out_full", cmd_zoom_out_full, 0},
    {"set_active_window", cmd_set_active_window, 0},
    {"display_overview", cmd_display_overview, 0},
    {"detail_win", cmd_detail_win, 0},
    {"toggle_grid", cmd_toggle_grid, 0},
    {"enable_grid", cmd_enable_grid, 0},
    {"disable_grid", cmd_disable_grid, 0},
    {"grid_color", cmd_grid_color, 0},
    {"highlight_color", cmd_highlight_color, 0},
    {"redraw_win", cmd_redraw_win, 0},
    {"redraw_all", cmd_redraw_all, 0},
    {"erase_win", cmd_erase_win, 0},
    {"push_win", cmd_push_win, 0},
    {"pop_win", cmd_pop_win, 0},
    {"restore_windows", cmd_restore_windows, 0},
    {"reset_vlt", cmd_reset_vlt, 0},
    {"reset_hist", cmd_reset_hist, 0},
    {"collect_hist_full", cmd_collect_hist_full, 0},
    {"collect_hist_area", command_not_built, 0},
    {"set_sampling_incr", cmd_set_sampling_incr, 0},
    {"reset_sampling_incr", cmd_reset_sampling_incr, 0},
    {"toggle_hist", cmd_toggle_hist, 0},
    {"display_hist", cmd_display_hist, 0},
    {"equalize_full_hist", cmd_equalize_full_hist, 0},
    {"equalize_clip_in_hist", cmd_equalize_clip_in_hist, 0},
    {"equalize_clip_in_out_hist", cmd_equalize_clip_in_out_hist, 0},
    {"stretch_full_hist", cmd_stretch_full_hist, 0},
    {"stretch_clip_in_hist", cmd_stretch_clip_in_hist, 0},
    {"stretch_clip_in_out_hist", cmd_stretch_clip_in_out_hist, 0},
    {"stretch_hist_1percent", cmd_stretch_hist_1percent, 0},
    {"stretch_hist_2percent", cmd_stretch_hist_2percent, 0},
    {"stretch_hist_other", cmd_stretch_hist_other, 0},
    {"stretch_hist_1percent_clip_out", cmd_stretch_hist_1percent_clip_out, 0},
    {"stretch_hist_2percent_clip_out", cmd_stretch_hist_2percent_clip_out, 0},
    {"stretch_hist_other_clip_out", cmd_stretch_hist_other_clip_out, 0},
    {"piecewise_stretch_hist", cmd_piecewise_stretch_hist, 0},
    {"piecewise_equalize_hist", cmd_piecewise_equalize_hist, 0},
    {"scale_hist", cmd_scale_hist, 0},
    {"shift_hist", cmd_shift_hist, 0},
    {"enable_recursion", cmd_enable_recursion, 0},
    {"disable_recursion", cmd_disable_recursion, 0},
    {"tune", cmd_tune, 0},
    {"hue_repl", cmd_hue_repl, 0},
    {"mod_pixel_hue", cmd_mod_pixel_hue, 0},
    {"mod_pixel_color", cmd_mod_pixel_color, 0},
    {"blurr", cmd_blurr, 0},
    {"text_setup", cmd_text_setup, 0},
    {"place_text", cmd_place_text, 0},
    {"graphics", cmd_graphics, 0},
    {"cut", cmd_cut, 0},
    {"toggle_cut", cmd_toggle_cut, 0},
    {"display_cut", cmd_display_cut, 0},
    {"cut_bgcolor", cmd_cut_bgcolor, 0},
    {"paste", cmd_paste, 0},
    {"tint", cmd_tint, 0},
    {"refetch_file", cmd_refetch_file, 0},
    {"undo", cmd_undo, 0},
    {"toggle_undo", cmd_toggle_undo, 0},
    {"enable_undo", cmd_enable_undo, 0},
    {"disable_undo", cmd_disable_undo, 0},
    {"clear_xform_mtx", cmd_clear_xform_mtx, 0},
    {"clear_orientation", cmd_clear_orientation, 0},
    {"set_xform_mtx", cmd_set_xform_mtx, 0},
    {"split_screen_enable", cmd_split_screen_enable, 0},
    {"split_screen_disable", cmd_split_screen_disable, 0},
    {"toggle_couple", cmd_toggle_couple, 0},
    {"split_screen_decouple", cmd_split_screen_decouple, 0},
    {"split_screen_couple", cmd_split_screen_couple, 0},
    {"dual_screen_enable", cmd_dual_screen_enable, 0},
    {"band_on", cmd_band_on, 0},
    {"band_off", cmd_band_off, 0},
    {"swap_red_green", cmd_swap_red_green, 0},
    {"swap_red_blue", cmd_swap_red_blue, 0},
    {"swap_green_blue", cmd_swap_green_blue, 0},
    {"red_to_mono", cmd_red_to_mono, 0},
    {"green_to_mono", cmd_green_to_mono, 0},
    {"blue_to_mono", cmd_blue_to_mono, 0},
    {"mono_to_color", cmd_mono_to_color, 0},
    {"num_planes", cmd_num_planes, 0},
    {"eight_planes", cmd_eight_planes, 0},
    {"nine_planes", cmd_nine_planes, 0},
    {"draw_vector_c", cmd_draw_vector_c, 0},
    {"draw_vector_s", cmd_draw_vector_s, 0},
    {"draw_symbol", cmd_draw_symbol, 0},
    {"define_density_slice", cmd_define_density_slice, 0},
    {"spectrum12_full", cmd_spectrum12_full, 0},
    {"spectrum12_clip", cmd_spectrum12_clip, 0},
    {"spectrum6_full", cmd_spectrum6_full, 0},
    {"spectrum6_clip", cmd_spectrum6_clip, 0},
    {"ramp12_full", cmd_ramp12_full, 0},
    {"ramp12_clip", cmd_ramp12_clip, 0},
    {"ramp6_full", cmd_ramp6_full, 0},
    {"ramp6_clip", cmd_ramp6_clip, 0},
    {"density_slice_on", cmd_density_slice_on, 0},
    {"density_slice_off", cmd_density_slice_off, 0},
    {"reset_density_slice", cmd_reset_density_slice, 0},
    {"density_slice_to_3_bands", cmd_density_slice_to_3_bands, 0},
    {"density_slice_color_edit", cmd_density_slice_color_edit, 0},
    {"show_reserved", cmd_show_reserved, 0},
    {"linearize", cmd_linearize, 0},
    {"debug_display_mode", cmd_debug_display_mode, 0},
    {"debug_window", cmd_debug_window, 0},
    {"debug_band", cmd_debug_band, 0},
    {"debug_hist", cmd_debug_hist, 0},
    {"test_gamma", cmd_test_gamma, 0},
    {"quit", cmd_quit, 0},
    {"edge_det", cmd_edge_det, 0},
    {"edge_enh", cmd_edge_enh, 0},
    {"smoothing", cmd_smoothing, 0},
    {"rgbihs", cmd_rgbihs, 0},
    {"ihsrgb", cmd_ihsrgb, 0},
    {"roberts", cmd_roberts, 0},
    {"sobel", cmd_sobel, 0},
    {"apply", cmd_apply, 0},
    {"invert", cmd_invert, 0},
    {"transpose", cmd_transpose, 0},
    {"flip", cmd_flip, 0},
    {"mirror", cmd_mirror, 0},
    {"rotate", cmd_rotate, 0},
    {"splice2", cmd_splice2, 0},
    {"show_intensity", cmd_show_intensity, 0},
    {"", nullptr, 0},
};

struct MenuBinding {
  const char* name;
  int id;
};
// The names must match those in g_commands letter for letter, because bind_menu_command passes
// over an unknown name without any message. The ids are distinct; if two records shared one,
// find_menu_command would reach only the one standing first in g_commands. Commands missing from
// this list keep id 0 and can still be run by name.
constexpr MenuBinding kMenuBindings[] = {
    {"read_image", 40000},
    {"replace_band", 40003},
    {"save_image", 40001},
    {"write_image", 40002},
    {"set_path_name", 40004},
    {"zoom_in", 40017},
    {"zoom_out", 40018},
    {"center", 40014},
    {"area", 40015},
    {"fit", 40016},
    {"zoom_out_full", 40066},
    {"set_active_window", 40063},
    {"display_overview", 40064},
    {"toggle_grid", 40020},
    {"grid_color", 40058},
    {"highlight_color", 40059},
    {"redraw_win", 40067},
    {"redraw_all", 40068},
    {"restore_windows", 40065},
    {"reset_hist", 40055},
    {"collect_hist_full", 40052},
    {"collect_hist_area", 40053},
    {"toggle_hist", 40021},
    {"equalize_full_hist", 40049},
    {"equalize_clip_in_hist", 40050},
    {"equalize_clip_in_out_hist", 40051},
    {"stretch_full_hist", 40046},
    {"stretch_clip_in_hist", 40047},
    {"stretch_clip_in_out_hist", 40048},
    {"tune", 40054},
    {"hue_repl", 40026},
    {"mod_pixel_hue", 40010},
    {"mod_pixel_color", 40011},
    {"blurr", 40012},
    {"text_setup", 40057},
    {"place_text", 40044},
    {"graphics", 40045},
    {"cut", 40008},
    {"toggle_cut", 40022},
    {"cut_bgcolor", 40061},
    {"paste", 40009},
    {"tint", 40013},
    {"refetch_file", 40007},
    {"undo", 40006},
    {"toggle_undo", 40056},
    {"split_screen_enable", 40062},
    {"toggle_couple", 40060},
    {"swap_red_green", 40036},
    {"swap_red_blue", 40037},
    {"swap_green_blue", 40038},
    {"red_to_mono", 40039},
    {"green_to_mono", 40040},
    {"blue_to_mono", 40041},
    {"mono_to_color", 40042},
    {"linearize", 40043},
    {"quit", 40005},
    {"edge_det", 40031},
    {"edge_enh", 40028},
    {"smoothing", 40027},
    {"rgbihs", 40023},
    {"ihsrgb", 40024},
    {"roberts", 40029},
    {"sobel", 40030},
    {"invert", 40025},
    {"transpose", 40033},
    {"flip", 40034},
    {"mirror", 40035},
    {"rotate", 40032},
    {"show_intensity", 40019},
};

// The innermost command now executing, or null when none is. run_command sets it and puts it back,
// and unbind_menu_commands clears it.
const RtCommand* g_running = nullptr;
int g_deferred = 0;  // the menu id chosen last while a command ran

// Commands that may run inside another's wait: quit only sets its flag, and these view
// commands change no band that the waiting command may hold.
constexpr const char* kRunsInside[] = {"quit",     "zoom_in", "zoom_out", "center",
                                       "area",     "fit",     "zoom_out_full",
                                       "redraw_win", "redraw_all"};

// Tests the command being chosen, not the one that is waiting: a listed command may enter during
// any other command's wait.
bool runs_inside_others(const char* name) {
  for (const char* n : kRunsInside)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

// The menu belongs to window 0. The answer is null while that window doesn't exist or has no menu,
// and the callers then do nothing.
HMENU screen_menu() {
  HWND screen = Inq_win_hwnd(0);
  return screen ? GetMenu(screen) : nullptr;
}

}  // namespace

// The table is handed out without its length; a caller walks it up to the null handler or asks
// command_count.
RtCommand* command_table() { return g_commands; }

// Counts the records before the closing one, so valid places run from 0 to the count less 1.
int command_count() {
  int n = 0;
  while (g_commands[n].handler) ++n;
  return n;
}

// Needs an exact match, including case. A null or unknown name gives null, as does the empty name
// of the closing record, since the walk ends before it.
RtCommand* find_command(const char* name) {
  if (!name) return nullptr;
  for (RtCommand* c = g_commands; c->handler; ++c)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

// Searches the ids set by bind_menu_commands, so before binding and after unbind_menu_commands
// every id gives null.
RtCommand* find_menu_command(int id) {
  // 0 is the id of every record without a menu item, never a menu choice.
  if (id == 0) return nullptr;
  for (RtCommand* c = g_commands; c->handler; ++c)
    if (c->menu_id == id) return c;
  return nullptr;
}

// A second call for the same name replaces its id, and an unknown name is ignored.
void bind_menu_command(const char* name, int id) {
  if (RtCommand* c = find_command(name)) c->menu_id = id;
}

// The ids have to be bound before the calls below, because check_menu_command and
// enable_menu_command skip a command whose id is still 0. The screen window and its menu must
// exist by then too, or the starting marks are silently left unset.
void bind_menu_commands() {
  for (const MenuBinding& b : kMenuBindings) bind_menu_command(b.name, b.id);
  check_menu_command("toggle_grid", 0);
  check_menu_command("toggle_undo", 1);
  check_menu_command("toggle_hist", 0);
  check_menu_command("toggle_cut", 0);
  // The mark means coupled, so it shows while the decoupled flag is clear.
  check_menu_command("toggle_couple", (rt().display_mode & DM_SPLIT_DECOUPLED) == 0);
  enable_menu_command("toggle_cut", 0);
  enable_menu_command("cut_bgcolor", 0);
  // Splitting the screen is offered only while exactly one picture is open; with none or several
  // the item is grey.
  enable_menu_command("split_screen_enable", rt().picture_count == 1);
}

// After this no menu id finds a command, and the check and grey calls do nothing. Clearing the
// deferred id as well means a choice left over from before can't run later.
void unbind_menu_commands() {
  for (RtCommand* c = g_commands; c->handler; ++c) c->menu_id = 0;
  g_running = nullptr;
  g_deferred = 0;
}

// A nonzero flag sets the mark and 0 removes it. Nothing happens for an unknown name, a command
// without a menu item or a missing menu, so handlers can call this for keyins too.
void check_menu_command(const char* name, int flag) {
  const RtCommand* c = find_command(name);
  HMENU menu = screen_menu();
  if (!c || c->menu_id == 0 || !menu) return;
  // MF_BYCOMMAND makes the number a command id; it is not an item's position, so moving items
  // about in the menu doesn't matter here.
  CheckMenuItem(menu, UINT(c->menu_id), MF_BYCOMMAND | (flag ? MF_CHECKED : MF_UNCHECKED));
}

// Changes only the menu item: run_command never looks at the grey state, so a greyed command still
// runs when it is started by name.
void enable_menu_command(const char* name, int flag) {
  const RtCommand* c = find_command(name);
  HMENU menu = screen_menu();
  if (!c || c->menu_id == 0 || !menu) return;
  EnableMenuItem(menu, UINT(c->menu_id), MF_BYCOMMAND | (flag ? MF_ENABLED : MF_GRAYED));
}

const RtCommand* running_command() { return g_running; }

// Runs a handler at once, with no test for another command being busy; that test is in
// run_menu_command. A null record or the closing record of the table is ignored, so a failed
// lookup can be passed straight in.
void run_command(RtCommand* c) {
  if (!c || !c->handler) return;
  // The outer command is kept on the stack so that nesting unwinds properly. If zoom_in runs
  // inside a waiting paste, g_running goes from paste to zoom_in, back to paste and then to null.
  const RtCommand* outer = g_running;
  // Set before the call because the handler may ask running_command for its own name, as
  // command_not_built does.
  g_running = c;
  c->handler();
  g_running = outer;
  // The outermost command has ended: a choice made meanwhile runs now.
  while (!g_running && g_deferred != 0 && !rt().quit) {
    // The id is copied and cleared before it is dispatched. The command it starts may itself leave
    // a new choice, which clearing afterwards would lose, and without clearing the loop would
    // repeat the same command for ever.
    const int id = g_deferred;
    g_deferred = 0;
    dispatch_menu_id(id);
  }
}

// Skips the busy test of run_menu_command. An id that belongs to no command gives null, and
// run_command ignores it.
void dispatch_menu_id(int id) { run_command(find_menu_command(id)); }

// The place in the table, made negative and shifted by one so that the first record gives -1 and 0
// can mean no command. The fourth record, read_raw_gray, gives -4, and run_menu_command(-4) finds
// g_commands[3] again. The bound menu ids are positive, so the two kinds don't clash. The pointer
// must point into g_commands.
int command_user_value(const RtCommand* c) { return c ? -int(c - g_commands) - 1 : 0; }

// Accepts both kinds of number: negative ones from command_user_value and positive menu ids. The
// test against command_count keeps a negative number from reaching the closing record or passing
// the end of the table; one that is too low goes to find_menu_command and finds nothing.
void run_menu_command(int id) {
  // A keyin's handler run as a menu item would run it: the record's place, negated.
  RtCommand* c = id < 0 && -id <= command_count() ? &g_commands[-id - 1] : find_menu_command(id);
  if (!c) return;
  // A busy editor takes only the commands in kRunsInside, since others could change bands that the
  // waiting command still holds.
  if (g_running && !runs_inside_others(c->name)) {
    // There is room for one choice, and a later one replaces it: with invert (40025) and then flip
    // (40034) chosen while a command runs, only flip is kept.
    g_deferred = id;
    return;
  }
  run_command(c);
}

// Stays true when a nested command returns, because run_command puts the outer one back; it turns
// false once the outermost handler has ended.
bool command_running() { return g_running != nullptr; }

// Level 1 plays the asterisk sound and 2 the exclamation sound; any other level, including the 0
// used by command_not_built, plays the default one.
void beep(int level) {
  MessageBeep(level == 1 ? MB_ICONASTERISK : level == 2 ? MB_ICONEXCLAMATION : MB_OK);
}

// Works on the selected window's minimised position, raising it when it lies too low in the screen
// window and never lowering it.
void place_collapsed_window() {
  const Retoucher& r = rt();
  const int n = r.selected;
  // Window 0 is the screen itself and has no place within itself, so the range starts at 1; this
  // also stops a negative selection before it is used as an index.
  if (n < 1 || n >= RT_WINDOWS) return;
  const RtWindow& w = r.windows[size_t(n)];
  if ((w.flags & WIN_BACKDROP) || !(w.flags & WIN_COLLAPSED)) return;
  HWND hwnd = Inq_win_hwnd(n);
  WINDOWPLACEMENT placement;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!hwnd || !GetWindowPlacement(hwnd, &placement) || Inq_win_region(0, &x0, &y0, &x1, &y1) != 0) return;
  // The lowest allowed top edge, measured from the top of the screen's region, which leaves one
  // icon row and the message strip below it. With a region from 0 to 1000, a spacing of 75 and a
  // strip of 25 it is 900, so a position of 950 moves up to 900 and one of 850 stays.
  const int lowest = y1 - GetSystemMetrics(SM_CYICONSPACING) - Inq_msg_strip_height() - y0;
  if (placement.ptMinPosition.y <= lowest) return;
  placement.ptMinPosition.y = lowest;
  // Windows uses ptMinPosition only when this flag is set; without it the new position would be
  // ignored.
  placement.flags |= WPF_SETMINPOSITION;
  SetWindowPlacement(hwnd, &placement);
}
