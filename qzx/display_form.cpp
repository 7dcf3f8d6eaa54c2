// qzx's display form: the viewer and its options, images picked from the image list (by
// hand, by the picker or by a name pattern) or a sequence file, and Display, which writes
// the request into a fresh job directory and starts showcase or animplay. It opens the
// animation player's options, and the sequence editor, which builds a sequence file from
// picked images (a numbered range through the range form). Without animplay, the main
// form's Display starts slides instead.
#include <string>
#include <vector>

#include "forms/dirscan.h"
#include "forms/filepick.h"
#include "forms/layer.h"
#include "imgcommon/filetype.h"
#include "mated/filelist.h"
#include "platform/paths.h"
#include "qzx/form_ops.h"
#include "qzx/lists.h"
#include "qzx/names.h"
#include "qzx/qzx.h"
#include "qzx/queue.h"
#include "qzx/setup.h"
#include "qzx/start.h"
#include "qzx/subforms.h"
#include "qzx/viewers.h"

namespace {

constexpr int kDisplayUserValue = 103, kAnimationUserValue = 115, kSequenceUserValue = 108,
              kRangeUserValue = 109;
constexpr float kDisplayX = 250, kDisplayY = 100, kAnimationDy = 80, kSequenceX = 569, kSequenceY = 390,
                kRangeX = 295, kRangeY = 200;
// A typed pattern is cut to this many bytes before it is tidied and matched.
constexpr size_t kPatternMax = 12;
// Gadgets of the display form.
enum : int {
  D_DISPLAY = 1, D_CANCEL = 4, D_PICK_IMAGES = 13, D_CENTRE = 19, D_PATTERN = 20, D_IMAGES = 22,
  D_SEQUENCES = 23, D_SEQUENCE_NAME = 24, D_SEQUENCE_EDIT = 28, D_CLEAR = 29, D_SHOWCASE_GROUP = 30,
  D_DELAY = 31, D_MODE_SEQUENCES = 36, D_MODE_FILES = 37, D_IMAGE_DIR = 39, D_SEQUENCE_DIR = 40,
  D_COLLAGE_NAME = 42, D_COLLAGE_GROUP = 43, D_ANIMATION_OPTIONS = 44, D_PICK_SEQUENCE = 47, D_FIT = 48,
};
// Gadgets of the animation options, the sequence editor and the range form.
enum : int {
  A_CLOSE = 1, A_BLACK = 12, A_MESSAGE = 19, A_FULL_LOAD = 21, A_OPTIMISE = 23, A_SHOW_LOADING = 24,
  A_WIDTH = 25, A_HEIGHT = 26, A_SCALE = 27, A_TRUE_COLOUR = 29,
};
enum : int { S_SAVE = 1, S_CANCEL = 4, S_LIST = 13, S_MOVE = 14, S_DELETE = 15, S_MOVE_RANGE = 16 };
enum : int { RG_OK = 1, RG_FIRST = 16, RG_LAST = 17, RG_NAME = 18 };
// The two limits differ by one, so a first frame at its highest value, 99998, still leaves room
// for a last frame above it, 99999.
constexpr int kRangeBeginMax = 99998, kRangeEndMax = 99999;
constexpr RowEditGadgets kSequenceEditGadgets{S_MOVE, S_MOVE_RANGE, S_DELETE};

// The four forms' handlers share this one state. The gadgets are mostly a view of it, with one
// exception: the chosen images are kept nowhere but in the selected rows of D_IMAGES, which are
// read when Display is pressed. The display pointer stays null until open_display_form first loads
// that form, so disp_form() is of use only after that.
struct DisplayForms {
  FI_form* display = nullptr;
  FI_form* animation = nullptr;
  FI_form* sequence = nullptr;
  FI_form* range = nullptr;
  DisplayRequest request;
  // Applies to the image list only; the sequence list is filled with DIR_LIST_SEQUENCES whatever
  // is chosen here.
  int list_mode = DIR_LIST_SEQUENCES;
  // True while the sequence editor is up. It decides what a click in the image list means: a
  // choice for Display, or a row to append to the sequence.
  bool editing = false;
  // The sequence being edited. The editor's list is redrawn from these rows and a save writes
  // them, so a change goes here first and show_sequence_rows follows.
  std::vector<std::string> sequence_rows;
  RowEditor edit{"sequence"};
  // Carries the frames between ranged_row, which fills it and reads it back after the modal run,
  // and range_entry, which changes it in between.
  RangeRow range_row;
};

DisplayForms& display_forms() {
  static DisplayForms state;
  return state;
}
FI_form* disp_form() { return display_forms().display; }
DisplayRequest& disp_req() { return display_forms().request; }

// A mode other than animation or collage falls to the showcase group.
int group_of_mode(int mode) {
  return mode == DISPLAY_ANIMATION ? D_ANIMATION_OPTIONS : mode == DISPLAY_COLLAGE ? D_COLLAGE_GROUP : D_SHOWCASE_GROUP;
}

// The buttons are set even when the mode stays the same, so a press on the current one still
// leaves the choice consistent; the gadget groups are swapped only on a real change.
void choose_mode(int mode) {
  DisplayRequest& r = disp_req();
  set_choice(disp_form(), {DISPLAY_SHOWCASE, DISPLAY_ANIMATION, DISPLAY_COLLAGE}, mode);
  if (mode == r.mode) return;
  // The old group has to be erased while r.mode still holds the old mode, since group_of_mode
  // finds it from there.
  FIg_erase(disp_form(), group_of_mode(r.mode));
  r.mode = mode;
  FIg_display(disp_form(), group_of_mode(mode));
}

// The list mode is set before every fill because fill_sequences sets it too, and the last value
// would otherwise carry over. The filter is labels[1], the full one, so a narrower filter chosen
// in the picker, kept in labels[0], does not shorten the list on the form.
void fill_images() {
  Qzx& q = qzx();
  dir_set_list_mode(display_forms().list_mode);
  fill_list_from_dir(q.dirs[DIR_DISP_IMG], q.filters.raster.labels[1], disp_form(), D_IMAGES, 0);
}

void fill_sequences() {
  Qzx& q = qzx();
  dir_set_list_mode(DIR_LIST_SEQUENCES);
  fill_list_from_dir(q.dirs[DIR_DISP_SEQ], q.filters.sequence.labels[1], disp_form(), D_SEQUENCES, 0);
}

// List row, name field, request and edit button change together, because the button acts on the
// name in the request. Image picks and patterns come through here, so a chosen sequence does not
// linger beside chosen images.
void clear_sequence_choice() {
  clear_list_selection(disp_form(), D_SEQUENCES);
  show_gadget_text(disp_form(), D_SEQUENCE_NAME, "");
  disp_req().sequence_name.clear();
  FIg_disable(disp_form(), D_SEQUENCE_EDIT);
}

void clear_images() {
  clear_list_selection(disp_form(), D_IMAGES);
  show_gadget_text(disp_form(), D_PATTERN, "");
}

// The sequence file of that name: whether it exists as a sequence file.
bool is_sequence_file(const std::string& path) {
  // A path that cannot be classified counts as no sequence file, which makes take_sequence_name
  // offer to create it.
  uint32_t mask = 0;
  return classify_file(path, &mask) == 0 && (mask & file_type_mask(FILETYPE_SEQUENCE));
}

// The one place where a non-empty name enters the request. The edit button follows it: disabled
// without a name, otherwise labelled by whether the file is already a sequence.
void take_sequence_name(const std::string& name) {
  DisplayRequest& r = disp_req();
  r.sequence_name = name;
  show_gadget_text(disp_form(), D_SEQUENCE_NAME, name);
  if (name.empty()) {
    FIg_disable(disp_form(), D_SEQUENCE_EDIT);
    return;
  }
  const std::string path = joined_path(r.sequence_dir, name);
  show_gadget_text(disp_form(), D_SEQUENCE_EDIT, is_sequence_file(path) ? "Edit Sequence" : "Create Sequence");
  FIg_enable(disp_form(), D_SEQUENCE_EDIT);
}

// A name without a dot gets the extension: "walk" becomes "walk.seq", while "walk.old" stays. The
// length is checked after that, so the added four characters count. A refused name is emptied but
// still runs to the end, so that list, field and button all show that nothing is chosen.
void sequence_name_entry() {
  DisplayRequest& r = disp_req();
  std::string name = dashed_file_name(gadget_text(disp_form(), D_SEQUENCE_NAME));
  if (!name.empty() && name.find('.') == std::string::npos) name += ".seq";
  if (name.size() > NAME_PATH_MAX || holds_blank(joined_path(r.sequence_dir, name))) {
    flash_message(name.size() > NAME_PATH_MAX ? "Sequence name too long." : REQ_BLANK_PATH + joined_path(r.sequence_dir, name));
    name.clear();
  }
  clear_list_selection(disp_form(), D_SEQUENCES);
  if (!name.empty()) select_list_row_by_text(disp_form(), D_SEQUENCES, name, 1);
  take_sequence_name(name);
}

// A click can also deselect the row; the name is then empty, and take_sequence_name disables the
// edit button.
void sequence_pick(int row) {
  clear_images();
  show_gadget_text(disp_form(), D_SEQUENCE_EDIT, "Edit Sequence");
  take_sequence_name(list_row_selected(disp_form(), D_SEQUENCES, row) ? list_row_text(disp_form(), D_SEQUENCES, row) : "");
  // Replaces the label take_sequence_name may have set: a row picked from the list is offered for
  // editing even if its file is not classified as a sequence.
  if (!disp_req().sequence_name.empty()) show_gadget_text(disp_form(), D_SEQUENCE_EDIT, "Edit Sequence");
}

// Selects every image row the pattern matches, comparing both sides in lower case so that case
// does not matter. Rows selected earlier stay selected, and an empty pattern selects nothing more.
void pattern_entry() {
  clear_sequence_choice();
  const std::string typed = gadget_text(disp_form(), D_PATTERN);
  const std::string pattern = lower_case(dashed_file_name(typed.substr(0, std::min(typed.size(), kPatternMax))));
  show_gadget_text(disp_form(), D_PATTERN, pattern);
  if (pattern.empty()) return;
  const int count = list_row_count(disp_form(), D_IMAGES);
  for (int row = 0; row < count; ++row)
    if (list_pattern_matches(pattern, lower_case(list_row_text(disp_form(), D_IMAGES, row))))
      FIg_set_row_select(disp_form(), D_IMAGES, row, 0, 1);
  FIg_display(disp_form(), D_IMAGES);
}

// check_directory_field puts the old directory back into the field when the entry is invalid, so a
// false return means nothing has changed. A path with a blank is reported here but still taken.
bool display_directory_entry(int label, int index) {
  Qzx& q = qzx();
  if (!check_directory_field(disp_form(), label, &q.dirs[size_t(index)])) return false;
  if (holds_blank(q.dirs[size_t(index)])) flash_message(REQ_BLANK_PATH + q.dirs[size_t(index)]);
  disp_req().image_dir = q.dirs[DIR_DISP_IMG];
  disp_req().sequence_dir = q.dirs[DIR_DISP_SEQ];
  if (index == DIR_DISP_IMG) {
    fill_images();
  } else {
    fill_sequences();
    // The chosen name belonged to the previous directory and would be joined to the new one.
    clear_sequence_choice();
  }
  refresh_project_fields();
  return true;
}

// A directory the user ended on in a picker, taken as if typed into the field.
void display_picked_directory(int label, int index, const std::string& dir) {
  // Both sides are compared without trailing separators, so "/a/b/" equals "/a/b". Stopping there
  // avoids refilling the list, and for sequences dropping the chosen name, when the user did not
  // move.
  const std::string plain = without_trailing_separators(dir);
  if (plain.empty() || plain == without_trailing_separators(qzx().dirs[size_t(index)])) return;
  show_gadget_text(disp_form(), label, plain);
  display_directory_entry(label, index);
}

// "/a/b.rgb" gives "b.rgb"; a path without a slash comes back whole, and one ending in a slash
// gives an empty string.
std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void pick_images() {
  Qzx& q = qzx();
  const PickerChoice c = run_picker("Select Image Files", without_trailing_separators(disp_req().image_dir) + "/",
                                    FILE_PICKER_SEVERAL, q.filters.raster);
  if (!c.filter.empty()) q.filters.raster.choose(c.filter);
  // The directory goes first because taking it refills the list; the rows selected below must be
  // those of the new list.
  display_picked_directory(D_IMAGE_DIR, DIR_DISP_IMG, c.directory);
  std::vector<std::string> names;
  for (const std::string& n : c.names) names.push_back(base_of(n));
  const int last = select_list_rows_by_names(disp_form(), D_IMAGES, names);
  if (last >= 0) FIg_set_active_row(disp_form(), D_IMAGES, last, 0);
  FIg_display(disp_form(), D_IMAGES);
}

void pick_sequence() {
  Qzx& q = qzx();
  const PickerChoice c = run_picker("Select Sequence File", joined_path(disp_req().sequence_dir, disp_req().sequence_name), 0,
                                    q.filters.sequence);
  if (!c.filter.empty()) q.filters.sequence.choose(c.filter);
  display_picked_directory(D_SEQUENCE_DIR, DIR_DISP_SEQ, c.directory);
  // Without a picked file the chosen sequence is left alone, but a change of filter or directory
  // made in the picker has already been taken.
  if (c.names.empty()) return;
  const int row = select_list_row_by_name(disp_form(), D_SEQUENCES, base_of(c.names[0]));
  // sequence_pick reads the row's selected state, so the row has to be selected before this call.
  if (row >= 0) sequence_pick(row);
}

// The field is rewritten at the end in either case, so a refused entry gives way to the delay
// still in force.
void delay_entry() {
  DisplayRequest& r = disp_req();
  long v = 0;
  if (field_integer(disp_form(), D_DELAY, &v) && v >= DELAY_MIN && v <= DELAY_MAX) r.delay = int(v);
  else
    flash_message("Value must be between " + std::to_string(DELAY_MIN) + " and " + std::to_string(DELAY_MAX) + "\n");
  show_gadget_text(disp_form(), D_DELAY, std::to_string(r.delay));
}

// An empty field clears the name. Otherwise the name is made for the raster output type of the
// configuration and checked as a path in the image directory; a refused one is replaced in the
// field by the last accepted name.
void collage_entry() {
  const std::string typed = gadget_text(disp_form(), D_COLLAGE_NAME);
  if (typed.empty()) {
    disp_req().collage_name.clear();
    return;
  }
  const std::optional<std::string> name =
      make_output_name(dashed_file_name(typed), parse_raster_output(qzx().raster_output).type);
  const std::string path = name ? joined_path(disp_req().image_dir, *name) : std::string();
  if (!name || holds_blank(path)) {
    flash_message(name ? REQ_BLANK_PATH + path : std::string("Output name too long."));
    show_gadget_text(disp_form(), D_COLLAGE_NAME, disp_req().collage_name);
    return;
  }
  disp_req().collage_name = *name;
  show_gadget_text(disp_form(), D_COLLAGE_NAME, *name);
}

// ---- The animation player's options --------------------------------------------------

std::string unset_or(double v, bool real) {
  // An unset value shows as an empty field, matching size_entry and scale_entry, which read an
  // empty field as unset.
  if (v == ANIMATION_UNSET) return {};
  return real ? std::to_string(v) : std::to_string(int(v));
}

// All three fields are rewritten together, since entering one value can unset another.
void show_animation_sizes() {
  const DisplayRequest& r = disp_req();
  FI_form* a = display_forms().animation;
  show_gadget_text(a, A_WIDTH, unset_or(r.width, false));
  show_gadget_text(a, A_HEIGHT, unset_or(r.height, false));
  show_gadget_text(a, A_SCALE, unset_or(r.scale, true));
}

void animation_message(const std::string& text) { show_gadget_text(display_forms().animation, A_MESSAGE, text); }

// Width or height: empty unsets it; otherwise above 0 and below the screen's size.
void size_entry(int label) {
  DisplayRequest& r = disp_req();
  FI_form* a = display_forms().animation;
  const bool width = label == A_WIDTH;
  int& stored = width ? r.width : r.height;
  const int screen = width ? qzx().screen_width : qzx().screen_height;
  const char* what = width ? "Width" : "Height";
  long v = 0;
  if (gadget_text(a, label).empty()) {
    stored = ANIMATION_UNSET;
  } else if (!field_integer(a, label, &v) || v <= 0) {
    animation_message(std::string(what) + " must be greater than 0!");
  } else if (v >= screen) {
    animation_message(std::string(what) + " must be less than screen " + (width ? "width!" : "height!"));
  } else {
    stored = int(v);
    // A fixed size, a scale and optimise exclude one another, so accepting one switches the others
    // off. Width and height may stand together. With a screen 1280 wide, 1279 is the largest width
    // accepted.
    r.scale = ANIMATION_UNSET;
    r.optimise = false;
    FIg_set_state_off(a, A_OPTIMISE);
  }
  // Reached after a refusal too, which puts the stored value back into the field.
  show_animation_sizes();
}

void scale_entry() {
  DisplayRequest& r = disp_req();
  FI_form* a = display_forms().animation;
  const std::string text = gadget_text(a, A_SCALE);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty()) {
    r.scale = ANIMATION_UNSET;
  } else if (end == text.c_str() || !(v > 0)) {
    // Written as !(v > 0) rather than v <= 0, the test above also catches NaN, which strtod can
    // return. Unlike a refused width or height, a refused scale is unset instead of keeping its
    // former value.
    animation_message("Scale cannot be <= 0.0!");
    r.scale = ANIMATION_UNSET;
  } else {
    r.scale = v;
    r.width = r.height = ANIMATION_UNSET;
    r.optimise = false;
    FIg_set_state_off(a, A_OPTIMISE);
  }
  show_animation_sizes();
}

