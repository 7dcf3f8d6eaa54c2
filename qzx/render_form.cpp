// qzx's render form: the renderer, the design from the design directory's list or the
// picker, the view kind with its frames from the design's view file, the options and their
// groups, the region preview's fields, the output name, and Render, which writes the
// request into a fresh job directory and starts the renderer.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "forms/dirscan.h"
#include "forms/layer.h"
#include "imgcommon/filetype.h"
#include "mated/filelist.h"
#include "platform/paths.h"
#include "qzx/form_ops.h"
#include "qzx/lists.h"
#include "qzx/names.h"
#include "qzx/qzx.h"
#include "qzx/setup.h"
#include "qzx/start.h"
#include "qzx/viewfile.h"

namespace {

constexpr int kRenderUserValue = 102;
constexpr float kRenderX = 250, kRenderY = 100;
// Gadgets of the render form.
enum : int {
  // These numbers are the gadget labels in imag.frm and must match it. 61, 63, 68, 73 to 76 are
  // repeated in region_preview.cpp's own enum, so a change there or here needs the other. The view
  // toggles have no entry because the VIEW_ constants serve as their labels.
  G_RENDER = 1, G_CANCEL = 4, G_RAY = 14, G_SCANLINE = 15, G_CONTOUR = 16, G_FLASH = 19,
  G_SCALE_FIELD = 20, G_DESIGN_LIST = 23, G_DESIGN_PICKER = 24, G_HIGH_AA = 25, G_OUTPUT_PICKER = 28,
  G_OUTPUT_NAME = 34, G_DESIGN_DIR = 35, G_ANTIALIAS = 38, G_FILTER = 39, G_SCALE = 40,
  G_STEREO_FIELD = 41, G_STEREO = 42, G_PEN_CODED = 43, G_REGION = 44, G_CONTOUR_GROUP = 47,
  G_OUTPUT_DIR = 48, G_SCALE_SLIDER = 54, G_SIZE_TEXT = 56, G_DIVISIONS = 61, G_SIZE_LABEL = 63,
  G_X1 = 68, G_Y1 = 73, G_X2 = 74, G_Y2 = 75, G_PREVIEW = 76, G_GRID = 78, G_REGION_GROUP = 80,
  G_START = 82, G_END = 83, G_KEYFRAMES = 86, G_ANIMATION_GROUP = 89, G_FRAMES = 91,
  G_KEYFRAME_GROUP = 95, G_WIDTH = 99, G_HEIGHT = 101, G_CONTOUR_VIEW_GROUP = 110, G_QUEUE = 111,
  G_RAY_GROUP = 112, G_STEREO_SLIDER = 116, G_ANIMATION_BASE = 121, G_FLASH_POWER = 122,
  G_INTERLACE = 125, G_SUBMIT = 127, G_KEYFRAME_BASE = 300,
  // The contour renderer's values: a real (field and slider), two integers (two fields
  // each) and a toggle.
  G_CONTOUR_REAL = 97, G_CONTOUR_REAL_SLIDER = 103, G_CONTOUR_FIRST_A = 108,
  G_CONTOUR_FIRST_B = 109, G_CONTOUR_SECOND_A = 118, G_CONTOUR_SECOND_B = 119,
  G_CONTOUR_TOGGLE = 94,
};
// A view type's value is also the label of its toggle, so this one list serves to set the toggles
// and to compare with the request's view_type.
constexpr int kViewTypes[] = {VIEW_CONTOUR_SINGLE, VIEW_SINGLE, VIEW_KEYFRAME, VIEW_ANIMATION};

// An on/off option: its toggle, the request bit it controls and the group of further settings
// shown while it is on. Group 0 means the option has no settings of its own.
struct OptionToggle {
  int gadget;
  unsigned bit;
  int group;
};
// render_notify finds an option's bit and group here by the toggle's label, so an option added as
// a row needs no case of its own there. choose_render_type walks the same table to clear options
// by bit.
constexpr OptionToggle kOptions[] = {
    {G_FLASH, REQUEST_FLASH, 124},
    {G_ANTIALIAS, REQUEST_ANTIALIAS, 51},
    {G_FILTER, REQUEST_FILTER, 0},
    {G_SCALE, REQUEST_SCALE, 55},
    {G_STEREO, REQUEST_STEREO, 117},
    {G_PEN_CODED, REQUEST_PEN_CODED, 0},
    {G_REGION, REQUEST_REGION, G_REGION_GROUP},
    {22, REQUEST_CONTOUR_1, 106},
    {52, REQUEST_CONTOUR_3, 0},
    {57, REQUEST_CONTOUR_2, 0},
    {58, REQUEST_CONTOUR_4, 113},
    {64, REQUEST_CONTOUR_5, 120},
};

// Null until open_render_form has loaded the form. The helpers in this namespace don't test for
// that, so they may run only after the load; the functions at the end of the file test for
// themselves.
FI_form* form() { return qzx().render_form; }
RenderRequest& req() { return qzx().render; }

std::string field_text(int label) { return gadget_text(form(), label); }

// A shown gadget is erased before its new text is drawn, so a shorter or other text
// leaves nothing of the old one behind.
void show_text(int label, const std::string& text) {
  uint32_t a = 0;
  // A failed attribute read counts as not shown: the text is then stored without being drawn.
  const bool shown = FIg_get_attr(form(), label, &a) == 0 && !(a & FI_NOT_DISPLAYED);
  if (shown) FIg_erase(form(), label);
  FIg_set_text(form(), label, text.c_str());
  if (shown) FIg_display(form(), label);
}

// Two decimals for show only. A typed 0.333 reads back as 0.33 in the field while the request
// keeps 0.333.
std::string format_real(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

void set_state(int label, bool on) { FIg_set_state(form(), label, on ? 1 : 0); }
bool state_of(int label) {
  int s = 0;
  FIg_get_state(form(), label, &s);
  return s != 0;
}

// A toggle cleared, set off and disabled, its bit with it.
void clear_and_disable(int label, unsigned bit) {
  req().options &= ~bit;
  set_state(label, false);
  FIg_disable(form(), label);
}

// At most one settings group is on show, and q.shown_group holds its label, 0 for none. Options
// and view kinds share this slot, so opening an option's group closes the view's. Display a group
// through this function only, or the next call erases the wrong one.
void show_group(int group) {
  Qzx& q = qzx();
  if (q.shown_group == group) return;
  if (q.shown_group) FIg_erase(form(), q.shown_group);
  // The preview is drawn straight into the window, not by a gadget, so erasing the group is not
  // enough: this call paints it over and stops later draws.
  if (q.shown_group == G_REGION_GROUP) region_group_shown(false);
  q.shown_group = group;
  if (group) FIg_display(form(), group);
  if (group == G_REGION_GROUP) {
    // The divisions gadget belongs to grid mode, so it is taken away again after the group is
    // displayed when the grid toggle is off.
    if (!state_of(G_GRID)) FIg_erase(form(), G_DIVISIONS);
    // Last, because it sets preview_shown and draws at once, which has to land on top of the
    // displayed group.
    region_group_shown(true);
  }
}

// With the scanline renderer there is no flash.
void apply_flash_rule() {
  // The else branch enables the toggle but leaves it off: a flash dropped by a visit to the
  // scanline renderer has to be chosen again.
  if (req().render_type == RENDER_SCANLINE) clear_and_disable(G_FLASH, REQUEST_FLASH);
  else FIg_enable(form(), G_FLASH);
}

// Enables and disables toggles so that conflicting options can't be combined: pen coding excludes
// antialias, filter and stereo, and the animation view excludes pen coding and region. Call it
// after a change to the options, the view type or the renderer, once the request holds the new
// values.
void make_options_available() {
  RenderRequest& r = req();
  // With the contour renderer these toggles stay as choose_render_type left them, cleared and
  // disabled.
  if (r.render_type != RENDER_CONTOUR) {
    for (int label : {G_ANTIALIAS, G_FILTER, G_STEREO}) {
      const unsigned bit = label == G_ANTIALIAS ? REQUEST_ANTIALIAS
                           : label == G_FILTER  ? REQUEST_FILTER
                                                : REQUEST_STEREO;
      // Pen coding wins over the three. Their bits are gone before the next test reads them, so
      // with pen coding on its own toggle stays enabled and can be switched off again.
      if (r.options & REQUEST_PEN_CODED) clear_and_disable(label, bit);
      else FIg_enable(form(), label);
    }
    if ((r.options & (REQUEST_ANTIALIAS | REQUEST_FILTER | REQUEST_STEREO)) ||
        r.view_type == VIEW_ANIMATION)
      FIg_disable(form(), G_PEN_CODED);
    else FIg_enable(form(), G_PEN_CODED);
    FIg_enable(form(), G_SCALE);
    if (r.view_type == VIEW_ANIMATION) FIg_disable(form(), G_REGION);
    else FIg_enable(form(), G_REGION);
  }
  // The rule seen from the other side: while pen coding or region is on, animation can't be
  // chosen, and one already chosen falls back to no view.
  if (r.options & (REQUEST_PEN_CODED | REQUEST_REGION)) {
    set_state(VIEW_ANIMATION, false);
    FIg_disable(form(), VIEW_ANIMATION);
    if (r.view_type == VIEW_ANIMATION) r.view_type = VIEW_NONE;
  } else {
    FIg_enable(form(), VIEW_ANIMATION);
  }
  apply_flash_rule();
}

// Switches the renderer: the radio toggles, the renderer's own group and the options it allows.
// The type is compared directly with gadget labels, so the RENDER_ values must equal G_RAY,
// G_SCANLINE and G_CONTOUR.
void choose_render_type(int type) {
  RenderRequest& r = req();
  r.render_type = type;
  for (int g : {G_RAY, G_SCANLINE, G_CONTOUR}) set_state(g, g == type);
  // An open option or view group may not apply to the new renderer, so it is closed before the
  // renderer groups are swapped.
  show_group(0);
  if (type == RENDER_CONTOUR) {
    FIg_erase(form(), G_RAY_GROUP);
    FIg_display(form(), G_CONTOUR_GROUP);
    FIg_display(form(), VIEW_CONTOUR_SINGLE);
    // The contour renderer takes none of these six options. Their bits are cleared along with the
    // toggles, so none of them stays in the request unseen.
    for (const OptionToggle& o : kOptions)
      if (o.bit & (REQUEST_ANTIALIAS | REQUEST_FILTER | REQUEST_SCALE | REQUEST_STEREO |
                   REQUEST_PEN_CODED | REQUEST_REGION))
        clear_and_disable(o.gadget, o.bit);
  } else {
    FIg_erase(form(), G_CONTOUR_GROUP);
    FIg_display(form(), G_RAY_GROUP);
    FIg_erase(form(), VIEW_CONTOUR_SINGLE);
    // The single contour view exists for the contour renderer only, and its toggle has just been
    // erased.
    if (r.view_type == VIEW_CONTOUR_SINGLE) r.view_type = VIEW_NONE;
  }
  make_options_available();
}

// The single view and no view have no settings, so they give 0, which makes show_group close
// whatever is open.
int group_of_view(int view) {
  switch (view) {
    case VIEW_CONTOUR_SINGLE: return G_CONTOUR_VIEW_GROUP;
    case VIEW_KEYFRAME: return G_KEYFRAME_GROUP;
    case VIEW_ANIMATION: return G_ANIMATION_GROUP;
    default: return 0;
  }
}

// Makes the view toggles act as radio buttons: the one equal to view goes on and the others off,
// and VIEW_NONE, passed when the user switches a toggle off, leaves none chosen.
void choose_view_type(int view) {
  RenderRequest& r = req();
  r.view_type = view;
  for (int v : kViewTypes) set_state(v, v == view);
  // Keyframe and animation output is named from a base, one for each kind, so the single output
  // name is emptied and its field disabled.
  const bool framed = view == VIEW_KEYFRAME || view == VIEW_ANIMATION;
  if (framed) {
    FIg_disable(form(), G_OUTPUT_NAME);
    r.output_name.clear();
    show_text(G_OUTPUT_NAME, "");
  } else {
    FIg_enable(form(), G_OUTPUT_NAME);
  }
  show_group(group_of_view(view));
  make_options_available();
}

void show_size() {
  Qzx& q = qzx();
  // The part before the first comma is the type. Without a comma find gives npos and substr keeps
  // the whole string.
  const std::string type = q.raster_output.substr(0, q.raster_output.find(','));
  show_text(G_SIZE_TEXT, type + " (" + std::to_string(q.image_width) + "x" + std::to_string(q.image_height) + ")");
}

// The scale or the image size changed: the scaled size, the region with it, the texts.
void apply_scale() {
  Qzx& q = qzx();
  RenderRequest& r = req();
  // The stored scale survives the option being off; it just counts as 1 until the option is on
  // again.
  const double scale = (r.options & REQUEST_SCALE) ? r.scale : 1.0;
  const int w = scaled_size(q.image_width, scale), h = scaled_size(q.image_height, scale);
  // The region is kept in scaled pixels, so it moves with the size. This has to come before
  // q.scaled_width and q.scaled_height are replaced, since the old size is the base of the
  // conversion.
  r.x1 = rescale_coordinate(r.x1, q.scaled_width, w);
  r.x2 = rescale_coordinate(r.x2, q.scaled_width, w);
  r.y1 = rescale_coordinate(r.y1, q.scaled_height, h);
  r.y2 = rescale_coordinate(r.y2, q.scaled_height, h);
  q.scaled_width = w;
  q.scaled_height = h;
  show_region_fields();
  show_text(G_WIDTH, std::to_string(w));
  show_text(G_HEIGHT, std::to_string(h));
  // The label shows the last pixel's coordinates, not the size: 1024 by 768 gives (1023, 767).
  show_text(G_SIZE_LABEL, "(" + std::to_string(w - 1) + ", " + std::to_string(h - 1) + ")");
  // After the new text, because the label is placed by its own width to end at the preview's right
  // edge.
  place_size_label();
  draw_region_preview();
}

void fill_design_list() {
  Qzx& q = qzx();
  // The mode is set before each fill because the call names no list: it applies to whatever
  // directory is read next.
  dir_set_list_mode(DIR_LIST_SEQUENCES);
  fill_list_from_dir(q.dirs[DIR_IMAG_DGN], q.filters.design.labels[1], form(), G_DESIGN_LIST, 0);
}

// A design was chosen (or cleared): its view file's size and frames.
void design_chosen() {
  // Resets everything that depends on the design. With no design name, or a view file that wasn't
  // found, the default size stands, both frame lists are empty and no keyframe is chosen.
  Qzx& q = qzx();
  RenderRequest& r = req();
  q.image_width = VIEW_DEFAULT_WIDTH;
  q.image_height = VIEW_DEFAULT_HEIGHT;
  r.frame_numbers.clear();
  std::vector<std::string> rows;
  ViewFileResult view;
  if (!r.design_name.empty()) view = read_view_file(view_file_of(r.design_dir, r.design_name));
  if (view.found) {
    for (const ViewFrame& f : view.frames) {
      rows.push_back(frame_row(f));
      // Pushed in step with rows, so row i of either list is frame_numbers[i]; frames_pick and the
      // stored keyframe row rely on that.
      r.frame_numbers.push_back(f.number);
    }
    q.image_width = view.width;
    q.image_height = view.height;
  }
  set_list_rows(form(), G_KEYFRAMES, 0, rows);
  set_list_rows(form(), G_FRAMES, 0, rows);
  r.keyframe = rows.empty() ? -1 : 0;
  if (!rows.empty()) FIg_set_row_select(form(), G_KEYFRAMES, 0, 0, 1);
  r.start_frame = r.end_frame = 1;
  show_text(G_START, "1");
  show_text(G_END, "1");
  q.next_pick_is_end = false;
  // Region and scale belonged to the previous design's size. Their bits go before apply_scale
  // below, which therefore works at scale 1.
  for (int label : {G_REGION, G_SCALE}) {
    set_state(label, false);
    req().options &= ~(label == G_REGION ? REQUEST_REGION : REQUEST_SCALE);
  }
  // 55 is the scale option's group. Closing comes before the preview is resized, so that the area
  // painted over is the one the old drawing covered.
  if (q.shown_group == G_REGION_GROUP || q.shown_group == 55) show_group(0);
  // Needs the new image size, and must precede apply_scale, which places the size label against
  // the preview and draws into it.
  size_region_preview();
  apply_scale();
  show_size();
  // Chosen again so that a framed view gets its frame group back if an option's group was in its
  // place.
  if (r.view_type == VIEW_KEYFRAME || r.view_type == VIEW_ANIMATION) choose_view_type(r.view_type);
}

void take_design_name(const std::string& name) {
  RenderRequest& r = req();
  // The blank test covers the whole path, so a good name in a directory with a blank is refused
  // too. An empty name, meaning the choice was cleared, skips the test.
  const std::string path = without_trailing_separators(r.design_dir) + "/" + name;
  if (!name.empty() && holds_blank(path)) {
    flash_message(REQ_BLANK_PATH + path);
    r.design_name.clear();
  } else {
    r.design_name = name;
  }
  // Run for a refused name as well: the form then shows the state of no design, not the previous
  // one's frames.
  design_chosen();
}

bool directory_entry(int label, std::string* dir) {
  if (!check_directory_field(form(), label, dir)) return false;
  // A blank in the directory brings only the message and the directory is still taken. It is the
  // later choice of a design or output name that is refused.
  if (holds_blank(*dir)) flash_message(REQ_BLANK_PATH + *dir);
  refresh_project_fields();
  return true;
}

// A numeric field: the value when within its range, else the range message and the old
// value shown again.
bool numeric_entry(int label, double low, double high, bool integer, double* value) {
  const std::string text = field_text(label);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  auto shown = [&](double x) { return integer ? std::to_string(int(x)) : format_real(x); };
  // Written as a negated range test so that NaN, which strtod accepts as text, is refused as well.
  // Text after a number is ignored: 12abc counts as 12.
  if (text.empty() || end == text.c_str() || !(v >= low && v <= high)) {
    flash_message("Value must be between " + shown(low) + " and " + shown(high) + "\n");
    show_text(label, shown(*value));
    return false;
  }
  *value = v;
  // The field is rewritten to the form's own format. For an integer field 3.7 shows as 3, while
  // *value holds 3.7 until the caller casts it.
  show_text(label, shown(v));
  return true;
}

// Takes the typed output name. The request changes only for an empty field or an accepted name; a
// refusal puts the last accepted name back in the field.
void output_entry() {
  RenderRequest& r = req();
  const std::string typed = field_text(G_OUTPUT_NAME);
  if (typed.empty()) {
    r.output_name.clear();
    return;
  }
  const std::optional<std::string> name =
      make_output_name(dashed_file_name(typed), parse_raster_output(qzx().raster_output).type);
  if (!name) {
    flash_message("Output name too long.");
    show_text(G_OUTPUT_NAME, r.output_name);
    return;
  }
  const std::string path = without_trailing_separators(r.output_dir) + "/" + *name;
  if (holds_blank(path)) {
    flash_message(REQ_BLANK_PATH + path);
    show_text(G_OUTPUT_NAME, r.output_name);
    return;
  }
  r.output_name = *name;
  show_text(G_OUTPUT_NAME, *name);
}

std::string base_entry(int label) {
  std::string typed = field_text(label);
  // An empty field is handled as four dashes and then goes through the same shortening as typed
  // text.
  if (typed.empty()) typed = "----";
  const std::string base = three_character_base(dashed_file_name(typed));
  show_text(label, base);
  return base;
}

void region_entry(int label, int* value, bool is_x) {
  const int limit = is_x ? qzx().scaled_width : qzx().scaled_height;
  // numeric_entry works on a double, so it gets a copy, and a corner not yet set, held as a
  // negative, starts from 0. The stored corner changes only when the entry is accepted.
  double v = *value < 0 ? 0 : *value;
  if (numeric_entry(label, 0, limit, true, &v)) {
    *value = int(v);
    draw_region_preview();
  }
}

// Clicks in the frame list set the start and the end in turn. With frames 10, 20 and 30, clicking
// rows 0 and 2 gives start 10 and end 30, and a third click sets the start again. Choosing a
// design makes the next click a start.
void frames_pick(int row) {
  Qzx& q = qzx();
  RenderRequest& r = req();
  if (row < 0 || size_t(row) >= r.frame_numbers.size()) return;
  // The row is deselected at once, so the list works as a set of buttons and the same row can be
  // clicked for both start and end.
  FIg_set_row_select(form(), G_FRAMES, row, 0, 0);
  const int number = r.frame_numbers[size_t(row)];
  if (q.next_pick_is_end) {
    r.end_frame = number;
    show_text(G_END, std::to_string(number));
  } else {
    r.start_frame = number;
    show_text(G_START, std::to_string(number));
  }
  q.next_pick_is_end = !q.next_pick_is_end;
}

std::string base_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory the user ended on in a picker, taken as if typed into the field.
bool picked_directory(int label, const std::string& dir, std::string* value) {
  const std::string plain = without_trailing_separators(dir);
  if (plain.empty() || plain == without_trailing_separators(*value)) return false;
  show_text(label, plain);
  return directory_entry(label, value);
}

void pick_design() {
  Qzx& q = qzx();
  RenderRequest& r = req();
  const PickerChoice c = run_picker("Select Model File",
                                    without_trailing_separators(r.design_dir) + "/" + r.design_name,
                                    0, q.filters.design);
  if (picked_directory(G_DESIGN_DIR, c.directory, &q.dirs[DIR_IMAG_DGN])) {
    // Copied before the name is taken, because take_design_name builds its path from r.design_dir.
    r.design_dir = q.dirs[DIR_IMAG_DGN];
    fill_design_list();
  }
  // No name chosen, but a directory change made in the picker has already been kept.
  if (c.names.empty()) return;
  const std::string name = base_name_of(c.names[0]);
  // The list's selection is brought into line with the picked name, then the name is taken
  // explicitly.
  clear_list_selection(form(), G_DESIGN_LIST);
  select_list_row_by_text(form(), G_DESIGN_LIST, name, 1);
  take_design_name(name);
}

void pick_output() {
  Qzx& q = qzx();
  RenderRequest& r = req();
  const PickerChoice c = run_picker("Image Output File",
                                    without_trailing_separators(r.output_dir) + "/" + r.output_name,
                                    0, q.filters.raster_output);
  if (picked_directory(G_OUTPUT_DIR, c.directory, &q.dirs[DIR_IMAG_OUT]))
    r.output_dir = q.dirs[DIR_IMAG_OUT];
  if (c.names.empty()) return;
  const std::string name = base_name_of(c.names[0]);
  // The picked name goes to the field the current view uses. It is written there first because
  // base_entry and output_entry read their input from the field.
  if (r.view_type == VIEW_ANIMATION) {
    show_text(G_ANIMATION_BASE, name);
    r.animation_base = base_entry(G_ANIMATION_BASE);
  } else if (r.view_type == VIEW_KEYFRAME) {
    show_text(G_KEYFRAME_BASE, name);
    r.keyframe_base = base_entry(G_KEYFRAME_BASE);
  } else {
    show_text(G_OUTPUT_NAME, name);
    output_entry();
  }
}

// Makes a job directory, checks and builds the request, writes the response file and starts the
// renderer, in that order, because the response's path is itself an input to the request. The
// failures after the directory is made remove it again.
void render_now() {
  Qzx& q = qzx();
  FIg_set_state_off(form(), G_RENDER);
  const std::string dir = new_job_dir(q.requests.dir);
  if (dir.empty()) {
    flash_message("Unable to open qzx.cmd file for writing!");
    return;
  }
  // Joined without a separator, so new_job_dir's result has to end in one unless the file name
  // starts with one.
  const std::string response = dir + QZX_RESPONSE_FILE;
  RequestSettings s = render_settings();
  const BuiltRequest b = build_render_request(req(), s, response, false);
  if (!b.ok) {
    plat_remove_empty_dir(dir);  // a refused request leaves no job directory
    // A refusal may come without a message, in which case the form just stays as it is.
    if (!b.message.empty()) flash_message(b.message);
    return;
  }
  if (!write_response_file(response, b.lines)) {
    plat_remove_empty_dir(dir);
    flash_message("Unable to open qzx.cmd file for writing!");
    return;
  }
  enter_program_dir(req().design_dir);
  launch_request(b.argv, dir);
}

// Receives the form's gadget events. value is the new state for a toggle, the row for a list and
// the position for a slider. Labels without a case are looked up in kOptions, and unknown ones are
// ignored.
int render_notify(intptr_t, int label, double value, FI_form*) {
  Qzx& q = qzx();
  RenderRequest& r = req();
  switch (label) {
    case G_RENDER: render_now(); break;
    case G_CANCEL: switch_sub_form(QZX_NONE); break;
    case G_RAY: case G_SCANLINE: case G_CONTOUR: choose_render_type(label); break;
    case VIEW_CONTOUR_SINGLE: case VIEW_SINGLE: case VIEW_KEYFRAME: case VIEW_ANIMATION:
      choose_view_type(value == 0 ? VIEW_NONE : label);
      break;
    case G_DESIGN_DIR:
      if (directory_entry(label, &q.dirs[DIR_IMAG_DGN])) {
        r.design_dir = q.dirs[DIR_IMAG_DGN];
        fill_design_list();
      }
      break;
    case G_OUTPUT_DIR:
      if (directory_entry(label, &q.dirs[DIR_IMAG_OUT])) r.output_dir = q.dirs[DIR_IMAG_OUT];
      break;
    case G_DESIGN_LIST: {
      int selected = 0;
      const int row = int(value);
      char text[NAME_PATH_MAX + 1] = {};
      int flag = 0, position = 0;
      // A click can also deselect a row, so the state is read back; a deselected row clears the
      // design.
      FIg_get_row_select(form(), G_DESIGN_LIST, row, 0, &selected);
      FIg_get_row_text(form(), G_DESIGN_LIST, row, 0, sizeof text, text, &flag, &position);
      take_design_name(selected ? text : "");
      break;
    }
    case G_OUTPUT_NAME: output_entry(); break;
    case G_DESIGN_PICKER:
      pick_design();
      FIg_set_state_off(form(), label);
      break;
    case G_OUTPUT_PICKER:
      pick_output();
      FIg_set_state_off(form(), label);
      break;
    case G_ANIMATION_BASE: r.animation_base = base_entry(label); break;
    case G_KEYFRAME_BASE: r.keyframe_base = base_entry(label); break;
    case G_HIGH_AA: r.high_antialias = value != 0; break;
    case G_INTERLACE: r.stereo_interlace = value != 0; break;
    case G_SCALE_FIELD: case G_SCALE_SLIDER:
      // Field and slider show the same value, so whichever the user changed updates the other.
      if (label == G_SCALE_SLIDER) {
        r.scale = value;
        show_text(G_SCALE_FIELD, format_real(value));
      } else if (numeric_entry(label, SCALE_MIN, SCALE_MAX, false, &r.scale)) {
        FIg_set_value(form(), G_SCALE_SLIDER, r.scale);
      }
      apply_scale();
      break;
    case G_STEREO_FIELD:
      if (numeric_entry(label, SCALE_MIN, SCALE_MAX, false, &r.stereo_angle))
        FIg_set_value(form(), G_STEREO_SLIDER, r.stereo_angle);
      break;
    case G_STEREO_SLIDER:
      r.stereo_angle = value;
      show_text(G_STEREO_FIELD, format_real(value));
      break;
    case G_CONTOUR_REAL:
      if (numeric_entry(label, SCALE_MIN, SCALE_MAX, false, &r.contour_real))
        FIg_set_value(form(), G_CONTOUR_REAL_SLIDER, r.contour_real);
      break;
    case G_CONTOUR_REAL_SLIDER:
      r.contour_real = value;
      show_text(G_CONTOUR_REAL, format_real(value));
      break;
    // Each integer has two fields. After either is edited both are rewritten from the stored
    // value, so they agree after a refused entry too.
    case G_CONTOUR_FIRST_A: case G_CONTOUR_FIRST_B: case G_CONTOUR_SECOND_A: case G_CONTOUR_SECOND_B: {
      const bool first = label == G_CONTOUR_FIRST_A || label == G_CONTOUR_FIRST_B;
      int& stored = first ? r.contour_first : r.contour_second;
      double v = stored;
      if (numeric_entry(label, CONTOUR_INT_MIN, CONTOUR_INT_MAX, true, &v)) stored = int(v);
      const int pair[2] = {first ? G_CONTOUR_FIRST_A : G_CONTOUR_SECOND_A,
                           first ? G_CONTOUR_FIRST_B : G_CONTOUR_SECOND_B};
      for (int shown : pair) show_text(shown, std::to_string(stored));
      break;
    }
    case G_CONTOUR_TOGGLE: r.contour_toggle = value != 0; break;
    case G_FLASH_POWER: numeric_entry(label, FLASH_MIN, FLASH_MAX, false, &r.flash_power); break;
    case G_START: case G_END: {
      double v = label == G_START ? r.start_frame : r.end_frame;
      if (numeric_entry(label, FRAME_MIN, FRAME_MAX, true, &v)) (label == G_START ? r.start_frame : r.end_frame) = int(v);
      break;
    }
    case G_X1: region_entry(label, &r.x1, true); break;
    case G_Y1: region_entry(label, &r.y1, false); break;
    case G_X2: region_entry(label, &r.x2, true); break;
    case G_Y2: region_entry(label, &r.y2, false); break;
    case G_GRID: region_mode_changed(value != 0); break;
    case G_DIVISIONS: region_divisions_changed(int(value)); break;
    case G_KEYFRAMES: {
      int selected = 0;
      FIg_get_row_select(form(), G_KEYFRAMES, int(value), 0, &selected);
      r.keyframe = selected ? int(value) : -1;
      break;
    }
    case G_FRAMES: frames_pick(int(value)); break;
    case G_QUEUE:
      // A click can't switch this toggle off: it is set back on, and set_queue_gadget_off is the
      // way to clear it.
      if (value == 0) {
        FIg_set_state_on(form(), G_QUEUE);
        break;
      }
      queue_current_request();
      break;
    case G_SUBMIT: submit_queue(); break;
    default:
      for (const OptionToggle& o : kOptions) {
        if (o.gadget != label) continue;
        // The bit is set first, since apply_scale and make_options_available read the options.
        // Switching scale on thus opens group 55, rescales the region and then settles which
        // toggles are available.
        if (value != 0) r.options |= o.bit;
        else r.options &= ~o.bit;
        // Switching an option off, or on when it has no group, closes whatever group is open, a
        // view's included.
        show_group(value != 0 ? o.group : 0);
        if (o.bit == REQUEST_SCALE) apply_scale();
        make_options_available();
      }
      break;
  }
  return 0;
}

// Clicks on the preview pick the region while its group is shown; the rest go on as on
// every form.
int render_button_intercept(FI_form* f, int x, int y, int button, int transition, int time) {
  if (region_preview_button(x, y, button, transition)) return 0;
  return button_intercept(f, x, y, button, transition, time);
}

// The form painted again by the window system: the preview's drawing with it.
int render_window_event(intptr_t, int code, FI_form*) {
  // No test for the region group is needed here: draw_region_preview returns at once while the
  // preview isn't shown.
  if (code == FI_REFRESH || code == FI_DISPLAY) draw_region_preview();
  return 0;
}

void open_render_form() {
  Qzx& q = qzx();
  // The form is loaded once and then kept. This block fills in what lasts between openings; the
  // part after it is reset at each opening.
  if (!q.render_form) {
    const int status = FIf_new(kRenderUserValue, "imag.frm", render_notify, &q.render_form);
    if (status != 0) {
      q.render_form = nullptr;
      notice_box(q.program + ": Unable to load form \"imag.frm\" status = " + std::to_string(status) + "\n", "FATAL");
      qzx_exit(-1);
    }
    FIf_set_button_intercept_routine(q.render_form, render_button_intercept);
    FIf_set_window_event_routine(q.render_form, render_window_event);
    if (QzxSubForm* s = sub_form_of(QZX_RENDER)) s->form = q.render_form;
    // Gives the first apply_scale a size to convert the region from.
    q.scaled_width = VIEW_DEFAULT_WIDTH;
    q.scaled_height = VIEW_DEFAULT_HEIGHT;
    // Renderer before view, because choosing a renderer other than contour may drop the stored
    // view type, which the next line then reads.
    choose_render_type(q.render.render_type);
    choose_view_type(q.render.view_type);
    show_text(G_ANIMATION_BASE, q.render.animation_base);
    show_text(G_KEYFRAME_BASE, q.render.keyframe_base);
    show_text(G_SCALE_FIELD, format_real(q.render.scale));
    show_text(G_STEREO_FIELD, format_real(q.render.stereo_angle));
    show_text(G_FLASH_POWER, format_real(q.render.flash_power));
    show_text(G_CONTOUR_REAL, format_real(q.render.contour_real));
    for (int label : {G_CONTOUR_FIRST_A, G_CONTOUR_FIRST_B}) show_text(label, std::to_string(q.render.contour_first));
    for (int label : {G_CONTOUR_SECOND_A, G_CONTOUR_SECOND_B})
      show_text(label, std::to_string(q.render.contour_second));
    FIg_set_value(q.render_form, G_DIVISIONS, 2);
  }
  RenderRequest& r = q.render;
  r.design_dir = q.dirs[DIR_IMAG_DGN];
  r.output_dir = q.dirs[DIR_IMAG_OUT];
  // The design list is filled afresh below with nothing chosen, so the request starts without a
  // design too.
  r.design_name.clear();
  q.image_width = VIEW_DEFAULT_WIDTH;
  q.image_height = VIEW_DEFAULT_HEIGHT;
  show_text(G_WIDTH, "1024");
  show_text(G_HEIGHT, "768");
  show_size();
  show_text(G_DESIGN_DIR, r.design_dir);
  show_text(G_OUTPUT_DIR, r.output_dir);
  fill_design_list();
  size_region_preview();
  place_from_main(q.render_form, kRenderX * 1.0f, kRenderY);
  FIf_display(q.render_form);
  // Follows the display because the drawing needs the form's window; it does nothing if the region
  // group isn't open.
  draw_region_preview();
}

void close_render_others() { close_queue_form(); }

}  // namespace

// The settings a request is built with, copied from the program's state at the time of the call.
// Only the exact text "on" asks for overwrite warnings, and only an answer of 1 confirms one.
RequestSettings render_settings() {
  Qzx& q = qzx();
  RequestSettings s;
  s.root = q.root;
  s.raster_output = q.raster_output;
  s.warn_overwrite = q.warning == "on";
  s.confirm_overwrite = [](const std::string& path) {
    return confirm_box("This will overwrite the file:\n\"" + path + "\"", "Confirm") == 1;
  };
  return s;
}

// Submit is available only while the queue has rows, so call this after rows are added or removed.
// Before the form is loaded it does nothing.
void set_submit_enabled() {
  Qzx& q = qzx();
  if (!q.render_form) return;
  if (q.queue_rows.empty()) FIg_disable(q.render_form, G_SUBMIT);
  else FIg_enable(q.render_form, G_SUBMIT);
}

void set_queue_gadget_off() {
  if (qzx().render_form) FIg_set_state_off(qzx().render_form, G_QUEUE);
}

// Only registers the functions; the form itself is loaded when it is first opened.
void install_render_form() {
  if (QzxSubForm* s = sub_form_of(QZX_RENDER)) {
    s->open = open_render_form;
    s->close_others = close_render_others;
  }
}
