// The command loop and its keyin table: keyins from the command line, typed at "CMD>" or
// run from icon-menu entries; name=value keyins that set the design file's view-command
// parameters; repeating keyins; data points and typed answers; element location with the
// accept/reject highlight; window refresh; and the exit commands.

#include "scout/commands.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/fi.h"
#include "forms/layer.h"
#include "qzprintf/qzprintf.h"
#include "scout/camera.h"
#include "scout/config.h"
#include "scout/display_tree.h"
#include "scout/display_type.h"
#include "scout/framing.h"
#include "scout/history.h"
#include "scout/icon_menu.h"
#include "scout/keyframe.h"
#include "scout/keyframe_panel.h"
#include "scout/levels.h"
#include "scout/light_editor.h"
#include "scout/material.h"
#include "scout/messages.h"
#include "scout/photo_match.h"
#include "scout/pick_ray.h"
#include "scout/ray_range.h"
#include "scout/readout.h"
#include "scout/snapshot.h"
#include "scout/sun.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_command.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

constexpr int kLevelError = 1, kLevelWarning = 2;
constexpr int kLeft = 3;
// For get_data_point, the reset button gives reset = 1 and button zero gives reset = 2, which
// locate_element takes as "stop" rather than "next element".
constexpr int kButtonReset = 2, kButtonZero = 0, kButtonData = 1;
constexpr int kPressed = 1, kClick = 2, kDoubleClick = 4, kReleasePressRelease = 6;
// The draft level set while an entry ending in "!" is held down; menu_press puts the former level
// back afterwards.
constexpr int kHeldDraft = 3;
constexpr int kParameterName = 16;
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
// These two values are also the colours written into an object and passed to draw_cross, so they
// are more than a switch.
constexpr int kHighlight = 1, kUnhighlight = 0;
constexpr int kLocateDraft = 1;
constexpr const char* kEmpty = " ";
// The kinds a pass of the command loop takes from their queues.
constexpr uint32_t kLoopTakes =
    KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT | KEYIN_EVENT | MOTION_EVENT;

// find_keyin compares whole names with case, which is why one handler appears under several
// spellings. A leading "D" makes parse_keyin read a plain number as degrees, and "D " or "S "
// makes an icon-menu entry a dial or a slider. The null pair at the end stops the search, so a new
// keyin needs KEYIN_TABLE_SIZE raised with it.
constexpr keyin_entry kKeyins[KEYIN_TABLE_SIZE + 1] = {
    {"pl sun", cmd_pl_sun},          {"pl light", cmd_pl_light},         {"S pl light", cmd_s_pl_light},
    {"pl target", cmd_pl_target},       {"pl ftarget", cmd_pl_ftarget},       {"pl bascam", cmd_pl_bascam},
    {"pl camera", cmd_pl_camera},       {"pl base", cmd_pl_base},          {"set wire", cmd_set_wire},
    {"set shade", cmd_set_shade},       {"set pattern", cmd_set_pattern},      {"S set shade", cmd_s_set_shade},
    {"set outline", cmd_set_outline},     {"S set outline", cmd_s_set_outline},    {"set shdline", cmd_set_shdline},
    {"D rotcam x", cmd_d_rotcam_x},      {"D rotcam y", cmd_d_rotcam_y},       {"D rotcam z", cmd_d_rotcam_z},
    {"D rotview x", cmd_d_rotview_x},     {"D rotview y", cmd_d_rotview_y},      {"S movcam x", cmd_s_movcam_x},
    {"S movcam y", cmd_s_movcam_y},      {"S movcam z", cmd_s_movcam_z},       {"align base cam", cmd_align_base_cam},
    {"align cam base", cmd_align_cam_base},  {"base locked", cmd_base_locked},      {"base unlocked", cmd_base_unlocked},
    {"base level", cmd_base_level},      {"cam front", cmd_cam_front},        {"cam top", cmd_cam_top},
    {"cam side", cmd_cam_side},        {"cam iso", cmd_cam_iso},          {"perspect on", cmd_perspect_on},
    {"perspect off", cmd_perspect_off},    {"perspect toggle", cmd_perspect_toggle},  {"D viewcone v", cmd_viewcone},
    {"viewcone", cmd_viewcone},        {"viewfit", cmd_viewfit},          {"viewarea", cmd_viewarea},
    {"view center", cmd_view_center},     {"zoom in", cmd_zoom_in},          {"zoom out", cmd_zoom_out},
    {"set levels", cmd_set_levels},{"frame save", cmd_frame_save},       {"frame load", cmd_frame_load},
    {"frame number", cmd_frame_number},    {"frame tween", cmd_frame_tween},      {"frame show next", cmd_frame_show_next},
    {"frame menu", cmd_frame_menu}, {"frame show path", cmd_frame_show_path},  {"S frame show next", cmd_s_frame_show_next},
    {"play f", cmd_play_f},          {"play r", cmd_play_r},           {"frame goto", cmd_frame_goto},
    {"snapshot", cmd_snapshot},    {"snapshot menu", cmd_snapshot_menu}, {"snapshot file", cmd_snapshot_file},
    {"bellows", cmd_bellows},     {"level", cmd_level},            {"ugly", cmd_ugly},
    {"ugly off", cmd_ugly_off},        {"exit", cmd_exit},            {"exity", cmd_exity},
    {"exitn", cmd_exitn},         {"afile write", cmd_afile_write},      {"S ambient", cmd_s_ambient},
    {"S bright", cmd_s_bright},        {"S fog", cmd_s_fog},            {"flash", cmd_flash},
    {"S rrb", cmd_s_rrb},           {"ray range", cmd_ray_range},        {"ray", cmd_ray_range},
    {"background", cmd_photo_match},      {"photo match", cmd_photo_match},      {"Photo Match", cmd_photo_match},
    {"pm", cmd_photo_match},              {"@photo match", cmd_at_photo_match},     {"vfile save", cmd_view_file_save},
    {"gpipe", cmd_gpipe},           {"edge", cmd_edge},             {"GL on", cmd_gl_on},
    {"GL off", cmd_gl_off},          {"gl on", cmd_gl_on},            {"gl off", cmd_gl_off},
    {"readout", cmd_readout},     {"pal", cmd_pal},              {"ntsc", cmd_ntsc},
    {"normal", cmd_normal},          {"square", cmd_square},           {"S view", cmd_s_view},
    {"undo", cmd_undo},            {"redo", cmd_redo},             {"mat editor", cmd_mat_editor},
    {"surfacer", cmd_mat_editor}, {"pattern on", cmd_pattern_on},       {"pattern off", cmd_pattern_off},
    {"lighting", cmd_lights},     {"lights", cmd_lights},        {"light", cmd_lights},
    {"gamma", cmd_gamma},         {nullptr, nullptr}};