int animation_notify(intptr_t, int label, double value, FI_form* a) {
  DisplayRequest& r = disp_req();
  const bool on = value != 0;
  switch (label) {
    case A_CLOSE:
      FIf_erase(a);
      FIg_set_state_off(disp_form(), D_ANIMATION_OPTIONS);
      FIg_set_state_off(a, A_CLOSE);
      break;
    case A_BLACK: r.black = on; break;
    case A_FULL_LOAD: r.full_load = on; break;
    case A_SHOW_LOADING: r.show_loading = on; break;
    case A_TRUE_COLOUR: r.true_colour = on; break;
    case A_OPTIMISE:
      r.optimise = on;
      // Switching optimise on drops any size or scale; switching it off brings none of them back.
      if (on) {
        r.width = r.height = ANIMATION_UNSET;
        r.scale = ANIMATION_UNSET;
        show_animation_sizes();
      }
      break;
    case A_WIDTH: case A_HEIGHT: size_entry(label); break;
    case A_SCALE: scale_entry(); break;
    default: break;
  }
  return 0;
}

// The gadgets are set from the request at each opening, so the request stays the source of the
// options and the form only shows them.
void open_animation_options() {
  FI_form* a = load_sub_form(&display_forms().animation, kAnimationUserValue, "animplay.frm", animation_notify);
  const DisplayRequest& r = disp_req();
  int x = 0, y = 0;
  FIf_get_location(disp_form(), &x, &y);
  // The offset below the display form follows the vertical scale: at 0.5 the 80 becomes 40.
  FIf_set_location(a, x, y + int(kAnimationDy * qzx().scale.sy));
  FIg_set_state(a, A_FULL_LOAD, r.full_load);
  FIg_set_state(a, A_OPTIMISE, r.optimise);
  FIg_set_state(a, A_SHOW_LOADING, r.show_loading);
  FIg_set_state(a, A_BLACK, r.black);
  FIg_set_state(a, A_TRUE_COLOUR, r.true_colour);
  show_animation_sizes();
  animation_message("");
  FIf_display(a);
  run_modal(a);
  FIg_set_state_off(disp_form(), D_ANIMATION_OPTIONS);
}

