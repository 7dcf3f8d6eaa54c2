// qzx's image-utility form: the utility (pentone, the retoucher, the converter, the combiner,
// the stretcher, the surfacer), the panel of its inputs (directories, pickers and file lists
// in files or sequences mode, the output directory, name and type, the stretcher's size)
// and Start, which writes the request into a fresh job directory and starts the program.
#include <cstdio>
#include <string>
#include <vector>

#include "forms/dirscan.h"
#include "forms/layer.h"
#include "mated/filelist.h"
#include "platform/paths.h"
#include "qzx/lists.h"
#include "qzx/names.h"
#include "qzx/qzx.h"
#include "qzx/setup.h"
#include "qzx/start.h"
#include "qzx/subforms.h"
#include "qzx/viewers.h"
#include "rqx/rqx.h"

namespace {

// Keeps one form state for the whole run and drives it from a single notify function: a gadget's
// label is looked up in the tables of lists, outputs and pickers, and the table row found tells
// which directory, filter and request member to use. Picks and entries change the stored request
// as they happen. Start works on a copy of it, adds the project's directories, writes the response
// file and launches the program. The form is loaded at its first opening and kept, and each
// opening fills the current utility's panel again.
constexpr int kUtilityUserValue = 107;
constexpr float kUtilityX = 250, kUtilityY = 100;
// A typed width or height below 1 becomes the design screen's size.
constexpr int kStretchFallbackWidth = 973, kStretchFallbackHeight = 730;
constexpr int kRangeFrameDigits = 5;
constexpr size_t kOutputTypeExtension = 3;

// Gadgets of the image-utility form besides the utilities' choices.
enum : int {
  U_START = 1, U_CANCEL = 4,
  U_PEN_PANEL = 60, U_CONVERT_PANEL = 45, U_MERGE_PANEL = 27, U_STRETCH_PANEL = 34,
  U_PEN_DIR = 25, U_PALETTE_DIR = 42, U_PEN_LIST = 54, U_PALETTE_LIST = 55,
  U_CONVERT_DIR = 59, U_CONVERT_LIST = 41, U_CONVERT_OUT_DIR = 78, U_CONVERT_OUT = 38, U_OUTPUT_TYPES = 44,
  U_FORE_DIR = 62, U_FORE_LIST = 20, U_BACK_DIR = 64, U_BACK_LIST = 24, U_MERGE_OUT_DIR = 79,
  U_MERGE_OUT = 18, U_MERGE_TYPE = 83,
  U_STRETCH_DIR = 66, U_STRETCH_LIST = 35, U_STRETCH_OUT_DIR = 80, U_STRETCH_OUT = 29, U_WIDTH = 32,
  U_HEIGHT = 33, U_INPUT_WIDTH = 50, U_INPUT_HEIGHT = 51, U_STRETCH_TYPE = 82,
};
// These values are both gadget labels on the form and the values of the request's `utility`, so
// one number serves for showing, disabling and recognising a choice.
constexpr int kUtilityChoices[] = {UTILITY_PEN_CODED, UTILITY_RETOUCHER, UTILITY_CONVERTER, UTILITY_COMBINER,
                                   UTILITY_STRETCHER, UTILITY_SURFACER};

// The file lists: their directory field, project directory, filter list, list-mode
// toggles (files, sequences; 0 for the lists always in files mode) and the request's name.
enum UtilityList { L_PEN, L_PALETTE, L_CONVERT, L_FORE, L_BACK, L_STRETCH, L_COUNT };
// The member pointers are applied to the project's filters and to the stored request, so the table
// itself holds no state and the same functions serve every list.
struct UtilityListInfo {
  int list, dir_field, dir_index;
  FilterList FilterLists::*filters;
  int files_toggle, sequences_toggle;
  std::string UtilityRequest::*name;
};
// The rows must stand in the order of the L_ values, which are used as indices here and in
// list_mode.
const UtilityListInfo kUtilityLists[L_COUNT] = {
    {U_PEN_LIST, U_PEN_DIR, DIR_GLIM_GLIM, &FilterLists::pen_coded, 0, 0, &UtilityRequest::pen_name},
    {U_PALETTE_LIST, U_PALETTE_DIR, DIR_GLIM_INK, &FilterLists::palettes, 0, 0, &UtilityRequest::palette_name},
    {U_CONVERT_LIST, U_CONVERT_DIR, DIR_CONV_IMG, &FilterLists::raster, 67, 68, &UtilityRequest::convert_name},
    {U_FORE_LIST, U_FORE_DIR, DIR_MRG_FORE, &FilterLists::raster, 71, 72, &UtilityRequest::fore_name},
    {U_BACK_LIST, U_BACK_DIR, DIR_MRG_BACK, &FilterLists::raster, 69, 70, &UtilityRequest::back_name},
    {U_STRETCH_LIST, U_STRETCH_DIR, DIR_STR_IMG, &FilterLists::raster, 73, 74, &UtilityRequest::stretch_name},
};
// The output name fields with their directory field and project directory.
struct UtilityOutputInfo {
  int field, dir_field, dir_index;
  std::string UtilityRequest::*name;
};
// The position matters: the panels and the pickers refer to these rows by number, 0 for the
// converter, 1 for the combiner and 2 for the stretcher.
const UtilityOutputInfo kUtilityOutputs[] = {
    {U_CONVERT_OUT, U_CONVERT_OUT_DIR, DIR_CONV_OUT, &UtilityRequest::convert_out_name},
    {U_MERGE_OUT, U_MERGE_OUT_DIR, DIR_MRG_OUT, &UtilityRequest::merge_out_name},
    {U_STRETCH_OUT, U_STRETCH_OUT_DIR, DIR_STR_OUT, &UtilityRequest::stretch_out_name},
};
// The file pickers: title, the list or output field they fill.
struct UtilityPickerInfo {
  int gadget;
  const char* title;
  int list;          // an index into kUtilityLists, or -1
  int output;        // an index into kUtilityOutputs, or -1
};
// Each row sets one of `list` and `output` and leaves the other at -1; run_utility_picker tests
// `list` alone and uses `output` as an index whenever `list` is negative.
const UtilityPickerInfo kUtilityPickers[] = {
    {85, "Select pentone File", L_PEN, -1},           {86, "Select pentone Palette", L_PALETTE, -1},
    {87, "Select Image to Convert", L_CONVERT, -1},   {88, "Select Output File", -1, 0},
    {89, "Select Foreground File", L_FORE, -1},       {90, "Select Background File", L_BACK, -1},
    {91, "Select Merge Output File", -1, 1},          {92, "Select Image to Stretch", L_STRETCH, -1},
    {93, "Select Stretch Output File", -1, 2},
};

struct UtilityForm {
  FI_form* form = nullptr;
  UtilityRequest request;
  // In the order of the L_ values. The four lists that have toggles start with sequences, which
  // must agree with the toggles open_utility_form sets at the first opening.
  int list_mode[L_COUNT] = {DIR_LIST_EVERY_FILE, DIR_LIST_EVERY_FILE, DIR_LIST_SEQUENCES, DIR_LIST_SEQUENCES,
                            DIR_LIST_SEQUENCES, DIR_LIST_SEQUENCES};
  // Width over height of the input image last read; set back to 1 when the stretcher's panel is
  // filled or a pick is released.
  double aspect = 1;
  // Set by the first size entry, after which width and height are changed separately. It is
  // cleared when the form is opened, not when another image is picked.
  bool aspect_locked = false;
  bool automatic_extension = false;  // the converter's output got its extension from the setting
};

UtilityForm& utility_state() {
  static UtilityForm state;
  return state;
}
FI_form* utility_form() { return utility_state().form; }
UtilityRequest& utility_req() { return utility_state().request; }

// The raster output setting's type: the text before its ','.
std::string raster_output_type_text() {
  const std::string& s = qzx().raster_output;
  // Without a comma, find gives npos and substr returns the whole setting.
  return s.substr(0, s.find(','));
}

void fill_utility_list(int index) {
  const UtilityListInfo& l = kUtilityLists[index];
  Qzx& q = qzx();
  // The call names no list, so the mode has to be set before each fill; otherwise a list would be
  // read in the mode of the one filled before it.
  dir_set_list_mode(utility_state().list_mode[index]);
  fill_list_from_dir(q.dirs[size_t(l.dir_index)], (q.filters.*l.filters).labels[1], utility_form(), l.list, 0);
  if (form_displayed(utility_form())) FIg_display(utility_form(), l.list);
}

void show_directory_fields(std::initializer_list<int> indices) {
  for (int i : indices) show_gadget_text(utility_form(), kUtilityLists[i].dir_field, qzx().dirs[size_t(kUtilityLists[i].dir_index)]);
}

void show_output_directory(int output) {
  const UtilityOutputInfo& o = kUtilityOutputs[output];
  show_gadget_text(utility_form(), o.dir_field, qzx().dirs[size_t(o.dir_index)]);
}

void show_stretch_size() {
  show_gadget_text(utility_form(), U_WIDTH, std::to_string(utility_req().width));
  show_gadget_text(utility_form(), U_HEIGHT, std::to_string(utility_req().height));
}

void select_output_type(int row) {
  // Every row is written, not just the new one, so the row selected before is released in the same
  // pass.
  for (int r = 0; r < OUTPUT_TYPE_ROWS; ++r) FIg_set_row_select(utility_form(), U_OUTPUT_TYPES, r, 0, r == row ? 1 : 0);
  if (form_displayed(utility_form())) FIg_display(utility_form(), U_OUTPUT_TYPES);
}

void show_utility_choice(int utility) {
  for (int u : kUtilityChoices) FIg_set_state(utility_form(), u, u == utility ? 1 : 0);
}

// 0 means that the utility has no panel, as for the retoucher and the surfacer; callers test for
// it before they draw or erase.
int panel_of(int utility) {
  switch (utility) {
    case UTILITY_PEN_CODED: return U_PEN_PANEL;
    case UTILITY_CONVERTER: return U_CONVERT_PANEL;
    case UTILITY_COMBINER: return U_MERGE_PANEL;
    case UTILITY_STRETCHER: return U_STRETCH_PANEL;
    default: return 0;
  }
}

// The panel of the current utility filled and shown.
void show_utility_panel() {
  // The input names are emptied along with the refill, so a pick from an earlier visit cannot be
  // started unseen. The output names are kept.
  UtilityForm& f = utility_state();
  UtilityRequest& r = f.request;
  switch (r.utility) {
    case UTILITY_PEN_CODED:
      show_directory_fields({L_PEN, L_PALETTE});
      r.pen_name.clear();
      r.palette_name.clear();
      fill_utility_list(L_PEN);
      fill_utility_list(L_PALETTE);
      break;
    case UTILITY_CONVERTER:
      show_directory_fields({L_CONVERT});
      show_output_directory(0);
      r.convert_name.clear();
      fill_utility_list(L_CONVERT);
      break;
    case UTILITY_COMBINER:
      r.fore_name.clear();
      r.back_name.clear();
      show_gadget_text(f.form, U_MERGE_TYPE, raster_output_type_text());
      show_directory_fields({L_FORE, L_BACK});
      show_output_directory(1);
      fill_utility_list(L_FORE);
      fill_utility_list(L_BACK);
      break;
    case UTILITY_STRETCHER:
      r.stretch_name.clear();
      // No image is picked yet, so the aspect is neutral and the size starts from the defaults.
      f.aspect = 1;
      r.width = STRETCH_DEFAULT_WIDTH;
      r.height = STRETCH_DEFAULT_HEIGHT;
      show_stretch_size();
      show_gadget_text(f.form, U_STRETCH_TYPE, raster_output_type_text());
      show_directory_fields({L_STRETCH});
      show_output_directory(2);
      fill_utility_list(L_STRETCH);
      break;
    default: break;
  }
  if (const int panel = panel_of(r.utility)) FIg_display(f.form, panel);
}

void choose_utility(int utility) {
  UtilityForm& f = utility_state();
  UtilityRequest& r = f.request;
  // Done before the test for a change, so that a click on the utility already chosen leaves its
  // gadget on and the others off.
  show_utility_choice(utility);
  if (utility == r.utility) return;
  // Leaving the converter puts its output type back to the project's raster setting, so a type
  // picked on this visit does not carry over to the next one.
  if (r.utility == UTILITY_CONVERTER) {
    r.output_type_row = output_type_row_of_setting(qzx().raster_output);
    select_output_type(r.output_type_row);
  }
  // The old panel must be erased while r.utility still names it; after the assignment panel_of
  // would give the new one.
  if (const int panel = panel_of(r.utility)) FIg_erase(f.form, panel);
  r.utility = utility;
  show_utility_panel();
}

bool utility_directory_entry(int field, int dir_index) {
  Qzx& q = qzx();
  if (!check_directory_field(utility_form(), field, &q.dirs[size_t(dir_index)])) return false;
  // A directory holding a blank is kept and only reported here; utility_list_pick and
  // output_name_entry later refuse the names whose full path holds the blank.
  if (holds_blank(q.dirs[size_t(dir_index)])) flash_message(REQ_BLANK_PATH + q.dirs[size_t(dir_index)]);
  for (int i = 0; i < L_COUNT; ++i)
    if (kUtilityLists[i].dir_field == field) {
      // A name picked in the old directory need not exist in the new one, so it is dropped before
      // the list is read again.
      utility_req().*kUtilityLists[i].name = std::string();
      fill_utility_list(i);
    }
  refresh_project_fields();
  return true;
}

// The size of the image to stretch: a numbered range entry's first frame is read
// ("run.rgb,1,30" reads run00001.rgb); 1024 x 768 when it cannot be read or is no
// regular file.
void read_stretch_input_size(const std::string& name) {
  UtilityForm& f = utility_state();
  int width = STRETCH_DEFAULT_WIDTH, height = STRETCH_DEFAULT_HEIGHT;
  std::string file = name;
  RangeRow range;
  bool readable = true;
  if (parse_range_row(name, &range)) {
    const size_t dot = range.name.find_last_of('.');
    // A range name such as "run" or "run." has no extension to put the frame number in front of,
    // so no file is tried and the default size stands.
    readable = dot != std::string::npos && dot + 1 < range.name.size();
    if (readable) {
      // An int prints in at most 11 characters, so 16 hold it with its end. Five digits is a
      // minimum width: frame 123456 is written in full.
      char digits[16];
      std::snprintf(digits, sizeof digits, "%0*d", kRangeFrameDigits, range.first);
      file = range.name.substr(0, dot) + digits + range.name.substr(dot);
    }
  }
  if (readable) {
    const std::string path = plat_existing_path(joined_path(qzx().dirs[DIR_STR_IMG], file));
    // The list shows pipes as files too; opening one would wait for a writer.
    PlatPathKind kind = PlatPathKind::other;
    GFILE* g = plat_path_kind(path, &kind) == 0 && kind == PlatPathKind::regular ? rqx_open_r(path.c_str()) : nullptr;
    if (g) {
      int32_t w = 0, h = 0;
      // Both values must be read and be positive before either is taken; the defaults otherwise
      // stay as a pair, and the height is never 0 in the division below.
      if (rqx_get_hdr_data(g, RQX_HDR_WIDTH, &w) == 0 && rqx_get_hdr_data(g, RQX_HDR_HEIGHT, &h) == 0 && w > 0 && h > 0)
        width = w, height = h;
      rqx_close(g);
    }
  }
  f.aspect = double(width) / double(height);
  show_gadget_text(f.form, U_INPUT_WIDTH, std::to_string(width));
  show_gadget_text(f.form, U_INPUT_HEIGHT, std::to_string(height));
}

void utility_list_pick(int index, int row) {
  UtilityForm& f = utility_state();
  const UtilityListInfo& l = kUtilityLists[index];
  // A negative row, or a row the click has just released, counts as no choice and empties the
  // stored name.
  const bool selected = row >= 0 && list_row_selected(f.form, l.list, row);
  std::string name = selected ? list_row_text(f.form, l.list, row) : std::string();
  const std::string path = joined_path(qzx().dirs[size_t(l.dir_index)], name);
  if (!name.empty() && holds_blank(path)) {
    flash_message(REQ_BLANK_PATH + path);
    // The selection is taken back so that the list does not show a choice the request does not
    // hold.
    FIg_set_row_select(f.form, l.list, row, 0, 0);
    FIg_display(f.form, l.list);
    name.clear();
  }
  f.request.*l.name = name;
  if (index != L_STRETCH) return;
  if (!name.empty()) {
    read_stretch_input_size(name);
  } else {
    f.aspect = 1;
    show_gadget_text(f.form, U_INPUT_WIDTH, "0");
    show_gadget_text(f.form, U_INPUT_HEIGHT, "0");
  }
}

void list_mode_toggle(int index, int toggle) {
  UtilityForm& f = utility_state();
  const UtilityListInfo& l = kUtilityLists[index];
  const int mode = toggle == l.files_toggle ? DIR_LIST_EVERY_FILE : DIR_LIST_SEQUENCES;
  // Set before the early return, so a click on the toggle that is already on keeps it on.
  set_choice(f.form, {l.files_toggle, l.sequences_toggle}, toggle);
  if (mode == f.list_mode[index]) return;
  f.list_mode[index] = mode;
  // Selection and stored name go together: a single file picked in one mode need not have a row of
  // its own in the other, where a numbered run can stand as one entry.
  clear_list_selection(f.form, l.list);
  f.request.*l.name = std::string();
  fill_utility_list(index);
}

// An output name as typed: dashes for blanks, control characters and slashes, the raster
// output's extension when it has none; kept whole. A name too long, or a path holding a
// blank, is refused and the field shows the name as it was.
void output_name_entry(int output) {
  UtilityForm& f = utility_state();
  const UtilityOutputInfo& o = kUtilityOutputs[output];
  // A reference into the request: until the assignment further down it still holds the old name,
  // which a refusal writes back into the field.
  std::string& stored = f.request.*o.name;
  std::string name = dashed_file_name(gadget_text(f.form, o.field));
  bool extended = false;
  if (!name.empty() && name.find('.') == std::string::npos) {
    // A setting that began with "TIFF" would turn "run" into "run.tif". An empty name gets no
    // extension and stays empty.
    name += "." + lower_case(qzx().raster_output.substr(0, kOutputTypeExtension));
    extended = true;
  }
  const std::string path = joined_path(qzx().dirs[size_t(o.dir_index)], name);
  // The length test looks at the name alone, the blank test at the whole path, so a blank in the
  // output directory refuses the name as well.
  if (name.size() > NAME_PATH_MAX || holds_blank(path)) {
    flash_message(name.size() > NAME_PATH_MAX ? std::string("Output name too long.") : REQ_BLANK_PATH + path);
    show_gadget_text(f.form, o.field, stored);
    return;
  }
  stored = name;
  // Remembered for the converter alone: output_type_pick may later replace an extension added
  // here, but not one that was typed.
  if (o.field == U_CONVERT_OUT) f.automatic_extension = extended;
  show_gadget_text(f.form, o.field, name);
}

void output_type_pick(int row) {
  UtilityForm& f = utility_state();
  UtilityRequest& r = f.request;
  if (row < 0 || row >= OUTPUT_TYPE_ROWS) return;
  // The click has released the row that was chosen, so it is selected again and the stored type
  // stays; the list is not left without a choice.
  if (!list_row_selected(f.form, U_OUTPUT_TYPES, row)) {
    FIg_set_row_select(f.form, U_OUTPUT_TYPES, row, 0, 1);
    FIg_display(f.form, U_OUTPUT_TYPES);
    return;
  }
  r.output_type_row = row;
  const size_t dot = r.convert_out_name.find_last_of('.');
  // The extension was added to a name without a dot, so the last dot is the one before it: a row
  // text beginning with "TIF" turns "run.rgb" into "run.tif".
  if (f.automatic_extension && dot != std::string::npos) {
    r.convert_out_name = r.convert_out_name.substr(0, dot + 1) +
                         lower_case(output_type_row_text(row).substr(0, kOutputTypeExtension));
    show_gadget_text(f.form, U_CONVERT_OUT, r.convert_out_name);
  }
}

// Width or height of the stretched image; the other follows the input's aspect once.
void stretch_size_entry(int label) {
  UtilityForm& f = utility_state();
  UtilityRequest& r = f.request;
  const bool width = label == U_WIDTH;
  long v = 0;
  // Something that is no number, or a number below 1, is not refused: after the message the
  // fallback size takes its place and goes through the same steps as a typed one.
  if (!field_integer(f.form, label, &v) || v < 1) {
    flash_message(width ? "Width must be greater than 0!" : "Height must be greater than 0!");
    v = width ? kStretchFallbackWidth : kStretchFallbackHeight;
  }
  (width ? r.width : r.height) = int(v);
  // Adding 0.5 before the cut to int rounds to the nearest pixel. For a 1024 x 768 input the
  // aspect is 1.333, so a width of 512 gives 384 + 0.5, cut to 384. A second entry changes its own
  // side only.
  if (!f.aspect_locked) {
    if (width) r.height = int(double(r.width) / f.aspect + 0.5);
    else r.width = int(double(r.height) * f.aspect + 0.5);
    f.aspect_locked = true;
  }
  show_stretch_size();
}

void run_utility_picker(const UtilityPickerInfo& p) {
  Qzx& q = qzx();
  UtilityForm& f = utility_state();
  const bool to_list = p.list >= 0;
  const int field = to_list ? kUtilityLists[p.list].dir_field : kUtilityOutputs[p.output].dir_field;
  const int dir_index = to_list ? kUtilityLists[p.list].dir_index : kUtilityOutputs[p.output].dir_index;
  const std::string current = to_list ? f.request.*kUtilityLists[p.list].name : f.request.*kUtilityOutputs[p.output].name;
  // A reference into the project's filters, so a filter chosen in the dialog stays chosen for the
  // next use.
  FilterList& filters = to_list ? q.filters.*kUtilityLists[p.list].filters : q.filters.raster_output;
  const PickerChoice c = run_picker(p.title, joined_path(q.dirs[size_t(dir_index)], current), 0, filters);
  if (!c.filter.empty()) filters.choose(c.filter);
  const std::string dir = without_trailing_separators(c.directory);
  // Both sides are compared without trailing separators, so "a/b/" and "a/b" count as the same
  // directory and do not cause the list to be emptied and read again.
  if (!dir.empty() && dir != without_trailing_separators(q.dirs[size_t(dir_index)])) {
    show_gadget_text(f.form, field, dir);
    // The new directory goes the same way as a typed one. This must come before the name is looked
    // up, because the rows have to be those of the new directory.
    utility_directory_entry(field, dir_index);
  }
  if (c.names.empty()) return;
  const std::string& chosen = c.names[0];
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  const std::string name = chosen.substr(chosen.find_last_of('/') + 1);
  if (to_list) {
    // The name is stored only through a row of the list; one that equals no row is not taken into
    // the request.
    const int row = select_list_row_by_name(f.form, kUtilityLists[p.list].list, name);
    if (row >= 0) utility_list_pick(p.list, row);
  } else {
    // output_name_entry reads the name back from the field, so a picked name gets the same dashes,
    // extension and checks as a typed one.
    show_gadget_text(f.form, kUtilityOutputs[p.output].field, name);
    output_name_entry(p.output);
  }
}

void start_image_utility() {
  Qzx& q = qzx();
  // Released first, so that every early return below leaves the button ready for another start.
  FIg_set_state_off(utility_form(), U_START);
  // A copy: the directories are filled in for this start alone, from the project as it is now, and
  // the form's own request is left as it was.
  UtilityRequest r = utility_req();
  r.pen_dir = q.dirs[DIR_GLIM_GLIM], r.palette_dir = q.dirs[DIR_GLIM_INK];
  r.convert_dir = q.dirs[DIR_CONV_IMG], r.convert_out_dir = q.dirs[DIR_CONV_OUT];
  r.fore_dir = q.dirs[DIR_MRG_FORE], r.back_dir = q.dirs[DIR_MRG_BACK], r.merge_out_dir = q.dirs[DIR_MRG_OUT];
  r.stretch_dir = q.dirs[DIR_STR_IMG], r.stretch_out_dir = q.dirs[DIR_STR_OUT];
  // The directory has to exist before the request is built, because the path of the response file
  // inside it is handed to build_utility_request.
  const std::string dir = new_job_dir(q.requests.dir);
  if (dir.empty()) {
    flash_message("Unable to open qzx.cmd file for writing!");
    return;
  }
  const std::string response = dir + QZX_RESPONSE_FILE;
  const ProgramStart s = build_utility_request(r, render_settings(), response);
  if (!s.ok) {
    plat_remove_empty_dir(dir);  // a refused request leaves no job directory
    if (!s.message.empty()) flash_message(s.message);
    return;
  }
  // A notice, unlike a refusal, does not stop the start.
  if (!s.notice.empty()) flash_message(s.notice);
  if (!write_response_file(response, s.lines)) {
    plat_remove_empty_dir(dir);
    flash_message("Unable to open qzx.cmd file for writing!");
    return;
  }
  // The program's directory is entered only once the response file is written, so the refusals
  // above leave the current directory alone. If the launch fails, launch_request removes the file
  // and the job directory.
  enter_program_dir(s.directory);
  launch_request(s.argv, dir);
}

// Handles the fixed labels first, then the utility choices and the tables; a label found in none
// of them is ignored. For the lists `value` is the row.
int utility_notify(intptr_t, int label, double value, FI_form*) {
  UtilityForm& f = utility_state();
  switch (label) {
    case U_START: start_image_utility(); return 0;
    case U_CANCEL: switch_sub_form(QZX_NONE); return 0;
    case U_OUTPUT_TYPES: output_type_pick(int(value)); return 0;
    case U_WIDTH: case U_HEIGHT: stretch_size_entry(label); return 0;
    default: break;
  }
  for (int utility : kUtilityChoices)
    if (label == utility) return choose_utility(utility), 0;
  for (int i = 0; i < L_COUNT; ++i) {
    const UtilityListInfo& l = kUtilityLists[i];
    if (label == l.list) return utility_list_pick(i, int(value)), 0;
    if (label == l.dir_field) return utility_directory_entry(label, l.dir_index), 0;
    // A files_toggle of 0 marks a list without toggles; without the first test a label of 0 would
    // match it.
    if (l.files_toggle && (label == l.files_toggle || label == l.sequences_toggle)) return list_mode_toggle(i, label), 0;
  }
  for (int o = 0; o < int(std::size(kUtilityOutputs)); ++o) {
    if (label == kUtilityOutputs[o].field) return output_name_entry(o), 0;
    if (label == kUtilityOutputs[o].dir_field) {
      // An output directory has no file list, so checking the entry and refreshing the project's
      // fields is enough.
      check_directory_field(f.form, label, &qzx().dirs[size_t(kUtilityOutputs[o].dir_index)]);
      refresh_project_fields();
      return 0;
    }
  }
  for (const UtilityPickerInfo& p : kUtilityPickers)
    if (label == p.gadget) {
      run_utility_picker(p);
      FIg_set_state_off(f.form, label);
    }
  return 0;
}

bool suite_program_exists(const char* name) { return plat_path_exists(plat_existing_path(program_path(name))); }

void open_utility_form() {
  UtilityForm& f = utility_state();
  if (!f.form) {
    load_sub_form(&f.form, kUtilityUserValue, "imagu.frm", utility_notify);
    if (QzxSubForm* s = sub_form_of(QZX_IMAGE_UTILITIES)) s->form = f.form;
    // Shows the toggles as list_mode starts out, without going through list_mode_toggle, which
    // would fill the lists as well.
    for (int i = 0; i < L_COUNT; ++i)
      if (kUtilityLists[i].files_toggle) set_choice(f.form, {kUtilityLists[i].files_toggle, kUtilityLists[i].sequences_toggle},
                                                    kUtilityLists[i].sequences_toggle);
    f.request.utility = UTILITY_CONVERTER;
    if (!suite_program_exists("retoucher")) FIg_disable(f.form, UTILITY_RETOUCHER);
    if (!suite_program_exists("combiner")) FIg_disable(f.form, UTILITY_COMBINER);
    // The stretcher and the converter both need this program. The converter is the starting
    // choice, so without it the form starts with pentone instead of a disabled utility.
    if (!suite_program_exists("tiletool")) {
      FIg_disable(f.form, UTILITY_STRETCHER);
      FIg_disable(f.form, UTILITY_CONVERTER);
      f.request.utility = UTILITY_PEN_CODED;
    }
    show_utility_choice(f.request.utility);
    f.request.output_type_row = output_type_row_of_setting(qzx().raster_output);
    select_output_type(f.request.output_type_row);
  }
  // At each opening the first size typed may set the other side from the aspect again.
  f.aspect_locked = false;
  show_utility_panel();
  place_from_main(f.form, kUtilityX, kUtilityY);
  FIf_display(f.form);
}

}  // namespace

// Only registers the opener; the form is not loaded until it is opened for the first time.
void install_image_utility_form() {
  if (QzxSubForm* s = sub_form_of(QZX_IMAGE_UTILITIES)) s->open = open_utility_form;
}