uint32_t enabled_kinds() {
  uint32_t mask = 0;
  Inq_enabled_events(&mask);
  return mask;
}

// Leaves exactly the kinds of `mask` enabled.
void enable_exactly(uint32_t mask) {
  // Only the differences are switched: with A and B enabled and a mask of B and C, A is disabled,
  // C enabled and B left alone.
  const uint32_t now = enabled_kinds();
  if (now & ~mask) Disable_events(now & ~mask);
  if (mask & ~now) Enable_events(mask & ~now);
}

void clear_field(int field) { Set_msg_field(field, kLeft, kEmpty); }

bool is_view_window(int win, viewer_view** view) { return find_view_of_window(win, view) != 0; }

// The settings of a view in the message fields: the viewing cone, and for the primary
// view its lighting, gamma, frame and fog.
void show_view_settings(viewer_view* v) {
  viewer_state& s = viewer();
  const float h = float(v->height);
  // The cone spans the diagonal of a picture h high and 1.5 h wide, whatever the window's real
  // width. For h = 400 the half diagonal is about 360.6, so a focal length of 360.6 gives 2
  // atan(1), or 90 degrees. A zero focal length shows 0 instead of dividing.
  const float cone = v->focal != 0.0f
                         ? 2.0f * std::atan((std::sqrt(h * h + (1.5f * h) * (1.5f * h)) / 2.0f) / v->focal)
                         : 0.0f;
  float mm = 0;
  view_lens_mm(v, &mm);
  char text[256];
  std::snprintf(text, sizeof text, lookup_format("viewcone= %-.3fdeg (%-2gmm) (%-.3grad)"),
                double(cone) / kDegrees, double(mm), double(cone));
  Set_msg_field(3, kLeft, text);
  if (v != s.primary_view) return;
  // A sun vector of exactly zero stands for night.
  const bool night = v->sun[0] == 0.0f && v->sun[1] == 0.0f && v->sun[2] == 0.0f;
  // Brightness is shown at half its stored value: 1.0 reads as 0.5.
  std::snprintf(text, sizeof text, lookup_format("ambient=%-5g  bright=%-5g  gamma=%-.3lf  %s"),
                double(v->ambient), double(v->bright) * 0.5, s.gamma,
                lookup_message(night ? "Night" : "Day"));
  Set_msg_field(1, kLeft, text);
  char fog[64] = "";
  // Fog is turned into text by the design file's own units, so the field stays blank until a
  // design is open.
  if (s.design) pwrf_int_to_ascii(s.design, trunc_to_int32(v->fog), fog);
  std::snprintf(text, sizeof text, lookup_format("frame=%d  fog=%s"), v->frame, fog);
  Set_msg_field(2, kLeft, text);
}