// ---- The range form ---------------------------------------------------------------------

void range_entry(int label) {
  // An entry out of range is corrected rather than refused. With a range of 10 to 20, typing 25 as
  // the first frame gives 19, and typing 5 as the last gives 11. The starting 0 is itself a value
  // both branches correct.
  RangeRow& g = display_forms().range_row;
  FI_form* c = display_forms().range;
  long v = 0;
  field_integer(c, label, &v);
  if (label == RG_FIRST) {
    if (v < 1) flash_message("Range begin must be > 0!"), v = 1;
    else if (v > kRangeBeginMax) flash_message("Range begin must be <= 99998"), v = kRangeBeginMax;
    else if (v >= g.last) flash_message("Range begin must be < range_end!"), v = g.last - 1;
    g.first = int(v);
  } else {
    if (v < 1) flash_message("Range end must be > 0"), v = g.first + 1;
    else if (v > kRangeEndMax) flash_message("Range end must be <= 99999"), v = kRangeEndMax;
    else if (v <= g.first) flash_message("Range end must be > range begin!"), v = g.first + 1;
    g.last = int(v);
  }
  show_gadget_text(c, label, std::to_string(label == RG_FIRST ? g.first : g.last));
}

int range_notify(intptr_t, int label, double, FI_form* c) {
  // range_entry has already stored the frames in range_row, so OK only has to close the form and
  // release the buttons.
  if (label == RG_OK) {
    FIf_erase(c);
    FIg_set_state_off(c, RG_OK);
    FIg_set_state_off(c, QZX_CANCEL_GADGET);
  } else if (label == RG_FIRST || label == RG_LAST) {
    range_entry(label);
  }
  return 0;
}

// A numbered range row offered for changing its first and last frame.
std::string ranged_row(const std::string& text) {
  RangeRow& g = display_forms().range_row;
  // Text that is no numbered range goes back unchanged and no form appears.
  if (!parse_range_row(text, &g)) return text;
  FI_form* c = load_sub_form(&display_forms().range, kRangeUserValue, "cseq.frm", range_notify);
  place_from_main(c, kRangeX, kRangeY);
  show_gadget_text(c, RG_NAME, g.name);
  show_gadget_text(c, RG_FIRST, std::to_string(g.first));
  show_gadget_text(c, RG_LAST, std::to_string(g.last));
  FIf_display(c);
  prompt("Change start and end range values if needed.");
  run_modal(c);
  prompt("");
  // Built only after the modal run, when range_row holds the frames as edited: name "walk" with 1
  // and 20 gives "walk,1,20".
  return g.name + "," + std::to_string(g.first) + "," + std::to_string(g.last);
}

// ---- The sequence editor ---------------------------------------------------------------

void show_sequence_rows() {
  // The row count is set explicitly so that the list also shrinks after a deletion. Drawing is
  // skipped while the form is hidden, because open_sequence_editor fills the list before
  // displaying it.
  DisplayForms& f = display_forms();
  set_list_rows(f.sequence, S_LIST, 0, f.sequence_rows);
  FIg_set_num_rows(f.sequence, S_LIST, int(f.sequence_rows.size()));
  for (size_t i = 0; i < f.sequence_rows.size(); ++i) FIg_set_row_select(f.sequence, S_LIST, int(i), 0, 0);
  if (form_displayed(f.sequence)) FIg_display(f.sequence, S_LIST);
}