void begin_prompt() {
  command_state& c = commands();
  // What is typed goes straight into c.command, where command_loop picks it up on the keyin event.
  Set_msg_keyin_buffer(c.command, COMMAND_BUFFER);
  Begin_msg_keyin(KEYIN_FIELD, kLeft, "CMD>");
  c.prompt_active = 1;
}

// A keyin of the command loop: name=value, repeating, or plain.
void run_keyin(char* command, menu_entry* entry) {
  // The equals sign is looked for first, so a keyin holding both "=" and "*" is a parameter and
  // not a repetition.
  if (char* equals = std::strchr(command, '='))
    parameter_keyin(equals, command);
  else if (char* mark = std::strchr(command, '*'))
    run_dynamic_keyin(mark, command, entry);
  else
    dispatch_keyin(command, entry);
}

void button_in_view(viewer_view* v, int x, int y, int button, int transition) {
  for (int field = 1; field <= 4; ++field) clear_field(field);
  if (button != kButtonData) return;
  viewer_state& s = viewer();
  // A press navigates, a double click locates an element, and any other transition of the data
  // button shows the view's settings.
  if (transition == kPressed) {
    navigate_view(v, x, y);
  } else if (transition == kDoubleClick) {
    display_object* found = nullptr;
    float hit[3] = {0, 0, 0};
    locate_element(v, x, y, &found, hit);
    if (!found) return;
    show_element_info(found);
    // An element's view command can be adjusted only with a design open, level transforms active
    // and a command on that element's file and level. The prompt and value box are closed first,
    // as before any other command.
    if (s.design && pwrf_have_qzxcmds && s.level_xforms_active &&
        pwrf_qzxcmd_level(object_file_index(found), object_level(found))) {
      end_prompt_keyin();
      hide_value_box();
      adjust_view_command(found, v, x, y, hit);
    }
  } else {
    show_view_settings(v);
  }
}

// One object drawn in every view in the highlight mode, its colour field set for it.
void highlight_everywhere(display_object* o, const float p[3], int colour) {
  viewer_state& s = viewer();
  // The colour and draft level are changed for the one draw and put back within each view, so
  // nothing else is drawn with them.
  const uint32_t kept = o->color;
  const int draft = s.draft_level;
  for (viewer_view* v : s.views) {
    if (!v || !v->zb) continue;
    // Temporary drawing begins with the highlight and ends with the unhighlight, so each highlight
    // call needs a matching second call with the same object and point.
    if (colour == kHighlight) begin_temp_drawing(v);
    draw_cross(v, p[0], p[1], p[2], colour);
    s.draft_level = kLocateDraft;
    o->color = uint32_t(colour);
    display_methods().draw_wire[o->class_id](o, v);
    o->color = kept;
    s.draft_level = draft;
    if (colour == kUnhighlight) end_temp_drawing(v);
  }
}

// A press in the icon menu with a current entry: a typed value in the value box, or the
// entry's keyin run by the data button. True when the loop is to end.
bool menu_press(menu_entry* e, int x, int button, int transition) {
  command_state& c = commands();
  viewer_state& s = viewer();
  // Releases and other transitions are ignored, so one click does not run the entry again when the
  // button comes up.
  if (transition != kPressed && transition != kClick && transition != kDoubleClick &&
      transition != kReleasePressRelease)
    return false;
  // With the value box up, a press to the right of the entry belongs to the box.
  if (c.value_box_shown && x > e->x2) {
    if (button == kButtonReset) {
      e->value = 0.0f;
      e->value_given = 0;
    } else {
      if (e->keyin[0] == 'D')
        dial_typed(e);
      else
        slider_typed(e);
      // A repeating entry only stores the typed value here and uses it at its next press; a plain
      // entry runs at once.
      if (e->value_given && !std::strchr(e->keyin, '*') && !std::strchr(e->keyin, '!')) {
        std::snprintf(c.command, sizeof c.command, "%s", e->keyin);
        dispatch_keyin(c.command, e);
      }
    }
    // A position of -1 makes track_menu_pointer treat the pointer as moved and look at the entry
    // afresh.
    c.pointer_x = c.pointer_y = -1;
    return c.exit_requested != 0;
  }
  if (button != kButtonData) return false;
  // The keyin is copied because the code below cuts and edits the text, while the entry must keep
  // its own for the next press.
  std::snprintf(c.command, sizeof c.command, "%s", e->keyin);
  if (char* equals = std::strchr(c.command, '=')) {
    parameter_keyin(equals, c.command);
  } else {
    const size_t n = std::strlen(c.command);
    char* mark = nullptr;
    const int draft = s.draft_level;
    if (n && c.command[n - 1] == '!') {
      c.command[n - 1] = '\0';
      mark = c.command + n - 1;
      // Only a press lowers the detail; a click or double click on the same entry repeats at the
      // current draft level.
      if (transition == kPressed) s.draft_level = kHeldDraft;
    } else if (n && c.command[n - 1] == '*') {
      c.command[n - 1] = '\0';
      mark = c.command + n - 1;
    }
    if (mark) {
      run_dynamic_keyin(mark, c.command, e);
      // The repetition left its last picture at the held draft level, so the primary view is drawn
      // once more at the former one.
      if (s.draft_level != draft) {
        s.draft_level = draft;
        if (s.primary_view) update_view(s.primary_view);
      }
    } else {
      dispatch_keyin(c.command, e);
    }
  }
  c.pointer_x = c.pointer_y = -1;
  return c.exit_requested != 0;
}

// The keyin of an entry as field 1 shows it: cut before a "*" or "!".
void show_entry_keyin(const menu_entry* e) {
  if (!e) {
    clear_field(1);
    return;
  }
  std::string keyin = e->keyin;
  const size_t cut = keyin.find_first_of("*!");
  if (cut != std::string::npos) keyin.resize(cut);
  Set_msg_field(1, kLeft, lookup_message(keyin.c_str()));
}

// Which entry the pointer is over; a dial or slider under it follows it.
void track_menu_pointer() {
  command_state& c = commands();
  viewer_view* menu = viewer().menu_view;
  int pw = 0, px = 0, py = 0, inside = 0;
  Inq_mouse_on_screen(&pw, &px, &py, &inside);
  // This stays null when the pointer is outside the menu, and the code at the end then removes the
  // frame and clears the shown keyin.
  menu_entry* now = nullptr;
  if (menu && pw == menu->win) {
    uint32_t pending = 0;
    Inq_events(&pending);
    // An unmoved pointer leaves the entry and its value box as they are, unless a finished keyin
    // is waiting.
    if (px == c.pointer_x && py == c.pointer_y && !(pending & KEYIN_EVENT)) return;
    c.pointer_x = px;
    c.pointer_y = py;
    menu_entry* e = c.current_entry;
    if (e && entry_contains(e, float(px), float(py))) {
      // A dial or slider still under the pointer returns early, so its value box is not hidden by
      // the search below.
      if (e->keyin[0] == 'D' && e->keyin[1] == ' ') {
        dial_follow(e, float(px), float(py));
        return;
      }
      if (e->keyin[0] == 'S' && e->keyin[1] == ' ') {
        slider_follow(e, float(px), float(py));
        return;
      }
    }
    hide_value_box();
    for (menu_entry* f = menu_entries(); f; f = f->link)
      if (entry_contains(f, float(px), float(py))) {
        now = f;
        break;
      }
  }
  // Past this point the entry has changed: the old frame is removed before the new one is drawn,
  // and c.current_entry becomes the one command_loop gives to menu_press.
  if (now == c.current_entry) return;
  hide_value_box();
  if (c.current_entry) draw_entry_frame(c.current_entry, 0);
  if (now) draw_entry_frame(now, 1);
  show_entry_keyin(now);
  c.current_entry = now;
}

}  // namespace

command_state& commands() {
  static command_state c;
  return c;
}

const keyin_entry* keyin_table() { return kKeyins; }

keyin_handler find_keyin(const char* name) {
  for (const keyin_entry* k = kKeyins; k->handler; ++k)
    if (std::strcmp(k->keyin, name) == 0) return k->handler;
  return nullptr;
}

int find_view_of_window(int win, viewer_view** view) {
  // A view without its drawing context has no window yet (start-up before the design
  // file is open): its window number means nothing.
  for (viewer_view* v : viewer().views)
    if (v && v->zb && v->win == win) {
      if (view) *view = v;
      return 1;
    }
  return 0;
}