void end_edit_mode() {
  DisplayForms& f = display_forms();
  end_row_edit(f.sequence, kSequenceEditGadgets, &f.edit);
}

void edit_pick(int row) {
  DisplayForms& f = display_forms();
  if (row < 0 || size_t(row) >= f.sequence_rows.size()) return;
  // The click is meant for the pending move or delete, not as a lasting selection.
  FIg_set_row_select(f.sequence, S_LIST, row, 0, 0);
  if (pick_row_edit(f.sequence, kSequenceEditGadgets, &f.edit, &f.sequence_rows, row)) show_sequence_rows();
}

// The file must be written before the name is cleared below, since the path is built from it. A
// save rereads the directory so that a new file appears in the list; a cancel only drops the
// selection.
void close_sequence_editor(bool saved) {
  DisplayForms& f = display_forms();
  DisplayRequest& r = disp_req();
  end_edit_mode();
  if (saved) {
    char user[64] = {}, host[64] = {};
    get_user_name(user, sizeof user);
    get_host_name(host, sizeof host);
    const std::string message = write_sequence_file(joined_path(r.sequence_dir, r.sequence_name), f.sequence_rows, user, host);
    if (!message.empty()) flash_message(message);
  }
  FIg_disable(disp_form(), D_SEQUENCE_EDIT);
  show_gadget_text(disp_form(), D_SEQUENCE_NAME, "");
  r.sequence_name.clear();
  if (saved) fill_sequences();
  else clear_list_selection(disp_form(), D_SEQUENCES);
  FIf_erase(f.sequence);
  f.editing = false;
  FIg_enable(disp_form(), D_PATTERN);
  FIg_set_state_off(f.sequence, S_SAVE);
  FIg_set_state_off(f.sequence, S_CANCEL);
}