void end_prompt_keyin() {
  command_state& c = commands();
  // The flag makes this harmless to call twice, so every path that runs a command can call it
  // without knowing whether a prompt is up.
  if (c.prompt_active) {
    End_msg_keyin();
    c.prompt_active = 0;
  }
}

int get_menu_value(menu_entry* entry, float* value) {
  if (!entry) {
    *value = 0.0f;
    return 0;
  }
  *value = entry->value;
  return entry->value_given;
}

void report_unknown_keyin(const char* command) {
  if (command && *command) qz_printf(kLevelWarning, "Unknown keyin command \"%s\" - ignored.", command);
}

parsed_keyin parse_keyin(char* command, menu_entry* entry, menu_entry* temp) {
  parsed_keyin p;
  p.entry = entry;
  // The name ends at the first "(" and the argument at the last ")", so an argument may hold
  // brackets of its own. "D rotcam x(90)" gives the name "D rotcam x", the argument "90" and the
  // value 1.5708. A missing ")" is accepted.
  char* open = std::strchr(command, '(');
  char* close = std::strrchr(command, ')');
  if (!open) {
    p.name = command;
    return p;
  }
  p.name.assign(command, size_t(open - command));
  if (close && close > open) {
    *close = '\0';
    // The bracket is overwritten to end the argument text; its place is kept so that
    // dispatch_keyin can put it back.
    p.close = close;
  }
  const char* text = open + 1;
  std::memset(temp, 0, sizeof(menu_entry));
  double value = 0;
  // A colon marks a distance in the design file's units, converted by the reader; without an open
  // design it reads as 0.
  if (std::strchr(text, ':')) {
    int32_t units = 0;
    if (viewer().design) pwrf_ascii_to_int(viewer().design, text, &units);
    value = double(units);
  } else if (std::sscanf(text, " %lf", &value) == 1) {
    if (!p.name.empty() && p.name[0] == 'D') value = value * kDegrees;
    // "nan", "inf" and numbers beyond a float are no value a command can use: they read
    // as text that is no number does.
    if (!(std::fabs(value) <= double(FLT_MAX))) value = 0;
  } else {
    value = 0;
  }
  temp->value = float(value);
  // The value counts as given even when the text is no number, and commands that want a name read
  // the argument. That points into the command text, so both the text and temp must outlast the
  // parsed result.
  temp->value_given = 1;
  temp->argument = text;
  p.entry = temp;
  return p;
}

void dispatch_keyin(char* command, menu_entry* entry) {
  clear_field(2);
  menu_entry temp{};
  parsed_keyin p = parse_keyin(command, entry, &temp);
  // The prompt is ended before the handler runs, because a handler may open its own, as cmd_exit
  // does through get_data_point.
  end_prompt_keyin();
  if (commands().value_box_shown) hide_value_box();
  if (keyin_handler h = find_keyin(p.name.c_str()))
    h(p.entry);
  else
    report_unknown_keyin(p.name.c_str());
  if (p.close) *p.close = ')';
}

int32_t trunc_to_int32(double value) {
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
  // and large values stop at the limits: 3e9 gives 2147483647 and -2.7 gives -2. The lower limit
  // is -2147483647, so the result can be negated.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483647.0) return -INT32_MAX;
  return int32_t(value);
}

void parameter_keyin(char* equals, char* command) {
  end_prompt_keyin();
  hide_value_box();
  const char* c = command;
  while (*c == ' ') ++c;
  // The name is read up to a space, "=" or 16 characters; further characters are skipped, so a
  // longer name is cut rather than refused.
  std::string name;
  while (*c && *c != ' ' && *c != '=' && name.size() < size_t(kParameterName)) name.push_back(*c++);
  while (*c && *c != ' ' && *c != '=') ++c;
  while (*c == ' ') ++c;
  if (*c == '=') ++c;
  (void)equals;
  viewer_state& s = viewer();
  double value = 0;
  if (std::strchr(c, ':')) {
    while (*c == ' ') ++c;
    // A value with a colon can be converted only by an open design, so without one the keyin is
    // dropped.
    if (!*c || !s.design) return;
    int32_t units = 0;
    pwrf_ascii_to_int(s.design, c, &units);
    // An unreadable or non-finite number leaves the parameter as it was, with no message.
    value = double(units);
  } else if (std::sscanf(c, " %lf", &value) != 1 || !std::isfinite(value)) {
    return;
  }
  if (!s.design) return;
  pwrf_set_parameter(s.design, name.c_str(), value);
  // The level transforms are rebuilt after the parameter is set and before the views are drawn, or
  // the pictures would show the old positions.
  pwrf_build_lvlxforms(s.design);
  for (viewer_view* v : s.views)
    if (v) update_view(v);
}

void run_dynamic_keyin(char* mark, char* command, menu_entry* entry) {
  viewer_state& s = viewer();
  // Cleared here so that, after the loop, the flag tells only of drawing done during this
  // repetition.
  display_tree().level_xform_drawn = 0;
  end_prompt_keyin();
  hide_value_box();
  if (mark && *mark) *mark = '\0';
  // The name is looked up as it stands, without parse_keyin, so a repeating keyin takes its value
  // from the entry and not from brackets.
  keyin_handler h = find_keyin(command);
  if (!h) {
    report_unknown_keyin(command);
    return;
  }
  viewer_view* p = s.primary_view;
  if (!p) return;
  p->flags &= ~VIEW_OUTLINE;
  // A shaded OpenGL view draws each repetition into its back buffer and shows it whole.
  const bool back = p->zb && p->zb->zbtype == ZB_OPENGL && (p->flags & VIEW_SHADED) &&
                    zb_gl_double_buffered();
  if (back) zb_gl_draw_buffer(1);
  // The handler runs at least once. It ends the repetition by clearing repeat itself; otherwise a
  // button event found in the queue after a pass does.
  p->repeat = 1;
  while (p->repeat) {
    h(entry);
    if (!p->repeat) break;
    if (s.views_ready && s.view_changes) push_view_history();
    uint32_t mask = 0;
    Inq_events(&mask);
    if (mask & BUTTON_EVENT) p->repeat = 0;
  }
  if (back) zb_gl_draw_buffer(0);
  // The event that stopped the repetition is still queued and would be taken as a new click by the
  // command loop.
  Flush_button_events();
  if (s.true_color) end_dynamic_display();
  // The handler works on the primary view, so the other two are redrawn only when a level
  // transform was drawn and their pictures may have changed.
  if (display_tree().level_xform_drawn) {
    if (s.views[1]) update_view(s.views[1]);
    if (s.views[2]) update_view(s.views[2]);
  }
}

void get_data_point(viewer_view** view, int* x, int* y, int* dbl, int* reset, int* deleted,
                    const char* prompt, char* buffer) {
  // The caller's event kinds are put back at the end, so this can be called from inside any
  // command.
  const uint32_t kept = enabled_kinds();
  *view = nullptr;
  *x = *y = *dbl = *reset = *deleted = 0;
  if (buffer) buffer[0] = '\0';
  uint32_t mask = BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT;
  // Typed answers are waited for only when there is a buffer to hold them.
  if (buffer) mask |= KEYIN_EVENT;
  enable_exactly(mask);
  if (buffer) {
    Set_msg_keyin_buffer(buffer, COMMAND_BUFFER);
    Begin_msg_keyin(KEYIN_FIELD, kLeft, prompt ? prompt : ">");
  }
  viewer_view* menu = viewer().menu_view;
  for (;;) {
    uint32_t bit = 0;
    Wait_for_next_event(mask, &bit);
    if (bit & REFRESH_EVENT) {
      // Refreshes are served while waiting, so windows uncovered during a question are redrawn.
      refresh_window(nullptr);
    } else if (bit & DELETE_EVENT) {
      *deleted = 1;
      break;
    } else if (bit & BUTTON_EVENT) {
      int win = 0, bx = 0, by = 0, button = 0, transition = 0, time = 0;
      if (Get_button_data(&win, &bx, &by, &button, &transition, &time) != 0) continue;
      if (transition != kPressed && transition != kClick && transition != kDoubleClick) continue;
      if (transition == kDoubleClick) *dbl = 1;
      if (button == kButtonReset) *reset = 1;
      if (button == kButtonZero) *reset = 2;
      viewer_view* v = nullptr;
      if (menu && win == menu->win)
        *reset = 2;
      else if (is_view_window(win, &v))
        *view = v;
      // A press in a view ends the wait with any button, so view and reset can both be set;
      // callers have to test reset and deleted before using the point.
      if (*view) {
        *x = bx;
        *y = by;
        break;
      }
      if (*reset && !*dbl) break;
    } else if (bit & KEYIN_EVENT) {
      int length = 0;
      // A typed answer is already in the buffer; view stays null in this case.
      Get_keyin_data(&length);
      break;
    }
  }
  if (buffer) End_msg_keyin();
  enable_exactly(kept);
}