int sequence_notify(intptr_t, int label, double value, FI_form*) {
  DisplayForms& f = display_forms();
  switch (label) {
    case S_SAVE: case S_CANCEL: close_sequence_editor(label == S_SAVE); break;
    // These buttons only start an edit; the row clicks that follow reach edit_pick, which carries
    // it out.
    case S_MOVE: case S_MOVE_RANGE: case S_DELETE: start_row_edit(f.sequence, kSequenceEditGadgets, &f.edit, label); break;
    case S_LIST: edit_pick(int(value)); break;
    default: break;
  }
  return 0;
}

void open_sequence_editor() {
  DisplayForms& f = display_forms();
  const DisplayRequest& r = disp_req();
  FI_form* s = load_sub_form(&f.sequence, kSequenceUserValue, "seq.frm", sequence_notify);
  place_from_main(s, kSequenceX, kSequenceY);
  // pattern_entry would clear the sequence name, and the editor needs that name when it saves.
  // close_sequence_editor enables the field again.
  FIg_disable(disp_form(), D_PATTERN);
  clear_list_selection(disp_form(), D_IMAGES);
  f.edit.end();
  f.sequence_rows.clear();
  const std::string path = joined_path(r.sequence_dir, r.sequence_name);
  // No file at this path means a new sequence, which starts with no rows.
  if (plat_path_exists(plat_existing_path(path))) {
    const std::string message = read_sequence_file(path, &f.sequence_rows);
    if (!message.empty()) flash_message(message);
  }
  show_sequence_rows();
  FIf_display(s);
  // Set before the modal run because image_pick has to append rows during it.
  f.editing = true;
  run_modal(s);
}