void locate_element(viewer_view* view, int x, int y, display_object** found, float hit[3]) {
  *found = nullptr;
  viewer_state& s = viewer();
  display_tree_state& T = display_tree();
  float O[3], D[3];
  screen_to_world_ray(view, x, y, O, D);
  Set_msg_field(1, kLeft, lookup_message("searching..."));
  display_object* hits[LOCATE_MAX_HITS] = {};
  float distances[LOCATE_MAX_HITS] = {};
  int count = 0;
  // With no tree yet, the count stays 0 and the loop below is passed over, leaving found null.
  if (T.display_root)
    display_methods().locate[RTREE](T.display_root, O[0], O[1], O[2], D[0], D[1], D[2],
                                    LOCATE_MAX_HITS, hits, distances, &count, view);
  Set_msg_field(1, kLeft, lookup_message("accept/reject"));
  clear_field(4);
  for (int i = 0; i < count; ++i) {
    float p[3];
    // The distances are multiples of D, so this gives the point on the ray where the element was
    // met.
    for (int k = 0; k < 3; ++k) p[k] = O[k] + distances[i] * D[k];
    highlight_everywhere(hits[i], p, kHighlight);
    show_element_info(hits[i]);
    viewer_view* got = nullptr;
    int gx = 0, gy = 0, dbl = 0, reset = 0, deleted = 0;
    get_data_point(&got, &gx, &gy, &dbl, &reset, &deleted, nullptr, nullptr);
    highlight_everywhere(hits[i], p, kUnhighlight);
    // Accepting also records the point as the viewer's last point. If nothing is accepted, hit
    // keeps what the caller put there.
    if (!reset && !deleted) {
      *found = hits[i];
      for (int k = 0; k < 3; ++k) hit[k] = s.last_point[k] = p[k];
      break;
    }
    // A plain reset goes on to the next element along the ray; button zero, a press in the menu or
    // a delete event gives up the search.
    if (deleted || reset == 2) break;
  }
  clear_field(1);
  clear_field(4);
}

void refresh_window(void*) {
  viewer_state& s = viewer();
  Flush_button_events();
  int win = 0, screen = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0,
      flags = 0;
  if (Get_refresh_area_data(&win, &screen, &x0, &y0, &x1, &y1, &ax0, &ay0, &ax1, &ay1, &flags) != 0)
    return;
  viewer_view* v = nullptr;
  if (is_view_window(win, &v)) {
    v->org_x = x0;
    v->org_y = y0;
    // Both corners belong to the window: x0 = 100 and x1 = 739 make a width of 640.
    v->width = x1 - x0 + 1;
    v->height = y1 - y0 + 1;
    // A nonzero result from ZBrefresh for an outline or shaded view means the slower full redraw
    // is skipped.
    if ((v->flags & (VIEW_OUTLINE | VIEW_SHADED)) && v->zb && ZBrefresh(v->zb, v->width, v->height))
      return;
    update_view(v);
    return;
  }
  if (readout_shown() && win == readout_window()) {
    layout_readout_panel(x1 - x0 + 1, y1 - y0 + 1);
    update_readout(s.primary_view);
    return;
  }
  viewer_view* menu = s.menu_view;
  if (menu && win == menu->win) {
    menu->org_x = x0;
    menu->org_y = y0;
    menu->width = x1 - x0 + 1;
    menu->height = y1 - y0 + 1;
    // The menu is loaded again at the new size before its entries are drawn; without it the
    // program ends with status 1.
    if (!load_icon_menu(menu)) {
      qz_printf(kLevelError, "failed to locate menu.rgb or menu.dat for refresh\n");
      viewer_exit(1);
    }
    draw_menu_entries();
  }
}

int app_event_hook(int kinds) {
  if (uint32_t(kinds) & REFRESH_EVENT) {
    refresh_window(nullptr);
    return 1;
  }
  // Kinds other than refresh are removed from the queue, and the 0 returned tells them apart from
  // a refresh served here.
  FI_clear_event(uint32_t(kinds));
  return 0;
}

void cmd_exit(menu_entry*) {
  char answer[COMMAND_BUFFER] = "";
  viewer_view* view = nullptr;
  int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
  get_data_point(&view, &x, &y, &dbl, &reset, &deleted, "Exit scout. Save view changes?[y/n] >",
                 answer);
  if (reset || deleted) return;
  // Only the first letter counts. "n" leaves at once, any other answer ends the command loop so
  // that its caller goes on, and an empty answer stays in the program.
  if (answer[0] == 'n' || answer[0] == 'N') viewer_exit(0);
  if (answer[0]) commands().exit_requested = 1;
}