// A picked image row while the editor is open: appended to the sequence.
void image_pick(int row) {
  DisplayForms& f = display_forms();
  if (!f.editing) {
    // The row stays selected in the list, which is all that records the choice.
    clear_sequence_choice();
    return;
  }
  const std::string text = list_row_text(disp_form(), D_IMAGES, row);
  // While editing, the click appends the image and must not leave it selected for Display.
  FIg_set_row_select(disp_form(), D_IMAGES, row, 0, 0);
  FIg_display(disp_form(), D_IMAGES);
  const std::string entry = joined_path(disp_req().image_dir, ranged_row(text));
  if (holds_blank(entry)) {
    flash_message(REQ_BLANK_PATH + entry);
    return;
  }
  f.sequence_rows.push_back(entry);
  show_sequence_rows();
  FIg_set_active_row(f.sequence, S_LIST, int(f.sequence_rows.size()) - 1, 0);
}

// ---- Display ---------------------------------------------------------------------------

void start_display_program() {
  Qzx& q = qzx();
  FIg_set_state_off(disp_form(), D_DISPLAY);
  const std::string dir = new_job_dir(q.requests.dir);
  if (dir.empty()) {
    flash_message("Unable to open qzx.cmd file for writing!");
    return;
  }
  // No separator is added here, so the directory returned by new_job_dir must already end in one.
  const std::string response = dir + QZX_RESPONSE_FILE;
  // The image rows and render settings are read at this moment, so each press of Display uses what
  // is selected then.
  const ProgramStart s = build_display_request(disp_req(), selected_list_rows(disp_form(), D_IMAGES), render_settings(), response);
  if (!s.ok) {
    plat_remove_empty_dir(dir);  // a refused request leaves no job directory
    if (!s.message.empty()) flash_message(s.message);
    return;
  }
  if (!write_response_file(response, s.lines)) {
    plat_remove_empty_dir(dir);
    flash_message("Unable to open qzx.cmd file for writing!");
    return;
  }
  enter_program_dir(s.directory);
  launch_request(s.argv, dir);
}