void cmd_exity(menu_entry*) { commands().exit_requested = 1; }

void cmd_exitn(menu_entry*) { viewer_exit(0); }

void viewer_exit(int status) {
  // The drawing contexts are deleted while the window toolkit is still running, then the toolkit
  // is closed and the process left.
  ZBdeleteall();
  Exit_tools();
  Jump_to_exit_with(status);
}

void command_loop(int count, char** keyins) {
  viewer_state& s = viewer();
  command_state& c = commands();
  c.value_box_shown = 0;
  c.prompt_active = 0;
  c.exit_requested = 0;
  if (viewer_view* menu = s.menu_view) {
    reset_view(menu);
    menu->background = s.col_grey;
  }
  for (int i = 0; i < count; ++i) {
    // Each keyin whole, however long.
    std::vector<char> keyin(keyins[i], keyins[i] + std::strlen(keyins[i]) + 1);
    run_keyin(keyin.data(), nullptr);
    // An exit keyin on the command line returns before any event mask or motion setting is
    // changed, so there is nothing to restore.
    if (c.exit_requested) return;
  }
  const uint32_t entry_kinds = enabled_kinds();
  for (viewer_view* v : s.views)
    if (v) Set_win_motion_mask(v->win, kMotionMove);
  if (s.menu_view) Set_win_motion_mask(s.menu_view->win, kMotionMove);
  const uint32_t E = entry_kinds | MOTION_EVENT;
  for (;;) {
    if (s.views_ready && s.view_changes) push_view_history();
    // While the value box is up it takes the typing, so the prompt waits until the box is gone.
    if (!c.prompt_active && !c.value_box_shown) begin_prompt();
    enable_exactly(E);
    uint32_t k = 0;
    Wait_for_next_event(E, &k);
    if (k & DELETE_EVENT) break;
    if (k & REFRESH_EVENT) refresh_window(nullptr);
    if (k & MOTION_EVENT) {
      int w = 0, x = 0, y = 0, flag = 0, kind = 0;
      Get_motion_data(&w, &x, &y, &flag, &kind);
      // One motion event stands for all those queued, because track_menu_pointer asks for the
      // pointer's present position.
      Flush_motion_events();
    }
    // Motion is switched off while the event is handled, so pointer movement does not pile up
    // during a long command.
    enable_exactly(E & ~MOTION_EVENT);
    // Any other kind enabled at entry (a start-input request left by a form that has gone,
    // a timer) is discarded: left queued, the next wait would return it at once, for ever.
    if (!(k & kLoopTakes)) FI_clear_event(k);
    // With the value box up, the keyin event is left queued for track_menu_pointer, which looks
    // for it before following the dial or slider.
    if ((k & KEYIN_EVENT) && !c.value_box_shown) {
      int length = 0;
      Get_keyin_data(&length);
      // The keyin is already finished, so the flag is cleared directly and end_prompt_keyin then
      // does nothing.
      c.prompt_active = 0;
      if (char* equals = std::strchr(c.command, '='))
        parameter_keyin(equals, c.command);
      else
        dispatch_keyin(c.command, nullptr);
      if (c.exit_requested) break;
      continue;
    }
    if (k & BUTTON_EVENT) {
      int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
      // The event is only looked at first, so that one meant for the readout panel is still queued
      // when poll_readout_panel runs.
      Peek_button_data(&win, &x, &y, &button, &transition, &time);
      if (s.level_xforms_active && readout_shown() && win == readout_window()) {
        end_prompt_keyin();
        hide_value_box();
        poll_readout_panel();
        continue;
      }
      if (Get_button_data(&win, &x, &y, &button, &transition, &time) == 0) {
        viewer_view* v = nullptr;
        if (s.menu_view && win == s.menu_view->win) {
          if (c.current_entry && menu_press(c.current_entry, x, button, transition)) break;
        } else if (is_view_window(win, &v)) {
          button_in_view(v, x, y, button, transition);
        }
      }
    }
    track_menu_pointer();
    Flush_keyboard_events();
  }
  // Every way out of the loop is a break, so the entry kinds and the motion masks are restored on
  // all of them.
  enable_exactly(entry_kinds);
  for (viewer_view* v : s.views)
    if (v) Set_win_motion_mask(v->win, 0);
  if (s.menu_view) Set_win_motion_mask(s.menu_view->win, 0);
}