int display_notify(intptr_t, int label, double value, FI_form*) {
  DisplayForms& f = display_forms();
  switch (label) {
    case D_DISPLAY: start_display_program(); break;
    case D_CANCEL:
      clear_sequence_choice();
      clear_images();
      switch_sub_form(QZX_NONE);
      break;
    // The labels of the three mode buttons are the mode values themselves, so the label passes
    // straight through.
    case DISPLAY_SHOWCASE: case DISPLAY_ANIMATION: case DISPLAY_COLLAGE: choose_mode(label); break;
    case D_PICK_IMAGES:
      pick_images();
      FIg_set_state_off(disp_form(), label);
      break;
    case D_CENTRE: disp_req().centre = value != 0; break;
    case D_FIT: disp_req().fit = value != 0; break;
    case D_PATTERN: pattern_entry(); break;
    case D_IMAGES: image_pick(int(value)); break;
    case D_SEQUENCES: sequence_pick(int(value)); break;
    case D_SEQUENCE_NAME: sequence_name_entry(); break;
    case D_SEQUENCE_EDIT:
      open_sequence_editor();
      FIg_set_state_off(disp_form(), label);
      break;
    case D_CLEAR:
      clear_images();
      FIg_set_state_off(disp_form(), label);
      break;
    case D_DELAY: delay_entry(); break;
    case D_MODE_SEQUENCES: case D_MODE_FILES: {
      const int mode = label == D_MODE_SEQUENCES ? DIR_LIST_SEQUENCES : DIR_LIST_EVERY_FILE;
      set_choice(disp_form(), {D_MODE_SEQUENCES, D_MODE_FILES}, label);
      // Refilling only on a change spares a reread of the directory when the current button is
      // pressed again.
      if (mode != f.list_mode) {
        f.list_mode = mode;
        fill_images();
      }
      break;
    }
    case D_IMAGE_DIR: display_directory_entry(label, DIR_DISP_IMG); break;
    case D_SEQUENCE_DIR: display_directory_entry(label, DIR_DISP_SEQ); break;
    case D_COLLAGE_NAME: collage_entry(); break;
    case D_ANIMATION_OPTIONS: open_animation_options(); break;
    case D_PICK_SEQUENCE:
      pick_sequence();
      FIg_set_state_off(disp_form(), label);
      break;
    default: break;
  }
  return 0;
}

// Where animplay is absent, slides is started and the sub-form closed again without the display
// form ever being loaded.
void open_display_form() {
  Qzx& q = qzx();
  if (!plat_path_exists(plat_existing_path(program_path("animplay")))) {
    enter_program_dir(q.root);
    launch_program({program_path("slides")});
    switch_sub_form(QZX_NONE);
    return;
  }
  DisplayForms& f = display_forms();
  // Done once, so later openings keep the mode, list mode and delay as the user left them. The
  // centre option runs the other way: its first value comes from the gadget as loaded, not from
  // the request.
  if (!f.display) {
    load_sub_form(&f.display, kDisplayUserValue, "disp.frm", display_notify);
    if (QzxSubForm* s = sub_form_of(QZX_DISPLAY)) s->form = f.display;
    set_choice(disp_form(), {DISPLAY_SHOWCASE, DISPLAY_ANIMATION, DISPLAY_COLLAGE}, f.request.mode);
    set_choice(disp_form(), {D_MODE_SEQUENCES, D_MODE_FILES}, D_MODE_SEQUENCES);
    f.request.centre = gadget_state(disp_form(), D_CENTRE);
    show_gadget_text(disp_form(), D_DELAY, std::to_string(f.request.delay));
  }
  DisplayRequest& r = f.request;
  // Copied at every opening, because the directories in q.dirs may have changed while the form was
  // closed.
  r.image_dir = q.dirs[DIR_DISP_IMG];
  r.sequence_dir = q.dirs[DIR_DISP_SEQ];
  show_gadget_text(disp_form(), D_IMAGE_DIR, r.image_dir);
  show_gadget_text(disp_form(), D_SEQUENCE_DIR, r.sequence_dir);
  fill_images();
  fill_sequences();
  FIg_disable(disp_form(), D_SEQUENCE_EDIT);
  place_from_main(disp_form(), kDisplayX, kDisplayY);
  FIf_display(disp_form());
}

}  // namespace

// Only registers the opener; the form itself is loaded when first opened.
void install_display_form() {
  if (QzxSubForm* s = sub_form_of(QZX_DISPLAY)) {
    s->open = open_display_form;
  }
}
