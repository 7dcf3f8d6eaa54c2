// The material editor's entry points, its state, the main form, the message pop-up, the
// modal loop its forms share, the file pickers they open, its true-colour windows and the
// four sub-forms. Directories are kept whole and in the case given; the forms and preview
// images are found in the resource directory.

#include "mated/editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>
#include <vector>

#include "forms/dirscan.h"
#include "forms/filepick.h"
#include "forms/fi.h"
#include "forms/layer.h"
#include "forms/modal_keys.h"
#include "forms/rgb.h"
#include "forms/symbol_font.h"
#include "mated/colorbar.h"
#include "mated/colour_table.h"
#include "mated/editor_files.h"
#include "mated/filelist.h"
#include "mated/host_hooks.h"
#include "mated/preview.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"

namespace {

// Form labels the editor creates its forms under.
constexpr int kMsgFormLabel = 105, kTablesFormLabel = 106, kMainFormLabel = 108;
// Main form gadgets.
constexpr int kMainClose = 1, kMainDefine = 14, kMainAssign = 15, kMainParams = 16,
              kMainTables = 17, kMainVersion = 18;
constexpr const char* kEditorVersion = "3.3";
// Message pop-up gadgets.
constexpr int kMsgAccept = 1, kMsgCancel = 4, kMsgTitle = 11, kMsgLines = 12, kMsgToggle = 13;
// Taken off the pop-up's height when it has no toggle, whose gadget is erased.
constexpr int kMsgToggleHeight = 32;
// Title colours of message kinds 1 and 2; a note, kind 3, keeps the colour its form file gives.
constexpr int kErrorColour = 7, kWarningColour = 3;
constexpr int kSaveUnderAttr = 0x1;
// Colour tables form gadgets.
constexpr int kTabAssignClose = 12, kTabAssignStay = 13, kTabClose = 14, kTabColours = 16,
              kTabAllColours = 17, kTabClearColours = 18, kTabLevels = 20, kTabAllLevels = 21,
              kTabClearLevels = 22, kTabFiles = 24, kTabAllFiles = 25, kTabClearFiles = 26,
              kTabTables = 28, kTabTablePicker = 30, kTabFilePicker = 31;
// The All and Clear buttons beside a list of the colour tables and assignment forms: the
// list they act on, and whether All takes its file names only (no directories).
struct Editor_list_switches {
  int list, all, clear;
  bool files_only;
};
// Colour and level rows are plain numbers, so the test for directory names applies to the file
// list alone.
constexpr Editor_list_switches kTabListSwitches[] = {
    {kTabColours, kTabAllColours, kTabClearColours, false},
    {kTabLevels, kTabAllLevels, kTabClearLevels, false},
    {kTabFiles, kTabAllFiles, kTabClearFiles, true}};
// Definition form gadgets.
constexpr int kDefineFormLabel = 105;
constexpr int kDefMaterial = 17, kDefPalette = 20, kDefOk = 23, kDefClose = 36, kDefBars = 43,
              kDefPreview = 46, kDefSave = 50, kDefDelete = 51, kDefColourPanel = 52,
              kDefSpecularPanel = 53, kDefChooserArea = 75, kDefArea = 11;
// The order of the bars is fixed in editor_bar_value and in the labels of editor_draw_bars.
// Indexes 6 (refract) and 7 (pattern weight) are also treated apart by number in
// editor_bar_fraction and editor_bar_step, so a change of order must reach all four.
constexpr int kDefBarCount = 8;
// Switches and the flags they set; number fields and the values they hold.
struct Editor_switch {
  // May hold several bits. The switch then shows on when all of them are set, and setting or
  // clearing it changes them together.
  int label, flags;
  bool redraw;  // the preview shows the change
};
constexpr Editor_switch kDefSwitches[] = {
    {34, MAT_PATTERN_FLIP, false}, {38, MAT_BGTRANS, true},  {86, MAT_ELEVATION_DRAPE, true},
    {57, MAT_FRESNEL, false},      {58, MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN, true},
    {59, MAT_RADIOSITY, false},    {60, MAT_SHADOWS, false}};
constexpr int kDefAngle = 33, kDefScaleX = 32, kDefScaleY = 24, kDefOffsetX = 30, kDefOffsetY = 31,
              kDefScaleMode = 25, kDefInvert = 65, kDefHeight = 66;
// Height on the form is the stored scale times one of these. A scale of 0.5 shows as 127.5 for a
// material with MAT_FILE_FORM and as 24 otherwise.
constexpr float kBumpFileUnits = 255.0f, kBumpFormUnits = 48.0f;
// The panels' groups and the file controls of the pattern and bump-map panels.
constexpr int kDefPatternButton = 27, kDefBumpButton = 63, kDefPatternGroup = 42,
              kDefBumpGroup = 84, kDefFileGroup = 85, kDefColourGroup = 45, kDefSpecularGroup = 77,
              kDefPatternField = 80, kDefBumpField = 82, kDefNoPattern = 72, kDefNoBump = 39;
// Shown on the panel buttons in place of a file name. The text fields stay empty instead, so
// editor_file_field turns it back into an empty text.
constexpr const char* kNoFile = "(None)";
constexpr int kDefSwatch = 47, kDefSpecularSwatch = 48, kDefUndefined = 44, kDefSpecularUndefined = 54,
              kDefNoColour = 73, kDefNoSpecular = 87, kDefPlace = 19, kDefByObject = 40;
constexpr int kDefPalettePicker = 41, kDefPatternPicker = 81, kDefBumpPicker = 83, kDefPentone = 62;
// A press this near the right edge of the material list is on its scroll bar.
constexpr int kDefListBarWidth = 15;
constexpr float kDefaultGrey = 0.5f;
constexpr const char* kRasterFilter =
    "All Raster Files    (*.rgb,*.tif,*.gif,*.jpg,*.tga,*.bmp,*.pcx,*.bum)";
constexpr const char* kBumpFilter = "Bump Maps (*.bum)";
constexpr const char* kPaletteFilter = "Palettes (*.pal)";
// The right end of every value bar's ramp, which starts at black. The white label and marker are
// drawn over it.
constexpr double kDefBarGrey = 0.35;
constexpr double kRefractLow = 0.1, kRefractSpan = 1.9;
// Assignment form gadgets.
constexpr int kAssignFormLabel = 107;
constexpr int kAsAssignClose = 12, kAsAssignStay = 13, kAsClose = 14, kAsColours = 16,
              kAsAllColours = 17, kAsClearColours = 18, kAsLevels = 20, kAsAllLevels = 21,
              kAsClearLevels = 22, kAsFiles = 24, kAsAllFiles = 25, kAsClearFiles = 26,
              kAsByObject = 27, kAsShow = 28, kAsPreview = 30, kAsDelete = 31, kAsFilePicker = 39,
              kAsDefine = 37, kAsPalette = 40, kAsNoMaterial = 42, kAsPlace = 43, kAsMaterials = 44,
              kAsPalettePicker = 48, kAsPentone = 49;
constexpr Editor_list_switches kAsListSwitches[] = {
    {kAsColours, kAsAllColours, kAsClearColours, false},
    {kAsLevels, kAsAllLevels, kAsClearLevels, false},
    {kAsFiles, kAsAllFiles, kAsClearFiles, true}};
constexpr int kAsMessageDx = 14, kAsMessageDy = 47, kAsDeleteDx = 347, kAsDeleteDy = 136;
// Both are offsets from the preview gadget's top left corner, the first to the near corner of the
// drawn square and the second to the far one, so neither is a size.
constexpr int kAsPreviewInset = 2, kAsPreviewFar = 170;
constexpr int kPentoneFlags = MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN;
// Rendering parameters form gadgets.
constexpr int kParamsFormLabel = 109;
constexpr int kParSave = 1, kParClose = 4, kParEnvironment = 48, kParOverride = 49,
              kParFiles = 50, kParChooser = 51, kParReflectBounce = 52, kParTransmitBounce = 53,
              kParReflectThresh = 54, kParTransmitThresh = 55, kParFilePicker = 70;
// Image fields in the record's order top, bottom, right, left, front, back; each field's
// picker is the gadget after it, and one picker fills all six.
constexpr int kParImageCount = 6;
// Index i here is also the slot in image_dirs and image_filters and the place in the images arrays
// of editor_params_from_record and editor_params_to_record. They have to be reordered together, or
// a name would be saved as another face.
constexpr int kParImageFields[kParImageCount] = {86, 89, 83, 80, 74, 77};
constexpr int kParAllImagesPicker = 93;
constexpr int kParAllSlot = kParImageCount;  // the directory and filter of the picker for all six
// Codes handed to the forms' window event routines. The assignment form draws its preview again on
// the first; the definition and parameters forms draw theirs on the second.
constexpr int kWindowRepainted = 2, kWindowPainted = 3;
constexpr int kSelectButton = 1;
// Transitions of a button press: the first follows the pointer until the button is released, the
// second applies the one position.
constexpr int kPressDrag = 1, kPressOnce = 2;
// The events the modal loops wait for: keyboard, button, refresh, delete, collapse, timer,
// region and user.
constexpr uint32_t kEditorEvents = 0x740F;
constexpr char kKeyReturn = '\r', kKeyEscape = 27;
constexpr int kEditorPreviewRadius = 64;
// Window numbers of the layer, and the standard colours that colour indexes 0 to 15 draw
// in true-colour windows (red, green, blue).
constexpr int kEditorWindowSlots = 64;
constexpr int kBasicColourCount = 16;
constexpr uint8_t kBasicColours[kBasicColourCount][3] = {
    {0x00, 0x00, 0x00}, {0xEE, 0xEE, 0xDD}, {0x88, 0x88, 0x88}, {0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0x00}, {0xBB, 0xBB, 0xBB}, {0x55, 0x55, 0x55}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0xFF, 0xBB},
    {0xDD, 0x00, 0x00}, {0x00, 0xBB, 0x00}, {0x00, 0x00, 0xCC}, {0x00, 0x00, 0x00}};
constexpr const char* kFrontScreenNote = "Switching to front screen for this form";
constexpr int kNoteBox = 3;
constexpr const char* kEditorPreviewFont = "/usr/wkst/resrc/rfont/fix.7";
constexpr const char* kDesignFilterOpen = "All Design Files    (*.dgn,*.dxf,*.dwg,*.dtm,*.DR)";
constexpr const char* kTableFilter = "PWRF Color Table (*.tbl)";
constexpr const char* kDesignFilterPick = "All Design Files    (*.dgn,*.dxf,*.dwg,*.dtm,*.dr,*.DR)";
constexpr const char* kAllFilesFilter = "All Files (*)";
// The filters the pickers offer after the current one.
constexpr const char* kDesignPickFilters[] = {kDesignFilterPick, "(*.dgn)", "(*.dxf)", "(*.dwg)",
                                              "(*.dtm)", "(*.dr)", "(*.DR)", kAllFilesFilter};
constexpr const char* kRasterPickFilters[] = {kRasterFilter, "(*.rgb)", "(*.tif)", "(*.gif)",
                                              "(*.jpg)", "(*.tga)", "(*.bmp)", "(*.pcx)",
                                              kAllFilesFilter};

// A form, its done flag and the buttons Return and Escape press.
struct Editor_form {
  FI_form* form = nullptr;
  bool done = false;
  // Gadget labels; 0 leaves the key without effect.
  int on_return = 0, on_escape = 0;
  // Kept here because editor_press calls the routine itself after setting the gadget's state.
  FI_notify_routine notify = nullptr;
};

// The state of the one editor, shared by all its forms and kept from one run to the next. What a
// form leaves in the palette name, material name, material and directories is what the next form
// starts from, which is how the assignment and definition forms hand work to each other.
struct Editor {
  bool ready = false;
  // The design, palette, pattern, bump-map and current directories end in '/', and paths are made
  // by plain concatenation with a file name. Code that sets one of them has to keep the slash.
  std::string design_dir, palette_dir, pattern_dir, bump_dir, resource_dir, current_dir;
  std::string palette_name, material_name;
  MATERIAL_PROPERTIES material{};
  int options = 0, colour_mode = 0;
  // Set once the host has passed its own design file names. The file lists are then not filled
  // from the design directory, and the design file pickers are taken off the forms.
  bool host_list = false;
  std::string design_filter = kDesignFilterOpen;
  std::string palette_filter = kPaletteFilter, pattern_filter = kRasterFilter, bump_filter = kBumpFilter;
  FI_form* current_form = nullptr;  // the form file pickers are centred over
  Editor_form main, tables;
  preview_context* preview = nullptr;
  // Symbol font of the value bars' labels; -1 when it could not be read, and the bars are then
  // drawn without text.
  int font = -1;
  // Colour tables form.
  std::string table_dir, table_filter = kTableFilter;
  // Set at the first opening, so later openings keep the table directory and list the user left.
  bool tables_listed = false;
  int tables_x = 0, tables_y = 0;
  bool material_owned = false;  // the material's texts are the editor's copies
  // Definition form.
  Editor_form define;
  bool define_shown = false;
  // changed is set by the edits. new_name, can_save, in_palette and new_palette are worked out
  // afresh by editor_define_save_state, so setting them elsewhere has no lasting effect. redefined
  // remembers that the host heard of a replaced material, which calls for one closing message to
  // it when the form ends.
  bool changed = false, new_name = true, can_save = false, in_palette = false, new_palette = false,
       redefined = false;
  // Label of the panel button whose group is shown. It also decides which of the material's two
  // colours the chooser edits.
  int panel = kDefColourPanel;
  // Null while a pattern or bump-map panel occupies the chooser's area.
  colorbar* define_chooser = nullptr;
  int bars[4] = {0, 0, 0, 0};     // x, y, w, h of the value bars
  int chooser_area[4] = {0, 0, 0, 0};
  int preview_area[4] = {0, 0, 0, 0};
  int define_x = 0, define_y = 0;
  bool list_scrolling = false;  // the material list's scroll bar is in use
  // The values the bars last showed. A partial redraw skips a bar whose value still equals its
  // entry.
  double drawn[kDefBarCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The colour from before it was made undefined; the first press in the chooser brings it back.
  float last_colour[3] = {kDefaultGrey, kDefaultGrey, kDefaultGrey};
  float last_specular[3] = {kDefaultGrey, kDefaultGrey, kDefaultGrey};
  // Assignment form.
  Editor_form assign;
  int assign_x = 0, assign_y = 0;
  // Left, top, right and bottom of the preview square, unlike the definition form's areas, which
  // hold x, y, width and height.
  int square[4] = {0, 0, 0, 0};
  // Rendering parameters form.
  Editor_form params;
  // Allocated for the time the form is open and null otherwise. Its image paths belong to it and
  // are freed with it, so they must be heap copies.
  RENDER_PARAMS* record = nullptr;
  // The colour the chooser edits. It reaches the record when the form is saved, so closing without
  // saving drops it.
  double background[3] = {0, 0, 0};
  colorbar* chooser = nullptr;
  int chooser_x = 0, chooser_y = 0, chooser_w = 0, chooser_h = 0;
  // The first is true only while the form's loop runs, and a paint event before that draws no
  // chooser. The second keeps the image directories from being set again at later openings.
  bool params_shown = false, params_listed = false;
  std::string image_dirs[kParImageCount + 1], image_filters[kParImageCount + 1];
  int params_x = 0, params_y = 0;
  // The message pop-up being answered.
  int msg_answer = 0;
  Editor_form* msg_form = nullptr;  // the pop-up being answered
  // The window layer's pop-up routines while the editor's replacements are installed.
  FI_routine saved_create = nullptr, saved_delete = nullptr, saved_window = nullptr, saved_fg = nullptr,
             saved_vlt = nullptr, saved_setup = nullptr;
  // One entry for each open pop-up with the state its window had before, so that closing them in
  // reverse order puts the modes back.
  editor_popup_stack popups;
  int base_mode = kColourTable;  // the colour mode of the window the first pop-up opened in
  // True-colour display: the next window made is a true-colour one; which windows are.
  bool one_shot = false;
  // Indexed by window number. The replaced colour routines read it on each call to choose between
  // true colours and colour indexes.
  std::array<bool, kEditorWindowSlots> true_colour_windows{};
  std::array<uint32_t, kBasicColourCount> basic_colours{};
  // Copies of the toggle's two labels, which the notification needs after editor_message has set
  // up the form. An empty msg_on stands for a pop-up without a toggle.
  std::string msg_on, msg_off;
};

// Made at the first call and kept until the process ends; every function here reaches the shared
// state through it.
Editor& editor() {
  static Editor e;
  return e;
}

// Host hooks draw with the window layer's own routines.
struct Editor_hooks_guard {
  Editor_hooks_guard() { editor_remove_overrides(); }
  // Installs the replacements whether or not they were there before, so the guard belongs in code
  // that runs between the install and remove calls of mat_editor_run.
  ~Editor_hooks_guard() { editor_install_overrides(); }
};

std::string editor_text(const char* s) { return s ? s : ""; }

// The host's pick of an element's symbology, made with the host's own event handling (the
// editor's overrides are taken out while the user points in the view).
int editor_pick_element(std::string* file, int* level, int* colour, MATERIAL_PROPERTIES* picked) {
  Editor_hooks_guard plain;
  return pick_element_symbology(file, level, colour, picked);
}

// A field's attached list written from names.
void editor_set_list(FI_form* form, int label, const std::vector<std::string>& names) {
  // Setting the row count first makes the rows exist before they are written and drops the surplus
  // rows of a longer old list.
  FIg_set_list_num_rows(form, label, 0, int(names.size()));
  for (size_t i = 0; i < names.size(); ++i) FIg_set_list_text(form, label, int(i), 0, names[i].c_str(), 0);
}

// The palette files of the palette directory.
std::vector<std::string> editor_palette_files() {
  const std::string& dir = editor().palette_dir;
  return dir_match_files(dir, file_picker_filter_pattern(editor().palette_filter));
}

// An image opens under its path or under its base name alone.
bool editor_image_opens(const char* path) {
  // The regular file test comes first so that a folder or pipe is not handed to the raster
  // library. When the path fails, its last component is tried as a relative name, which the system
  // looks up in the process's current directory.
  GFILE* f = editor_is_regular_file(path) ? rqx_open_r(path) : nullptr;
  if (!f) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
      if (*p == '/' || *p == '\\') base = p + 1;
    // A path without a directory is its own base name and would only be tried a second time.
    if (base != path && editor_is_regular_file(base)) f = rqx_open_r(base);
  }
  if (!f) return false;
  rqx_close(f);
  return true;
}

std::string editor_cwd() {
  std::string d = plat_getcwd();
  for (char& c : d)
    if (c == '\\') c = '/';
  // The callers append names directly, so the slash is added where it is lacking. An empty result
  // becomes "/".
  if (d.empty() || d.back() != '/') d += '/';
  return d;
}

// Presses a button from the keyboard: the gadget set on, set off, and its notification.
void editor_press(Editor_form& f, int label) {
  FIg_set_state_on(f.form, label);
  FIg_set_state_off(f.form, label);
  if (f.notify) f.notify(0, label, 1.0, f.form);
}

// The modal loop of a displayed form, until its done flag is set.
void editor_modal_loop(Editor_form& f) {
  // The key buffer belongs to this object, so it has to live as long as the loop reads keys.
  const Modal_keyboard hold(kEditorEvents);
  const char* keys = hold.keys();
  Editor& E = editor();
  // Loops nest, for a message over a form or the definition form inside the assignment form. The
  // outer form is put back at the end so that a later file picker is centred over the right one.
  FI_form* const outer = E.current_form;
  E.current_form = f.form;
  // The forms are reused, and the flag left from the last closing would end the loop at once.
  f.done = false;
  while (!f.done) {
    uint32_t kind = 0;
    Wait_for_next_event(kEditorEvents, &kind);
    if (kind == KEYBOARD_EVENT) {
      int count = 0;
      Get_keyboard_data(&count);
      if (count < 1) continue;
      // Only the first key of the batch counts. The keys never go on to FI_process_event from
      // here.
      if (keys[0] == kKeyReturn && f.on_return) editor_press(f, f.on_return);
      else if (keys[0] == kKeyEscape && f.on_escape) editor_press(f, f.on_escape);
      continue;
    }
    // Buttons other than the select button are the host's, as the forms leave them (a
    // form with a button intercept would take them all).
    bool forms_take = true;
    if (kind == BUTTON_EVENT) {
      int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
      forms_take = Peek_button_data(&w, &x, &y, &b, &t, &time) == 0 && b == kSelectButton;
    }
    // The forms have the first claim, then the host's repainting. What neither takes is cleared,
    // since an event left pending could wake the next wait again without being handled.
    if (forms_take && FI_process_event(kind)) continue;
    if (refresh_if_expose(kind)) continue;
    FI_clear_event(kind);
  }
  E.current_form = outer;
}

// Displays a form; with option 4 the forms that show colours get a true-colour window
// (after a note and a switch to the front screen when the active screen has none).
void editor_display(FI_form* form) {
  Editor& E = editor();
  // The main and colour tables forms are left out and keep a colour-indexed window.
  const bool colours = form && (form == E.define.form || form == E.assign.form || form == E.params.form);
  if ((E.options & MAT_EDITOR_TRUE_COLOUR) && colours) {
    Screen_info screens[kScreenCount];
    int active = 0;
    Inq_screen_info(screens);
    Inq_active_screen(&active);
    // The range is tested before the index is used; an active screen outside the array counts as
    // one without true colour.
    if (active < 0 || active >= kScreenCount || !(screens[active].words[kInfoFlags] & kScreenTrueColour)) {
      Show_message_box(0, kFrontScreenNote, kNoteBox);
      Switch_front_screen();
    }
    // The next window or pop-up the layer makes takes this mark through editor_take_one_shot, so
    // it has to be set right before the form is displayed.
    E.one_shot = true;
  }
  FIf_display(form);
  E.one_shot = false;  // a form that made no window leaves no mark for the next one
}

void editor_show_centred(FI_form* form) {
  FIf_place_on_screen(form, FI_PLACE_SCREEN_CENTRE);
  editor_display(form);
}

// Gives null after logging the failure with its status. The sub-forms may stay null: the main form
// then ignores the button, and the assignment form skips its definition step.
FI_form* editor_new_form(int label, const char* file, FI_notify_routine notify, const char* failure) {
  FI_form* form = nullptr;
  const int status = FIf_new(label, file, notify, &form);
  if (status != 0 || !form) {
    qz_printf(2, failure, status);
    return nullptr;
  }
  if (editor().options & MAT_EDITOR_SAVE_UNDER) {
    uint32_t attrs = 0;
    FIf_get_attr(form, &attrs);
    FIf_set_attr(form, attrs | kSaveUnderAttr);
  }
  return form;
}

// ---- The message pop-up -----------------------------------------------------------------

int editor_msg_notify(intptr_t, int label, double, FI_form* form) {
  // Accept answers with the toggle's state, cancel with -1, and both end the loop of the pop-up on
  // top. Pressing the toggle only swaps its label, so the user flips between yes and no and then
  // accepts.
  Editor& E = editor();
  if (label == kMsgAccept) {
    int state = 0;
    // Without a toggle the state stays 0, so a plain message that is accepted answers 0.
    if (!E.msg_on.empty()) FIg_get_state(form, kMsgToggle, &state);
    E.msg_answer = state;
    if (E.msg_form) E.msg_form->done = true;
  } else if (label == kMsgCancel) {
    E.msg_answer = -1;
    if (E.msg_form) E.msg_form->done = true;
  } else if (label == kMsgToggle) {
    int state = 0;
    FIg_get_state(form, kMsgToggle, &state);
    FIg_set_text(form, kMsgToggle, (state ? E.msg_on : E.msg_off).c_str());
  }
  return 0;
}

// The form placement command: a window of the form's region at the topmost level is
// handed to the window layer's placement step, and the form moves to where it was put.
void editor_place_form(FI_form* form) {
  int x = 0, y = 0, w = 0, h = 0;
  FIf_get_location(form, &x, &y);
  FIf_get_size(form, &w, &h);
  // The form goes first, so that the placement window stands alone in its place.
  FIf_erase(form);
  int window = -1;
  // The layer takes inclusive corners: a form 300 wide at x 100 ends at 399.
  if (Create_win_at_level(0, kTopmostLevel, x, y, x + w - 1, y + h - 1, &window) == 0 && window >= 0) {
    Set_win_resize_hint(window, 0, 0);
    Env_stub_75(window);
    int x0 = x, y0 = y, x1 = 0, y1 = 0;
    // When the region cannot be read the form returns to where it was.
    if (Inq_win_region(window, &x0, &y0, &x1, &y1) == 0) x = x0, y = y0;
    Delete_win(window);
  }
  FIf_set_location(form, x, y);
  editor_display(form);
}

// ---- File pickers --------------------------------------------------------------------

// What a picker gave: the chosen names (whole paths), the directory it ended in (with its
// trailing '/') and its filter label; all empty when the user cancelled.
struct Editor_picked {
  std::vector<std::string> names;
  std::string dir, filter;
  // Judged by the directory and not by the names, because a user may change directory and pick no
  // file, which the callers still act on.
  bool cancelled() const { return dir.empty(); }
};

// The picker's form centred over the form the editor shows.
void editor_picker_setup(FI_form* picker) {
  // With no form below, or when a size or position cannot be had, the picker goes to the middle of
  // the screen.
  FI_form* over = editor().current_form;
  int fx = 0, fy = 0, fw = 0, fh = 0, pw = 0, ph = 0;
  if (!over || FIf_get_location(over, &fx, &fy) != 0 || FIf_get_size(over, &fw, &fh) != 0 ||
      FIf_get_size(picker, &pw, &ph) != 0) {
    FIf_place_on_screen(picker, FI_PLACE_SCREEN_CENTRE);
    return;
  }
  // A 400 wide picker over a 600 wide form at x 100 lands at 200. One of 500 over a 300 wide form
  // at x 50 would land at -50 and is held at 0.
  FIf_set_location(picker, std::max(0, fx + (fw - pw) / 2), std::max(0, fy + (fh - ph) / 2));
}

// Events the picker leaves go to the host, as in the editor's own loops.
int editor_picker_event(uint32_t kind) { return refresh_if_expose(kind); }

// Runs a picker from `start` with the current filter first and then the others; the
// normal cursor shows while it runs.
Editor_picked editor_pick(const char* title, const std::string& start, unsigned options,
                          const std::string& current_filter, const char* const* others, size_t count) {
  std::vector<const char*> labels{current_filter.c_str()};
  labels.insert(labels.end(), others, others + count);
  Editor_picked out;
  // The notifications that lead here have set the busy cursor and set the normal one at their end,
  // so it is turned back to busy once the picker is gone.
  Set_normal_cursor_all();
  // Installed for this run and taken out right after it, so no other picker inherits the editor's
  // event handling.
  file_picker_set_event_hook(editor_picker_event);
  std::unique_ptr<File_picker_names> names =
      file_picker_run(title, start.c_str(), options, labels.data(), int(labels.size()), &out.dir,
                      &out.filter, editor_picker_setup);
  file_picker_set_event_hook(nullptr);
  Set_busy_cursor_all();
  // Names are taken only with a directory, so a cancelled result never carries any.
  if (names && !out.dir.empty()) out.names = *names;
  return out;
}

// Either slash ends the directory part. A path without one comes back whole, and a path that ends
// in one gives an empty name.
std::string editor_file_part(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Selects the row of a list gadget that reads `text` (and makes it the active row).
void editor_select_row(FI_form* form, int label, const std::string& text);

// ---- The colour tables form ----------------------------------------------------------

void editor_select_all(FI_form* form, int label, bool on, bool files_only);

// Rows come in ascending order, so front() in the callers is the topmost selected row. A row whose
// state cannot be read counts as not selected.
std::vector<int> editor_selected_rows(FI_form* form, int label) {
  std::vector<int> rows;
  int n = 0;
  FIg_get_num_rows(form, label, &n);
  for (int row = 0; row < n; ++row) {
    int flag = 0;
    if (FIg_get_row_select(form, label, row, 0, &flag) == 0 && flag) rows.push_back(row);
  }
  return rows;
}

std::string editor_row_text(FI_form* form, int label, int row) {
  int length = 0;
  FIg_get_row_text_length(form, label, row, 0, &length);
  // One character more than the reported length for the terminator; a negative length counts as 0.
  // The text is then cut at the terminator.
  std::string text(size_t(std::max(length, 0)) + 1, '\0');
  int flag = 0, position = 0;
  FIg_get_row_text(form, label, row, 0, int(text.size()), text.data(), &flag, &position);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The first row that matches is taken and the selection of the others is left alone, so callers
// that want a single row clear the list first.
void editor_select_row(FI_form* form, int label, const std::string& text) {
  int n = 0;
  FIg_get_num_rows(form, label, &n);
  for (int row = 0; row < n; ++row)
    if (editor_row_text(form, label, row) == text) {
      FIg_set_row_select(form, label, row, 0, 1);
      FIg_set_active_row(form, label, row, 0);
      return;
    }
}

// The design file picker of a form: a new directory or filter becomes the design
// directory and filter, and the list is filled from it again; the picked files are
// selected in it. The picked names, whole.
std::vector<std::string> editor_pick_design_files(FI_form* form, int list, bool several) {
  Editor& E = editor();
  const Editor_picked r =
      editor_pick(several ? "Select Design Files" : "Select Design File", E.design_dir,
                  several ? FILE_PICKER_SEVERAL : 0, E.design_filter, kDesignPickFilters,
                  std::size(kDesignPickFilters));
  if (r.cancelled()) return {};
  // Compared first so that an unchanged directory does not fill the list again and lose its
  // selection.
  if (r.dir != E.design_dir || r.filter != E.design_filter) {
    E.design_dir = r.dir;
    E.design_filter = r.filter;
    // A list given by the host is not replaced by the directory's files, although the directory
    // and filter are still taken over.
    if (!E.host_list) fill_list_from_dir(E.design_dir, E.design_filter, form, list, 0);
  }
  // A single pick replaces the selection, while a pick of several files adds to what is already
  // selected.
  if (!several && !r.names.empty()) editor_select_all(form, list, false, false);
  // The rows hold bare names and the picker gives whole paths.
  for (const std::string& name : r.names) editor_select_row(form, list, editor_file_part(name));
  return r.names;
}

// The colour table picker: a new directory or filter becomes the form's and the table
// list is filled again; a picked table is selected in it.
void editor_pick_table(FI_form* form) {
  Editor& E = editor();
  static constexpr const char* kOthers[] = {kTableFilter, kAllFilesFilter};
  const Editor_picked r =
      editor_pick("Select Color Table", E.table_dir, 0, E.table_filter, kOthers, std::size(kOthers));
  if (r.cancelled()) return;
  const std::string dir = editor_normalise_dir(r.dir, E.current_dir);
  // A directory that normalises to nothing leaves the old one in place, and a new filter is still
  // taken.
  if ((!dir.empty() && dir != E.table_dir) || r.filter != E.table_filter) {
    if (!dir.empty()) E.table_dir = dir;
    E.table_filter = r.filter;
    fill_list_from_dir(E.table_dir, E.table_filter, form, kTabTables, 0);
  }
  if (!r.names.empty()) {
    editor_select_all(form, kTabTables, false, false);
    editor_select_row(form, kTabTables, editor_file_part(r.names.front()));
  }
}

void editor_select_all(FI_form* form, int label, bool on, bool files_only) {
  int n = 0;
  FIg_get_num_rows(form, label, &n);
  for (int row = 0; row < n; ++row) {
    bool take = on;
    if (on && files_only) {
      const std::string t = editor_row_text(form, label, row);
      // Rows ending in a slash are directories. They are set to not selected, so All also clears a
      // directory that was selected by hand.
      take = !t.empty() && t.back() != '/' && t.back() != '\\';
    }
    FIg_set_row_select(form, label, row, 0, take ? 1 : 0);
  }
}

// An All or Clear button of `switches`: its list selected whole or cleared. False for any
// other label.
bool editor_list_switch(FI_form* form, int label, std::span<const Editor_list_switches> switches) {
  // Only the gadgets named in the table are handled, and the result tells the caller whether the
  // label was one of them.
  for (const Editor_list_switches& s : switches) {
    if (label == s.all) editor_select_all(form, s.list, true, s.files_only);
    else if (label == s.clear) editor_select_all(form, s.list, false, false);
    else continue;
    return true;
  }
  return false;
}

void editor_tables_assign(FI_form* form, bool stay) {
  Editor& E = editor();
  Colour_table_request q;
  q.table_dir = E.table_dir;
  q.design_dir = E.design_dir;
  const std::vector<int> tables = editor_selected_rows(form, kTabTables);
  // If several tables are selected the topmost is used. With none the name stays empty and
  // colour_table_assign reports it.
  if (!tables.empty()) q.table_name = editor_row_text(form, kTabTables, tables.front());
  // Row 0 of the level list is level 1, while a colour's row is its number. Mixing the two up
  // would shift the assignments by one.
  for (int row : editor_selected_rows(form, kTabLevels)) q.levels.push_back(row + 1);
  q.colours = editor_selected_rows(form, kTabColours);
  for (int row : editor_selected_rows(form, kTabFiles)) q.design_files.push_back(editor_row_text(form, kTabFiles, row));
  q.base = E.material;
  q.x = E.tables_x;
  q.y = E.tables_y;
  Colour_table_ui ui;
  ui.report = [](int kind, const char* a, const char* b, int x, int y) {
    editor_report(a, b, nullptr, kind, x, y);
  };
  ui.confirm = [](const char* title, const char* a, const char* b, int x, int y) {
    // Yes is the toggle's starting state and there is no cancel button, so accepting the box
    // unchanged overwrites.
    return editor_confirm(title, a, b, nullptr, "Yes", "No", 1, 0, x, y);
  };
  ui.find_design_file = [](const std::string& name) {
    int index = -1;
    find_design_file(name.c_str(), &index);
    return index;
  };
  const Colour_table_result r = colour_table_assign(q, ui);
  // The form stays up with its selections, since the user either refused, was shown a message or
  // has a file that could not be written.
  if (!r.done) return;
  FIf_erase(form);
  {
    // The inner block ends the guard before the form is displayed again, so that the form's window
    // is made by the editor's replacements and not by the layer's own routines.
    Editor_hooks_guard plain;
    reassign_material(r.mask.data(), nullptr, r.words.data(), nullptr);
  }
  if (stay) {
    editor_show_centred(form);
    // The user's form may come up at a new place, and the messages are positioned from these.
    FIf_get_location(form, &E.tables_x, &E.tables_y);
  } else {
    E.tables.done = true;
  }
}

int editor_tables_notify(intptr_t, int label, double, FI_form* form) {
  Editor& E = editor();
  Set_busy_cursor_all();
  switch (label) {
    case kTabAssignClose: editor_tables_assign(form, false); break;
    case kTabAssignStay: editor_tables_assign(form, true); break;
    case kTabClose:
      // Frees the loaded material files without writing them.
      mater_cleanup();
      E.tables.done = true;
      break;
    case kTabTablePicker: editor_pick_table(form); break;
    case kTabFilePicker: editor_pick_design_files(form, kTabFiles, true); break;
    default: editor_list_switch(form, label, kTabListSwitches); break;
  }
  Set_normal_cursor_all();
  return 0;
}

void editor_run_tables() {
  Editor& E = editor();
  FI_form* form = E.tables.form;
  if (E.host_list) FIg_erase(form, kTabFilePicker);
  else FIg_display(form, kTabFilePicker);
  editor_show_centred(form);
  FIf_get_location(form, &E.tables_x, &E.tables_y);
  if (!E.tables_listed) {
    // The first opening starts in the process's current directory and not in the design directory.
    E.table_dir = E.current_dir;
    fill_list_from_dir(E.table_dir, E.table_filter, form, kTabTables, 0);
    E.tables_listed = true;
  }
  if (!E.host_list) fill_list_from_dir(E.design_dir, E.design_filter, form, kTabFiles, 0);
  editor_modal_loop(E.tables);
  FIf_erase(form);
}


std::string editor_text_of(FI_form* form, int label);

// The row of a field's attached list that reads `text` selected (the others not).
void editor_select_list_row(FI_form* form, int label, const std::string& text) {
  int n = 0;
  FIg_get_list_num_rows(form, label, 0, &n);
  for (int row = 0; row < n; ++row) {
    char buffer[1024] = {};
    int flag = 0;
    FIg_get_list_text(form, label, row, 0, int(sizeof buffer), buffer, &flag);
    FIg_set_list_select(form, label, row, 0, text == buffer ? 1 : 0);
  }
}

// How the palette picker ended.
enum class Editor_palette_pick { nothing, moved, picked };

// The palette picker of the definition and assignment forms: a new directory or filter
// becomes the palette directory and filter and the palette field's list is filled again; a
// picked file becomes the palette (the loaded files freed unwritten); a new directory
// without a pick leaves no palette chosen.
Editor_palette_pick editor_pick_palette(FI_form* form, int palette_field) {
  Editor& E = editor();
  static constexpr const char* kOthers[] = {kPaletteFilter, kAllFilesFilter};
  // Starting from the whole path lets the picker open on the current palette.
  const Editor_picked r = editor_pick("Select Palette File", E.palette_dir + E.palette_name, 0,
                                      E.palette_filter, kOthers, std::size(kOthers));
  if (r.cancelled()) return Editor_palette_pick::nothing;
  const bool moved = r.dir != E.palette_dir;
  if (moved || r.filter != E.palette_filter) {
    E.palette_dir = r.dir;
    E.palette_filter = r.filter;
    editor_set_list(form, palette_field, editor_palette_files());
  }
  if (!r.names.empty()) {
    // The loaded files belong to the old palette. They are dropped before the name changes, so a
    // later write does not carry them along.
    mater_cleanup();
    E.palette_name = editor_file_part(r.names.front());
    FIg_set_text(form, palette_field, E.palette_name.c_str());
    editor_select_list_row(form, palette_field, E.palette_name);
    return Editor_palette_pick::picked;
  }
  // A new filter alone refills the list but keeps the palette, and the callers then leave their
  // material lists as they are.
  if (!moved) return Editor_palette_pick::nothing;
  // The old name was relative to the old directory and would point at some other file, or none, in
  // the new one.
  E.palette_name.clear();
  FIg_set_text(form, palette_field, "");
  return Editor_palette_pick::moved;
}

// ---- The assignment form -------------------------------------------------------------

const char* const kPatternLoadFailed = "     Load of pattern file failed.";
const char* const kBumpLoadFailed = "    Load of bump map file failed.";

// The palette's material of that name becomes the current material; warnings for images
// that do not open.
void editor_load_material(const std::string& palette_path, const std::string& name, int x, int y) {
  Editor& E = editor();
  PALETTE* p = load_palette(palette_path.c_str());
  MATERIAL* m = p ? palette_search(p, name.c_str()) : nullptr;
  // A palette that cannot be loaded or has no such material leaves the current material as it was.
  if (!m) return;
  // The old texts are freed before the new properties overwrite the pointers. Texts that are not
  // the editor's own copies must not be freed, which is what the flag records.
  if (E.material_owned) material_free_properties(&E.material);
  material_extract_properties(m, &E.material);
  E.material_owned = true;
  // A missing image brings a warning and nothing more; the material keeps the path.
  if (E.material.pattern && !editor_image_opens(E.material.pattern))
    editor_report(kPatternLoadFailed, E.material.pattern, nullptr, 2, x, y);
  if (E.material.bump_map && !editor_image_opens(E.material.bump_map))
    editor_report(kBumpLoadFailed, E.material.bump_map, nullptr, 2, x, y);
}

void editor_assign_preview(FI_form* form) {
  Editor& E = editor();
  int window = -1;
  FIf_get_window(form, &window);
  if (E.preview && window >= 0) {
    // The background comes first because the sample is drawn over it.
    preview_draw_background(E.preview, window, E.square[0], E.square[1], E.square[2], E.square[3]);
    preview_draw(E.preview, window, E.square[0], E.square[1], E.square[2], E.square[3], &E.material);
  }
  // With no row selected the "no material" gadget is shown, although the square still shows the
  // current material.
  const bool none = editor_selected_rows(form, kAsMaterials).empty();
  if (none) FIg_display(form, kAsNoMaterial);
  else FIg_erase(form, kAsNoMaterial);
  if (!none && (E.material.flags & kPentoneFlags) == kPentoneFlags) FIg_display(form, kAsPentone);
  else FIg_erase(form, kAsPentone);
}

void editor_assign_fill_materials(FI_form* form) {
  Editor& E = editor();
  // Emptied before the test, so that without a palette no rows of the previous one remain.
  FIg_set_num_rows(form, kAsMaterials, 0);
  if (E.palette_name.empty()) return;
  set_list_rows(form, kAsMaterials, 0, editor_material_list(E.palette_dir + E.palette_name));
}

void editor_assign_select_current(FI_form* form) {
  Editor& E = editor();
  int n = 0;
  FIg_get_num_rows(form, kAsMaterials, &n);
  for (int row = 0; row < n; ++row)
    if (editor_row_text(form, kAsMaterials, row) == E.material_name) {
      FIg_set_row_select(form, kAsMaterials, row, 0, 1);
      FIg_set_active_row(form, kAsMaterials, row, 0);
      editor_load_material(E.palette_dir + E.palette_name, E.material_name, E.assign_x, E.assign_y);
      return;
    }
}

void editor_assign_mask(FI_form* form, std::array<uint8_t, HOST_MASK_BYTES>& mask,
                        std::vector<int>& levels, std::vector<int>& colours,
                        std::vector<std::string>& files) {
  // The three lists mark the same bytes with different bits. Level 5 (row 4), colour 5 and the
  // file with index 5 all land in byte 5.
  for (int row : editor_selected_rows(form, kAsLevels)) {
    levels.push_back(row + 1);
    mask[size_t(row + 1)] |= HOST_MASK_LEVEL;
  }
  for (int row : editor_selected_rows(form, kAsColours)) {
    colours.push_back(row);
    mask[size_t(row)] |= HOST_MASK_COLOUR;
  }
  for (int row : editor_selected_rows(form, kAsFiles)) {
    const std::string name = editor_row_text(form, kAsFiles, row);
    files.push_back(name);
    int index = -1;
    find_design_file(name.c_str(), &index);
    // A design file the host has not loaded has no index. It still gets its assignments on disk,
    // but the mask does not name it.
    if (index >= 0 && index < HOST_MASK_BYTES) mask[size_t(index)] |= HOST_MASK_FILE;
  }
}

// How a change of the selected design files' assignment sets ended (failed: a file could
// not be written).
enum class Editor_sets_outcome { abandoned, written, refused, failed };

// Applies `change` to the assignment set of every selected design file (with the selected
// levels and colours), then writes them all, asking first when a file of another format
// would be overwritten (`other_format`, default No). Without a selected design file the
// warning `nothing_done` is shown and nothing is written.
Editor_sets_outcome editor_change_sets(FI_form* form, std::array<uint8_t, HOST_MASK_BYTES>& mask,
                                       const std::function<void(ASSIGNMENTS*, const std::vector<int>&,
                                                                const std::vector<int>&)>& change,
                                       const char* nothing_done, const char* other_format) {
  Editor& E = editor();
  std::vector<int> levels, colours;
  std::vector<std::string> files;
  editor_assign_mask(form, mask, levels, colours, files);
  bool other = false;
  for (const std::string& name : files) {
    const std::string file = editor_assignment_file(E.design_dir, name);
    // Noted before the set is created, while the file on disk is still the only evidence of its
    // format.
    if (editor_file_exists(file) && !editor_is_assignment_file(file)) other = true;
    // The changes are made in memory for all files before anything is written, so one question
    // covers them all and a refusal only has to drop the loaded sets.
    if (ASSIGNMENTS* set = create_assignments(file.c_str())) change(set, levels, colours);
  }
  if (files.empty()) {
    editor_report(nothing_done, "  Must specify file, level and color.", nullptr, 2, E.assign_x, E.assign_y);
    mater_cleanup();
    return Editor_sets_outcome::abandoned;
  }
  if (other && editor_confirm("Warning", other_format, "      Overwrite existing file(s)?", nullptr, "Yes",
                              "No", 0, 0, E.assign_x, E.assign_y) != 1) {
    mater_cleanup();
    return Editor_sets_outcome::refused;
  }
  // Writes what was changed and frees the loaded sets, so pointers into them are void from here
  // on.
  return mater_write_cleanup() ? Editor_sets_outcome::written : Editor_sets_outcome::failed;
}

// The host hears of changed assignments with the editor's window-layer replacements
// removed, the form erased meanwhile.
void editor_tell_reassigned(FI_form* form, const std::array<uint8_t, HOST_MASK_BYTES>& mask,
                            const MATERIAL_PROPERTIES* material, const char* name) {
  // The form is erased before the host redraws its view, and the guard lasts to the end of the
  // function. The caller displays the form again after that, with the replacements back in place.
  FIf_erase(form);
  Editor_hooks_guard plain;
  reassign_material(mask.data(), material, nullptr, name);
}

void editor_assign_action(FI_form* form, bool stay) {
  Editor& E = editor();
  const int x = E.assign_x, y = E.assign_y;
  // The field's text is used and not the stored name. The checks run from palette to material,
  // each with its own message, before any file is touched.
  const std::string palette = editor_text_of(form, kAsPalette);
  if (palette.empty()) {
    editor_report("           No palette selected.", nullptr, nullptr, 1, x, y);
    return;
  }
  const std::vector<int> chosen = editor_selected_rows(form, kAsMaterials);
  if (chosen.empty()) {
    editor_report("     No material definition selected.", nullptr, nullptr, 1, x, y);
    return;
  }
  const std::string name = editor_row_text(form, kAsMaterials, chosen.front());
  if (name.empty()) {
    editor_report(" No material definition selected.", nullptr, nullptr, 1, x, y);
    return;
  }
  std::array<uint8_t, HOST_MASK_BYTES> mask{};
  const std::string palette_path = E.palette_dir + palette;
  auto assign = [&](ASSIGNMENTS* set, const std::vector<int>& levels, const std::vector<int>& colours) {
    // Runs once for each selected design file. The palette has to be known to the set before the
    // material can be found through the set, so it is added first where it is lacking.
    PALETTE* p = create_palette(palette_path.c_str());
    if (!p) return;
    if (!assign_find_palette(set, p->name)) assign_add_palette(set, p);
    MATERIAL* m = assign_find_material(set, name.c_str());
    if (!m) return;
    // Every selected level is combined with every selected colour: 2 levels and 3 colours make 6
    // assignments.
    for (int level : levels)
      for (int colour : colours) assign_add_material(set, level, colour, m);
  };
  // A refused overwrite leaves the files as they were; the host is told all the same. Of
  // files that could not be written it hears nothing.
  const Editor_sets_outcome outcome = editor_change_sets(form, mask, assign, "          No assignment made.",
                                                         "Material file(s) exist in unknown format");
  if (outcome == Editor_sets_outcome::abandoned || outcome == Editor_sets_outcome::failed) return;
  // The host gets the current material, which was loaded when its row was selected, together with
  // its name.
  editor_tell_reassigned(form, mask, &E.material, name.c_str());
  if (stay) {
    editor_show_centred(form);
    editor_assign_preview(form);
  } else {
    E.assign.done = true;
  }
}

void editor_assign_show(FI_form* form) {
  Editor& E = editor();
  const int x = E.assign_x, y = E.assign_y;
  const std::vector<int> files = editor_selected_rows(form, kAsFiles),
                         colours = editor_selected_rows(form, kAsColours),
                         levels = editor_selected_rows(form, kAsLevels);
  const char* const needs[2] = {"      Show Material requires one   ", "        file, level, and color.    "};
  // A missing selection is a note (kind 3) and a surplus one an error (kind 1). After these tests
  // index 0 exists in all three lists.
  if (files.empty()) return (void)editor_report("        No design file selected.", nullptr, nullptr, 3, x, y);
  if (colours.empty()) return (void)editor_report("             No color selected.", nullptr, nullptr, 3, x, y);
  if (levels.empty()) return (void)editor_report("            No level selected.", nullptr, nullptr, 3, x, y);
  if (files.size() > 1) return (void)editor_report("    Multiple design files selected.", needs[0], needs[1], 1, x, y);
  if (colours.size() > 1) return (void)editor_report("   Multiple color numbers selected.", needs[0], needs[1], 1, x, y);
  if (levels.size() > 1) return (void)editor_report("       Multiple levels selected.", needs[0], needs[1], 1, x, y);
  const std::string file = editor_assignment_file(E.design_dir, editor_row_text(form, kAsFiles, files[0]));
  ASSIGNMENTS* set = create_assignments(file.c_str());
  MATERIAL* m = set ? assign_get_assignment(set, levels[0] + 1, colours[0]) : nullptr;
  PALETTE* p = m ? material_return_palette(m) : nullptr;
  if (!m || !p) {
    mater_cleanup();
    return (void)editor_report("            No assignment exists.", nullptr, nullptr, 3, x, y);
  }
  // The path and name are copied out here because mater_cleanup frees the palette and material
  // they belong to.
  const std::string path = editor_text(p->path ? p->path : p->name);
  const std::string material = editor_text(m->name);
  mater_cleanup();
  const size_t slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string existing = editor_normalise_dir(dir, E.current_dir);
  // The normaliser cuts a directory back to the part that exists. If it returns anything but the
  // directory itself, part of it is gone and the current directory is used. With "/a/b/gone/" it
  // would return "/a/b/", which is not where the palette was.
  E.palette_dir = !dir.empty() && existing == dir ? dir : E.current_dir;
  E.palette_name = slash == std::string::npos ? path : path.substr(slash + 1);
  E.material_name = material;
  FIg_set_text(form, kAsPalette, E.palette_name.c_str());
  editor_assign_fill_materials(form);
  // Selects the row and loads the material, so it needs the list filled from the new palette
  // first.
  editor_assign_select_current(form);
  editor_assign_preview(form);
}


void editor_assign_delete(FI_form* form) {
  int fx = 0, fy = 0;
  FIf_get_location(form, &fx, &fy);
  // Yes is the starting state and the box has a cancel button; No (0) and cancel (-1) both leave
  // the assignments alone.
  if (editor_confirm("Delete Assignment", "Delete assignments for the levels, colors,",
                     "          and files selected?", nullptr, "Yes", "No", 1, 1, fx + kAsDeleteDx,
                     fy + kAsDeleteDy) != 1)
    return;
  std::array<uint8_t, HOST_MASK_BYTES> mask{};
  auto remove = [](ASSIGNMENTS* set, const std::vector<int>& levels, const std::vector<int>& colours) {
    for (int level : levels)
      for (int colour : colours) assign_delete_assignment(set, level, colour);
  };
  // Here a refused overwrite ends the action too, unlike an assignment, where the host is told all
  // the same.
  if (editor_change_sets(form, mask, remove, "           No deletion made.",
                         "Material file(s) exist in another format") != Editor_sets_outcome::written)
    return;
  // No material and no name: the mask marks pairs that have lost their assignment.
  editor_tell_reassigned(form, mask, nullptr, nullptr);
  editor_show_centred(form);
  editor_assign_preview(form);
  // The selections are cleared after the deletion, so pressing the button again does not repeat it
  // on the same files.
  for (int label : {kAsFiles, kAsColours, kAsLevels}) editor_select_all(form, label, false, false);
}

// The level, colour and file of an element the user points at in the host's view.
void editor_assign_by_object(FI_form* form) {
  Editor& E = editor();
  FIf_erase(form);
  std::string file;
  int level = 0, colour = 0;
  MATERIAL_PROPERTIES picked{};
  const int got = editor_pick_element(&file, &level, &colour, &picked);
  if (got) {
    // Only the file, level and colour are used here, so the texts that came with the material are
    // freed at once.
    material_free_properties(&picked);
    editor_select_all(form, kAsFiles, false, false);
    editor_select_row(form, kAsFiles, file);
    editor_select_all(form, kAsColours, false, false);
    // An element's colour may lie outside the list. The colour selection is then left empty
    // instead of addressing a row that does not exist.
    if (colour >= 0 && colour < COLOUR_TABLE_ENTRIES) {
      FIg_set_row_select(form, kAsColours, colour, 0, 1);
      FIg_set_active_row(form, kAsColours, colour, 0);
    }
    editor_select_all(form, kAsLevels, false, false);
    if (level >= 1 && level <= COLOUR_TABLE_LEVELS) {
      // Level 1 is row 0.
      FIg_set_row_select(form, kAsLevels, level - 1, 0, 1);
      FIg_set_active_row(form, kAsLevels, level - 1, 0);
    }
  }
  editor_show_centred(form);
  editor_assign_preview(form);
  (void)E;
}

void editor_run_define();

// The definition form from the assignment form: its palette and selected material become
// the editor's, and the lists show the palette as the definition form left it.
void editor_assign_define(FI_form* form) {
  Editor& E = editor();
  FIf_erase(form);
  E.palette_name = editor_text_of(form, kAsPalette);
  const std::vector<int> rows = editor_selected_rows(form, kAsMaterials);
  if (!rows.empty()) E.material_name = editor_row_text(form, kAsMaterials, rows.front());
  // Runs the definition form's own modal loop inside this notification. It may change the palette,
  // its files and both names, so everything shown here is read again afterwards.
  if (E.define.form) editor_run_define();
  editor_show_centred(form);
  editor_set_list(form, kAsPalette, editor_palette_files());
  FIg_set_text(form, kAsPalette, E.palette_name.c_str());
  editor_assign_fill_materials(form);
  int n = 0;
  bool found = false;
  FIg_get_num_rows(form, kAsMaterials, &n);
  for (int row = 0; row < n; ++row) found = found || editor_row_text(form, kAsMaterials, row) == E.material_name;
  // The material may have been deleted or belong to another palette now, and its name must not
  // linger as the current one.
  if (!found) E.material_name.clear();
  editor_assign_select_current(form);
  editor_assign_preview(form);
}

// Where the assignment form's messages go and its preview square lies, from where the
// form is now.
void editor_assign_note_place(FI_form* form) {
  Editor& E = editor();
  int fx = 0, fy = 0;
  FIf_get_location(form, &fx, &fy);
  // Messages are placed in screen coordinates, from the form's location, while the square below is
  // in the form's window and takes the gadget's location alone.
  E.assign_x = fx + kAsMessageDx;
  E.assign_y = fy + kAsMessageDy;
  int gx = 0, gy = 0;
  FIg_get_location(form, kAsPreview, &gx, &gy);
  E.square[0] = gx + kAsPreviewInset, E.square[1] = gy + kAsPreviewInset;
  E.square[2] = gx + kAsPreviewFar, E.square[3] = gy + kAsPreviewFar;
}

int editor_assign_notify(intptr_t, int label, double, FI_form* form) {
  Editor& E = editor();
  Set_busy_cursor_all();
  switch (label) {
    case kAsAssignClose: editor_assign_action(form, false); break;
    case kAsAssignStay: editor_assign_action(form, true); break;
    // The selections are stored in the editor so that the definition form and the next opening
    // start from them, then the loaded files are freed unwritten.
    case kAsClose: {
      E.palette_name = editor_text_of(form, kAsPalette);
      const std::vector<int> rows = editor_selected_rows(form, kAsMaterials);
      if (!rows.empty()) E.material_name = editor_row_text(form, kAsMaterials, rows.front());
      mater_cleanup();
      E.assign.done = true;
      break;
    }
    case kAsShow: editor_assign_show(form); break;
    case kAsDelete: editor_assign_delete(form); break;
    case kAsDefine: editor_assign_define(form); break;
    case kAsPlace:
      editor_place_form(form);
      // The form has moved, so the message position must be taken again before anything is
      // reported. The preview is redrawn because the form was displayed anew.
      editor_assign_note_place(form);
      editor_assign_preview(form);
      break;
    case kAsByObject: editor_assign_by_object(form); break;
    case kAsPalettePicker:
      if (editor_pick_palette(form, kAsPalette) != Editor_palette_pick::nothing) {
        editor_assign_fill_materials(form);
        editor_assign_preview(form);
      }
      break;
    case kAsFilePicker: editor_pick_design_files(form, kAsFiles, true); break;
    case kAsPalette:
      E.palette_name = editor_text_of(form, kAsPalette);
      editor_assign_fill_materials(form);
      editor_assign_preview(form);
      break;
    case kAsMaterials: {
      const std::vector<int> rows = editor_selected_rows(form, kAsMaterials);
      if (!rows.empty()) {
        E.material_name = editor_row_text(form, kAsMaterials, rows.front());
        editor_load_material(E.palette_dir + E.palette_name, E.material_name, E.assign_x, E.assign_y);
      }
      editor_assign_preview(form);
      break;
    }
    default: editor_list_switch(form, label, kAsListSwitches); break;
  }
  Set_normal_cursor_all();
  return 0;
}

int editor_assign_window_event(intptr_t, int code, FI_form* form) {
  // The sample is drawn straight into the window and is no gadget, so the form's own repainting
  // does not bring it back.
  if (code == kWindowRepainted) editor_assign_preview(form);
  return 0;
}

void editor_run_assign() {
  Editor& E = editor();
  FI_form* form = E.assign.form;
  if (E.host_list) FIg_erase(form, kAsFilePicker);
  if (E.options & MAT_EDITOR_CAN_PICK) FIg_display(form, kAsByObject);
  else FIg_erase(form, kAsByObject);
  editor_show_centred(form);
  // Comes before the material is loaded, since a missing image is reported at this position and
  // the preview needs its square.
  editor_assign_note_place(form);
  editor_set_list(form, kAsPalette, editor_palette_files());
  FIg_set_text(form, kAsPalette, E.palette_name.c_str());
  editor_assign_fill_materials(form);
  // Loads the material left by the last form when the palette still lists it.
  editor_assign_select_current(form);
  if (!E.host_list) fill_list_from_dir(E.design_dir, E.design_filter, form, kAsFiles, 0);
  editor_assign_preview(form);
  editor_modal_loop(E.assign);
  FIf_erase(form);
}

// ---- The material definition form ------------------------------------------------------

void editor_area_of(FI_form* form, int label, int* a) {
  // Filled as x, y, width, height, relative to the form's window; the array must have four
  // elements.
  FIg_get_location(form, label, &a[0], &a[1]);
  FIg_get_size(form, label, &a[2], &a[3]);
}

// The value of bar k of the current material, as 0..1 along the bar.
float* editor_bar_value(int k) {
  MATERIAL_PROPERTIES& m = editor().material;
  // The refract value does not run from 0 to 1; editor_bar_fraction maps it to the bar. The
  // pointers lead into the current material, so a write through one is an edit.
  float* values[kDefBarCount] = {&m.diffuse, &m.specular, &m.finish, &m.reflect,
                                 &m.ambient, &m.transmit, &m.refract, &m.pattern_weight};
  return values[k];
}
double editor_bar_fraction(int k) {
  const double v = *editor_bar_value(k);
  // The inverse of the step in editor_bar_step: a refract value of 1.05 gives (1.05 - 0.1) / 1.9 =
  // 0.5.
  return k == 6 ? (v - kRefractLow) / kRefractSpan : v;
}

void editor_draw_bars(FI_form* form, bool full) {
  Editor& E = editor();
  int window = -1;
  FIf_get_window(form, &window);
  const char* labels[kDefBarCount] = {"Diffuse     %4.2f", "Specular    %4.2f", "Finish      %4.2f",
                                      "Reflect     %4.2f", "Amb Reflect %4.2f", "Transmit    %4.2f",
                                      "Refract     %4.2f", "Pattern Wgt %4.2f"};
  // The bar height is an integer division, so up to 7 pixel rows at the foot of the area stay
  // unused.
  const int x0 = E.bars[0], y0 = E.bars[1], w = E.bars[2], bh = E.bars[3] / kDefBarCount;
  const double grey[3] = {kDefBarGrey, kDefBarGrey, kDefBarGrey}, black[3] = {0, 0, 0};
  for (int k = 0; k < kDefBarCount; ++k) {
    const double value = *editor_bar_value(k);
    // During a drag this leaves the unchanged bars alone. A full redraw is needed after a repaint,
    // when the values are the same but the pixels are gone.
    if (!full && value == E.drawn[k]) continue;
    E.drawn[k] = value;
    const int y = y0 + k * bh;
    // The ramp leaves two pixels free on either side, so it has w - 4 columns.
    const int n = (x0 + w - 3) - (x0 + 2) + 1;
    // The marker's pixel is kept inside the ramp whatever the value (a palette may hold
    // one out of range); the value itself is kept.
    const double f = std::clamp(editor_bar_fraction(k), 0.0, 1.0);
    // The marker is five columns wide and starts at column t - 1. With 201 columns, 0 gives t = 1
    // and columns 0 to 4, while 1 gives t = 197 and columns 196 to 200, the last. The cap at n - 2
    // matters for very narrow bars.
    const int t = std::min(int(std::lround((n - 5) * f)) + 1, std::max(n - 2, 1));
    // Drawing the whole ramp again wipes the old marker and label. The -1 asks for no chooser
    // marker, since the bar's own follows.
    draw_colour_ramp(window, x0 + 2, y + 2, black, x0 + w - 3, y + bh - 3, grey, -1);
    const uint32_t white = RGB_to_pixel(255, 255, 255), dark = RGB_to_pixel(0, 0, 0);
    const int pens[5] = {1, 0, 1, 0, 0};
    for (int c = 0; c < 5; ++c) {
      const int px = x0 + 2 + t - 1 + c;
      // Columns of the marker that fall outside a narrow ramp are left out, so the frame is not
      // overdrawn.
      if (px < x0 + 2 || px > x0 + w - 3) continue;
      Set_fg_color(window, 0, pens[c] ? white : dark);
      Fill_rect(window, px, y + 2, px, y + bh - 3);
    }
    if (E.font >= 0) {
      char text[64];
      std::snprintf(text, sizeof text, labels[k], value);
      Set_fg_color(window, 0, white);
      Draw_symbol_string(window, E.font, x0 + 8, y + 8, text, int(std::strlen(text)));
    }
  }
}

void editor_define_preview(FI_form* form) {
  Editor& E = editor();
  if ((E.material.flags & kPentoneFlags) == kPentoneFlags) FIg_display(form, kDefPentone);
  else FIg_erase(form, kDefPentone);
  int window = -1;
  FIf_get_window(form, &window);
  if (!E.preview || window < 0) return;
  const int* a = E.preview_area;
  // The area holds a width and height, and the preview takes inclusive corners: 128 wide at x 10
  // ends at 137.
  preview_draw_background(E.preview, window, a[0], a[1], a[0] + a[2] - 1, a[1] + a[3] - 1);
  preview_draw(E.preview, window, a[0], a[1], a[0] + a[2] - 1, a[1] + a[3] - 1, &E.material);
}

float* editor_panel_colour() {
  Editor& E = editor();
  // Every panel but the specular one gives the base colour.
  return E.panel == kDefSpecularPanel ? E.material.specular_color : E.material.color;
}

void editor_define_chooser(FI_form* form) {
  Editor& E = editor();
  // The chooser is made anew instead of updated because it keeps the pixels under its markers, and
  // after a repaint or a change of panel those no longer match the window.
  colorbar_free(E.define_chooser);
  int window = -1;
  FIf_get_window(form, &window);
  const float* c = editor_panel_colour();
  E.define_chooser = colorbar_create(window, E.chooser_area[0], E.chooser_area[1], E.chooser_area[2],
                                     E.chooser_area[3], c[0], c[1], c[2], COLORBAR_SHOW_NUMBERS);
}

void editor_define_save_state(FI_form* form) {
  Editor& E = editor();
  FIg_set_text(form, kDefClose, E.changed ? "Cancel" : "Close");
  // The starting assumption is a name that is new and cannot be saved. It also stands when no
  // palette is chosen or when the file exists but is no palette.
  E.new_name = true;
  E.can_save = E.in_palette = E.new_palette = false;
  if (!E.palette_name.empty()) {
    const std::string path = E.palette_dir + E.palette_name;
    if (!editor_file_exists(path)) {
      // The palette file would be created by saving, which needs a material name to put in it.
      if (!E.material_name.empty()) E.new_palette = E.can_save = true;
    } else if (editor_is_palette_file(path) && !E.material_name.empty()) {
      PALETTE* p = load_palette(path.c_str());
      if (p && palette_search(p, E.material_name.c_str())) {
        E.in_palette = true;
        E.new_name = false;
      }
      // A new name can be added at once, but a material already in the palette can be replaced
      // only after an edit. Right after loading one, both are false and the button is off.
      E.can_save = E.new_name || E.changed;
    }
  }
  FIg_set_text(form, kDefSave, E.new_name ? "Add" : "Replace");
  if (E.can_save) FIg_enable(form, kDefSave);
  else FIg_disable(form, kDefSave);
  if (E.in_palette) FIg_enable(form, kDefDelete);
  else FIg_disable(form, kDefDelete);
}

// Whether a file may be written: opened for appending (which changes nothing) and closed.
bool editor_file_writable(const std::string& path) {
  // Append mode would create a missing file, so the caller asks this only of a palette that
  // exists.
  FILE* f = plat_fopen(path.c_str(), "a");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Whether a new file may be made in the directory: a probe written beside and discarded.
bool editor_dir_writable(const std::string& dir) {
  FILE* f = plat_fopen((dir + ".mated_probe").c_str(), "w");
  if (!f) return false;
  plat_fdiscard(f);
  return true;
}

// Stores the current material under its name in the palette and writes the changed
// files; false after a message.
bool editor_define_save(FI_form* form) {
  Editor& E = editor();
  const int x = E.define_x, y = E.define_y;
  // All the checks come before create_palette, so a failed one leaves no half-made palette among
  // the loaded files.
  if (E.palette_name.empty()) {
    editor_report("           No palette selected.", nullptr, nullptr, 1, x, y);
    return false;
  }
  const std::string path = E.palette_dir + E.palette_name;
  const bool exists = editor_file_exists(path);
  if (exists && !editor_file_writable(path)) {
    editor_report("   No write permission on Palette File.", nullptr, nullptr, 1, x, y);
    return false;
  }
  if (!exists && !editor_dir_writable(E.palette_dir)) {
    editor_report("    No write permission on Directory.", nullptr, nullptr, 1, x, y);
    return false;
  }
  if (E.material_name.empty()) {
    editor_report("     No material definition selected.", nullptr, nullptr, 1, x, y);
    return false;
  }
  // The cast matters: isalnum is undefined for negative values, which a plain char beyond ASCII
  // may have.
  if (!std::isalnum(uint8_t(E.material_name[0]))) {
    editor_report("     Material definition not saved. ",
                  " Material name must begin with a letter               or a digit.", nullptr, 1, x, y);
    return false;
  }
  PALETTE* p = create_palette(path.c_str());
  bool added = false;
  // added comes back true for a material that was not in the palette before and decides below
  // whether the host hears of a redefinition.
  if (!p || !editor_store_material(p, E.material_name.c_str(), E.material, &added)) return false;
  if (!mater_write()) {
    // Nothing counts as saved: the loaded files go back to what is on disk, and the edits
    // stay in the current material for another name or another try.
    mater_cleanup();
    return false;
  }
  if (!added) {
    // The host is told of each replaced material as it happens with a last argument of 0. The flag
    // makes editor_run_define follow up with a single call that carries 1 when the form closes.
    E.redefined = true;
    Editor_hooks_guard plain;
    redefine_material(&E.material, E.material_name.c_str(), 0);
  }
  (void)form;
  return true;
}


std::string editor_base_name(const char* path) {
  if (!path || !*path) return kNoFile;
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// The material's texts become the editor's own copies (the default material has none).
void editor_own_material() {
  Editor& E = editor();
  // Copying texts that are already owned would lose the only pointers to them.
  if (E.material_owned) return;
  E.material.pattern = E.material.pattern ? strdup(E.material.pattern) : nullptr;
  E.material.bump_map = E.material.bump_map ? strdup(E.material.bump_map) : nullptr;
  E.material.comment = E.material.comment ? strdup(E.material.comment) : nullptr;
  E.material_owned = true;
}

void editor_set_path(char** slot, const std::string& path) {
  // Must come before the free: until the texts are the editor's own heap copies, the slot may
  // point at text that cannot be freed.
  editor_own_material();
  std::free(*slot);
  *slot = path.empty() ? nullptr : strdup(path.c_str());
}

// The pattern (or bump-map) directory as the panel lists it: cut back to what exists, the
// current directory when nothing of it does.
std::string editor_panel_dir(bool pattern) {
  Editor& E = editor();
  // The stored directory is not changed by this; only the result is cut back.
  const std::string dir = editor_normalise_dir(pattern ? E.pattern_dir : E.bump_dir, E.current_dir);
  return dir.empty() ? E.current_dir : dir;
}

void editor_list_panel(FI_form* form, bool pattern) {
  Editor& E = editor();
  editor_set_list(form, pattern ? kDefPatternField : kDefBumpField,
                  dir_match_files(editor_panel_dir(pattern),
                                  file_picker_filter_pattern(pattern ? E.pattern_filter : E.bump_filter)));
}

void editor_show_panel(FI_form* form, int panel) {
  Editor& E = editor();
  const bool file_panel = panel == kDefPatternButton || panel == kDefBumpButton;
  // All groups are taken down and one or two put up, so the order in which the user visits the
  // panels does not matter.
  for (int group : {kDefColourGroup, kDefSpecularGroup, kDefPatternGroup, kDefBumpGroup, kDefFileGroup})
    FIg_erase(form, group);
  if (file_panel) {
    colorbar_free(E.define_chooser);
    E.define_chooser = nullptr;
    int window = -1;
    FIf_get_window(form, &window);
    // The chooser was drawn into the window and is no gadget, so its area has to be painted over
    // before the file gadgets appear.
    Set_fg_color(window, 0, RGB_to_pixel(0xBB, 0xBB, 0xBB));
    Fill_rect(window, E.chooser_area[0], E.chooser_area[1], E.chooser_area[0] + E.chooser_area[2] - 1,
              E.chooser_area[1] + E.chooser_area[3] - 1);
    const bool pattern = panel == kDefPatternButton;
    FIg_display(form, pattern ? kDefPatternGroup : kDefBumpGroup);
    FIg_display(form, kDefFileGroup);
    editor_list_panel(form, pattern);
    // The current file's directory becomes the panel's (the current directory for a bare
    // name), and is listed.
    const char* file = pattern ? E.material.pattern : E.material.bump_map;
    if (file && *file) {
      const std::string path = file;
      const size_t slash = path.find_last_of("/\\");
      (pattern ? E.pattern_dir : E.bump_dir) = slash == std::string::npos ? E.current_dir : path.substr(0, slash + 1);
      editor_list_panel(form, pattern);
    }
  } else {
    FIg_display(form, panel == kDefSpecularPanel ? kDefSpecularGroup : kDefColourGroup);
  }
  // Set here for editor_define_chooser, which reads it to choose the colour. The caller therefore
  // makes the chooser after this function and not before.
  E.panel = panel;
}

// A pattern or bump-map file becomes the material's: its base name shown, a first pattern
// given weight 1, the preview drawn again.
void editor_take_file(FI_form* form, bool pattern, const std::string& path) {
  Editor& E = editor();
  editor_set_path(pattern ? &E.material.pattern : &E.material.bump_map, path);
  const std::string name = editor_file_part(path);
  FIg_set_text(form, pattern ? kDefPatternButton : kDefBumpButton, name.c_str());
  FIg_set_text(form, pattern ? kDefPatternField : kDefBumpField, name.c_str());
  // The weight is 0 while a material has no pattern, and a first pattern would otherwise come in
  // with none. A weight the user has set is kept.
  if (pattern && E.material.pattern_weight == 0) {
    E.material.pattern_weight = 1;
    editor_draw_bars(form, false);
  }
  editor_define_preview(form);
  E.changed = true;
}

// A file chosen in the pattern or bump-map field, or the field restored.
void editor_file_field(FI_form* form, bool pattern) {
  const int field = pattern ? kDefPatternField : kDefBumpField, button = pattern ? kDefPatternButton : kDefBumpButton;
  const std::string name = editor_text_of(form, field);
  int n = 0;
  bool listed = false;
  FIg_get_list_num_rows(form, field, 0, &n);
  for (int row = 0; row < n && !listed; ++row) {
    char text[1024] = {};
    int flag = 0;
    FIg_get_list_text(form, field, row, 0, int(sizeof text), text, &flag);
    listed = name == text;
  }
  // Only names from the list are accepted. Anything else typed is replaced by the file the button
  // shows.
  if (name.empty() || !listed) {
    const std::string shown = editor_text_of(form, button);
    FIg_set_text(form, field, shown == kNoFile ? "" : shown.c_str());
    return;
  }
  editor_take_file(form, pattern, editor_panel_dir(pattern) + name);
}

// A pattern or bump-map file chosen by the picker: one the raster file library cannot open
// is refused with the warning and changes nothing.
void editor_pick_image(FI_form* form, bool pattern) {
  Editor& E = editor();
  // References, so the assignments below change the editor's own directory and filter.
  std::string& dir = pattern ? E.pattern_dir : E.bump_dir;
  std::string& filter = pattern ? E.pattern_filter : E.bump_filter;
  const char* current = pattern ? E.material.pattern : E.material.bump_map;
  const std::string panel_dir = editor_panel_dir(pattern);
  const Editor_picked r =
      editor_pick(pattern ? "Select Pattern File" : "Select Bump Map",
                  current && *current ? std::string(current) : panel_dir, 0, filter,
                  kRasterPickFilters, std::size(kRasterPickFilters));
  if (r.cancelled()) return;
  if (r.dir != panel_dir || r.filter != filter) {
    // Taken over even if the picked file is refused below, so the next picker opens where the user
    // was looking.
    dir = r.dir;
    filter = r.filter;
    editor_list_panel(form, pattern);
  }
  if (r.names.empty()) return;
  const std::string& path = r.names.front();
  if (!editor_image_opens(path.c_str())) {
    editor_report(pattern ? "   Load of pattern file failed." : kBumpLoadFailed, path.c_str(), nullptr, 2,
                  E.define_x, E.define_y);
    return;
  }
  editor_take_file(form, pattern, path);
}

void editor_no_file(FI_form* form, bool pattern) {
  Editor& E = editor();
  editor_set_path(pattern ? &E.material.pattern : &E.material.bump_map, "");
  // Without a pattern its weight is held at 0, the same rule editor_bar_step keeps during a drag.
  if (pattern) E.material.pattern_weight = 0;
  FIg_set_text(form, pattern ? kDefPatternButton : kDefBumpButton, kNoFile);
  FIg_set_text(form, pattern ? kDefPatternField : kDefBumpField, "");
  editor_draw_bars(form, false);
  editor_define_preview(form);
  E.changed = true;
}

// A colour swatch filled with its colour, and its "undefined" marker while the colour is
// taken from the element.
void editor_swatch(FI_form* form, bool specular) {
  Editor& E = editor();
  int a[4];
  editor_area_of(form, specular ? kDefSpecularSwatch : kDefSwatch, a);
  int window = -1;
  FIf_get_window(form, &window);
  const float* c = specular ? E.material.specular_color : E.material.color;
  // Clamped first, then cut to an integer, so 0.5 becomes 127 and a value out of range cannot
  // spill into another component.
  auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  Set_fg_color(window, 0, RGB_to_pixel(byte(c[0]), byte(c[1]), byte(c[2])));
  Fill_rect(window, a[0], a[1], a[0] + a[2] - 1, a[1] + a[3] - 1);
  const bool undefined = E.material.flags & (specular ? MAT_NO_SPECULAR : MAT_NO_COLOR);
  const int marker = specular ? kDefSpecularUndefined : kDefUndefined;
  if (undefined) FIg_display(form, marker);
  else FIg_erase(form, marker);
}

void editor_undefine(FI_form* form, bool specular) {
  Editor& E = editor();
  const int flag = specular ? MAT_NO_SPECULAR : MAT_NO_COLOR;
  // A second press must not go on, as it would save the placeholder grey over the remembered
  // colour.
  if (E.material.flags & flag) return;
  float* c = specular ? E.material.specular_color : E.material.color;
  std::copy(c, c + 3, specular ? E.last_specular : E.last_colour);
  E.material.flags |= flag;
  std::fill(c, c + 3, kDefaultGrey);
  // The chooser is changed only when it is showing this very colour; on another panel it belongs
  // to the other colour or does not exist.
  if (E.define_chooser && E.panel == (specular ? kDefSpecularPanel : kDefColourPanel))
    colorbar_reset(E.define_chooser, c[0], c[1], c[2]);
  editor_swatch(form, specular);
  editor_define_preview(form);
  E.changed = true;
}

float* editor_number_field(int label) {
  // Null for any other label, which editor_define_control uses to tell number fields from the
  // rest.
  MATERIAL_PROPERTIES& m = editor().material;
  switch (label) {
    case kDefAngle: return &m.pattern_angle;
    case kDefScaleX: return &m.pattern_scale[0];
    case kDefScaleY: return &m.pattern_scale[1];
    case kDefOffsetX: return &m.pattern_offset[0];
    case kDefOffsetY: return &m.pattern_offset[1];
    default: return nullptr;
  }
}

// The bump-map height as the form shows it: the scale, its sign by the invert flag, in
// file units for materials read from files.
double editor_bump_height(const MATERIAL_PROPERTIES& m) {
  // Scale and invert flag carry the sign together. An inverted scale of -0.5 in form units shows
  // as -0.5 * -1 * 48 = 24, so the form displays a positive height.
  const double units = (m.flags & MAT_FILE_FORM) ? kBumpFileUnits : kBumpFormUnits;
  return m.bump_map_scale * ((m.flags & MAT_BUMP_INVERT) ? -1.0 : 1.0) * units;
}

void editor_define_controls(FI_form* form) {
  const MATERIAL_PROPERTIES& m = editor().material;
  // A switch that stands for two bits shows off when just one of them is set.
  for (const Editor_switch& sw : kDefSwitches)
    FIg_set_state(form, sw.label, (m.flags & sw.flags) == sw.flags ? 1 : 0);
  FIg_set_state(form, kDefInvert, (m.flags & MAT_BUMP_INVERT) ? 1 : 0);
  for (int label : {kDefAngle, kDefScaleX, kDefScaleY, kDefOffsetX, kDefOffsetY})
    FIg_set_value(form, label, *editor_number_field(label));
  FIg_set_value(form, kDefHeight, editor_bump_height(m));
  FIg_set_text(form, kDefPatternButton, editor_base_name(m.pattern).c_str());
  FIg_set_text(form, kDefBumpButton, editor_base_name(m.bump_map).c_str());
  FIg_set_text(form, kDefPatternField, m.pattern ? editor_base_name(m.pattern).c_str() : "");
  FIg_set_text(form, kDefBumpField, m.bump_map ? editor_base_name(m.bump_map).c_str() : "");
  editor_swatch(form, false);
  editor_swatch(form, true);
  for (int row = 0; row < 3; ++row) FIg_set_row_select(form, kDefScaleMode, row, 0, row == m.pattern_scalemode);
}

// A switch or a number field of the definition form; false for other gadgets.
bool editor_define_control(FI_form* form, int label) {
  Editor& E = editor();
  MATERIAL_PROPERTIES& m = E.material;
  for (const Editor_switch& sw : kDefSwitches)
    if (sw.label == label) {
      int state = 0;
      FIg_get_state(form, label, &state);
      if (state) m.flags |= sw.flags;
      else m.flags &= ~sw.flags;
      E.changed = true;
      if (sw.redraw) editor_define_preview(form);
      return true;
    }
  if (float* slot = editor_number_field(label)) {
    double v = 0;
    FIg_get_value(form, label, &v);
    // Compared as float, because the material stores floats. Otherwise merely leaving a field that
    // holds 0.1 would count as an edit.
    if (float(v) != *slot) {
      *slot = float(v);
      E.changed = true;
    }
    return true;
  }
  if (label == kDefScaleMode) {
    const std::vector<int> rows = editor_selected_rows(form, kDefScaleMode);
    if (!rows.empty()) m.pattern_scalemode = rows.front();
    E.changed = true;
    return true;
  }
  if (label == kDefInvert) {
    int state = 0;
    FIg_get_state(form, label, &state);
    if (state) m.flags |= MAT_BUMP_INVERT;
    else m.flags &= ~MAT_BUMP_INVERT;
    // The magnitude stays and the sign follows the switch, so the height on the form reads the
    // same before and after.
    m.bump_map_scale = std::fabs(m.bump_map_scale) * (state ? -1.0f : 1.0f);
    E.changed = true;
    editor_define_preview(form);
    return true;
  }
  if (label == kDefHeight) {
    double v = 0;
    FIg_get_value(form, label, &v);
    const double units = (m.flags & MAT_FILE_FORM) ? kBumpFileUnits : kBumpFormUnits;
    // The inverse of editor_bump_height: 24 in form units with the invert flag gives 24 / 48 / -1
    // = -0.5.
    const float scale = float(v / units / ((m.flags & MAT_BUMP_INVERT) ? -1.0 : 1.0));
    if (scale != m.bump_map_scale) {
      m.bump_map_scale = scale;
      E.changed = true;
      editor_define_preview(form);
    }
    return true;
  }
  return false;
}


// The material of an element the user points at becomes the current material.
void editor_define_by_object(FI_form* form) {
  Editor& E = editor();
  FIf_erase(form);
  // The form's window is gone, and the pixels the chooser saved belong to it. A new one is made
  // once the form is displayed again.
  colorbar_free(E.define_chooser);
  E.define_chooser = nullptr;
  std::string file;
  int level = 0, colour = 0;
  MATERIAL_PROPERTIES picked{};
  const int got = editor_pick_element(&file, &level, &colour, &picked);
  if (got) {
    if (E.material_owned) material_free_properties(&E.material);
    // The picked texts pass to the editor with the structure, so they are not copied, and the old
    // ones had to be freed just before.
    E.material = picked;
    E.material_owned = true;
    if (E.material.pattern && !editor_image_opens(E.material.pattern))
      editor_report(kPatternLoadFailed, E.material.pattern, nullptr, 2, E.define_x, E.define_y);
    if (E.material.bump_map && !editor_image_opens(E.material.bump_map))
      editor_report(kBumpLoadFailed, E.material.bump_map, nullptr, 2, E.define_x, E.define_y);
  }
  editor_display(form);
  editor_define_controls(form);
  editor_draw_bars(form, true);
  editor_define_preview(form);
  if (E.panel == kDefColourPanel || E.panel == kDefSpecularPanel) editor_define_chooser(form);
  E.changed = true;
}

int editor_define_notify(intptr_t, int label, double, FI_form* form) {
  Editor& E = editor();
  Set_busy_cursor_all();
  switch (label) {
    case kDefPalette:
      mater_cleanup();
      E.palette_name = editor_text_of(form, kDefPalette);
      editor_set_list(form, kDefMaterial, editor_material_list(E.palette_dir + E.palette_name));
      break;
    case kDefMaterial: {
      // The name may be one that is not in the palette. The current material then stays as it is,
      // ready to be added under the new name.
      E.material_name = editor_text_of(form, kDefMaterial);
      const std::string path = E.palette_dir + E.palette_name;
      PALETTE* p = E.palette_name.empty() ? nullptr : load_palette(path.c_str());
      if (p && palette_search(p, E.material_name.c_str())) {
        editor_load_material(path, E.material_name, E.define_x, E.define_y);
        E.changed = false;
        editor_define_controls(form);
        // While the list is being scrolled only the material changes; editor_define_intercept
        // redraws everything when the list is done.
        if (!E.list_scrolling) {
          editor_draw_bars(form, true);
          editor_define_preview(form);
        }
        if (E.define_chooser) editor_define_chooser(form);
      }
      break;
    }
    case kDefSave:
      // The two flags tell whether the save adds a row to the material list or a file to the
      // palette list, and each list is read again only then.
      if (const bool added = E.new_name, made = E.new_palette; editor_define_save(form)) {
        E.changed = false;
        if (added) editor_set_list(form, kDefMaterial, editor_material_list(E.palette_dir + E.palette_name));
        if (made) editor_set_list(form, kDefPalette, editor_palette_files());
      }
      break;
    case kDefOk:
      if (E.can_save) {
        // A failed save has shown its message, and the form stays open so that nothing is lost.
        if (!editor_define_save(form)) break;
        mater_cleanup();
      } else {
        mater_cleanup();
      }
      E.define.done = true;
      break;
    case kDefClose:
      mater_cleanup();
      FIg_erase(form, kDefPentone);
      E.define.done = true;
      break;
    case kDefPalettePicker: {
      const Editor_palette_pick picked = editor_pick_palette(form, kDefPalette);
      if (picked == Editor_palette_pick::picked)
        editor_set_list(form, kDefMaterial, editor_material_list(E.palette_dir + E.palette_name));
      else if (picked == Editor_palette_pick::moved)
        FIg_set_list_num_rows(form, kDefMaterial, 0, 0);
      break;
    }
    case kDefPatternPicker: editor_pick_image(form, true); break;
    case kDefBumpPicker: editor_pick_image(form, false); break;
    case kDefDelete:
      if (!E.material_name.empty() && !E.palette_name.empty()) {
        const std::string question = E.material_name + "?";
        if (editor_confirm("Delete Material", "Do you want to delete", question.c_str(), nullptr,
                           "Yes", "No", 1, 0, E.define_x, E.define_y) == 1) {
          // A palette that cannot be written still holds the material: it stays named and listed.
          const std::string path = E.palette_dir + E.palette_name;
          if (delete_material(E.material_name.c_str(), path.c_str())) {
            E.material_name.clear();
            FIg_set_text(form, kDefMaterial, "");
            editor_set_list(form, kDefMaterial, editor_material_list(path));
          }
        }
      }
      break;
    case kDefColourPanel:
    case kDefSpecularPanel:
      // The panel is switched first because the chooser takes its colour from the panel that is
      // current.
      editor_show_panel(form, label);
      editor_define_chooser(form);
      break;
    case kDefPatternButton:
    case kDefBumpButton:
      // Showing the same panel again would only erase and redraw it.
      if (E.panel != label) editor_show_panel(form, label);
      break;
    case kDefPatternField: editor_file_field(form, true); break;
    case kDefBumpField: editor_file_field(form, false); break;
    case kDefNoPattern: editor_no_file(form, true); break;
    case kDefNoColour: editor_undefine(form, false); break;
    case kDefByObject: editor_define_by_object(form); break;
    case kDefPlace:
      editor_place_form(form);
      editor_swatch(form, false);
      editor_swatch(form, true);
      break;
    case kDefNoSpecular: editor_undefine(form, true); break;
    case kDefNoBump: editor_no_file(form, false); break;
    default: editor_define_control(form, label); break;
  }
  // The actions above end here, so the buttons and the save flags follow every change. A closing
  // form is left alone, as its loaded files have been freed.
  if (!E.define.done) editor_define_save_state(form);
  Set_normal_cursor_all();
  return 0;
}

struct Editor_bar_drag {
  // Carried through track_drag's untyped context pointer, with the form for redrawing and the
  // index of the bar.
  FI_form* form;
  int bar;
};

int editor_bar_step(void* context, int x, int) {
  Editor& E = editor();
  const Editor_bar_drag& d = *static_cast<Editor_bar_drag*>(context);
  // Puts the marker's middle column under the pointer, the reverse of editor_draw_bars. With a
  // width of 205 the divisor is 196, and a press 102 pixels from the left gives 98 / 196 = 0.5.
  // Positions beyond the ends are held at 0 and 1.
  const double f = std::clamp(double(x - E.bars[0] - 4) / double(E.bars[2] - 9), 0.0, 1.0);
  float* v = editor_bar_value(d.bar);
  if (d.bar == 6) *v = float(kRefractLow + kRefractSpan * f);
  else if (d.bar == 7) *v = E.material.pattern ? float(f) : 0.0f;
  else *v = float(f);
  editor_draw_bars(d.form, false);
  // Zero lets track_drag go on until the button is released.
  return 0;
}

// Whether a point lies on a field with a list within the scroll bar's width of its right
// edge (where the press opens and scrolls its list).
bool editor_on_list_bar(FI_form* form, int label, int x, int y) {
  int gx = 0, gy = 0, gw = 0, gh = 0;
  if (FIg_get_location(form, label, &gx, &gy) != 0 || FIg_get_size(form, label, &gw, &gh) != 0) return false;
  // A strip 15 pixels wide, with the far edges excluded: for a field from x 100, 200 wide, it
  // covers 285 to 299.
  return x >= gx + gw - kDefListBarWidth && x < gx + gw && y >= gy && y < gy + gh;
}

void editor_define_redraw(FI_form* form);

int editor_define_intercept(FI_form* form, int x, int y, int button, int transition, int time) {
  Editor& E = editor();
  // These areas hold x, y, width and height, with the right and bottom edges excluded.
  auto inside = [&](const int* a) { return x >= a[0] && x < a[0] + a[2] && y >= a[1] && y < a[1] + a[3]; };
  const bool press = button == kSelectButton && (transition == kPressDrag || transition == kPressOnce);
  if (press && editor_on_list_bar(form, kDefMaterial, x, y)) {
    // The material list: nothing is drawn while it is in use, everything once it is done.
    E.list_scrolling = true;
    FIf_process_button(form, x, y, button, transition, time);
    E.list_scrolling = false;
    editor_define_redraw(form);
    return 1;
  }
  if (press && editor_on_list_bar(form, kDefPatternField, x, y)) {
    FIf_process_button(form, x, y, button, transition, time);
    editor_draw_bars(form, true);
    return 1;
  }
  // The height test keeps the division below from having a zero divisor, as fewer than 8 pixel
  // rows would give bars of height 0.
  if (press && inside(E.bars) && E.bars[3] >= kDefBarCount) {
    E.changed = true;
    // The clamp takes care of the rows left over by the division. In an area 100 high the bars are
    // 12 high, and row 97 would give 97 / 12 = 8, one past the last bar.
    Editor_bar_drag d{form, std::clamp((y - E.bars[1]) / (E.bars[3] / kDefBarCount), 0, kDefBarCount - 1)};
    if (transition == kPressOnce) editor_bar_step(&d, x, y);
    else {
      int window = -1;
      FIf_get_window(form, &window);
      track_drag(editor_bar_step, &d, window, x, y);
    }
    // During the drag only the bars follow the pointer; the sample is drawn once at the end, and
    // the save buttons then see the change.
    editor_define_preview(form);
    editor_define_save_state(form);
    return 1;
  }
  if (press && inside(E.chooser_area) && E.define_chooser) {
    const bool specular = E.panel == kDefSpecularPanel;
    const int flag = specular ? MAT_NO_SPECULAR : MAT_NO_COLOR;
    if (E.material.flags & flag) {
      // The colour set before it was made undefined comes back.
      float* colour = editor_panel_colour();
      const float* last = specular ? E.last_specular : E.last_colour;
      std::copy(last, last + 3, colour);
      E.material.flags &= ~flag;
      colorbar_reset(E.define_chooser, colour[0], colour[1], colour[2]);
    }
    double c[3];
    const int on_swatch = colorbar_press(E.define_chooser, x, y, &c[0], &c[1], &c[2],
                                         transition == kPressOnce ? 1 : 0);
    float* colour = editor_panel_colour();
    // The outputs hold the chooser's colour even after a press on the swatch, so they are copied
    // in either case.
    for (int k = 0; k < 3; ++k) colour[k] = float(c[k]);
    std::copy(colour, colour + 3, specular ? E.last_specular : E.last_colour);
    editor_swatch(form, specular);
    if (!on_swatch) editor_define_preview(form);
    E.changed = true;
    editor_define_save_state(form);
    return 1;
  }
  // The result tells the form that the press is taken, so presses outside the drawn areas have to
  // be handed to the gadgets here.
  FIf_process_button(form, x, y, button, transition, time);
  return 1;
}

// After the form is painted its drawn areas are drawn again: the bars with their frames'
// ramps, the swatches, the preview and the chooser of a colour panel.
void editor_define_redraw(FI_form* form) {
  Editor& E = editor();
  editor_draw_bars(form, true);
  editor_swatch(form, false);
  editor_swatch(form, true);
  editor_define_preview(form);
  if (E.panel == kDefColourPanel || E.panel == kDefSpecularPanel) editor_define_chooser(form);
}

int editor_define_window_event(intptr_t, int code, FI_form* form) {
  Editor& E = editor();
  // Paint events also arrive while the form is first displayed, before its areas are known, and
  // while the list is in use, when drawing is put off.
  if (code != kWindowPainted || !E.define_shown || E.list_scrolling) return 0;
  editor_define_redraw(form);
  return 0;
}

void editor_run_define() {
  Editor& E = editor();
  FI_form* form = E.define.form;
  if (E.options & MAT_EDITOR_CAN_PICK) FIg_enable(form, kDefByObject);
  else FIg_disable(form, kDefByObject);
  editor_show_centred(form);
  // The bars array only lends its space here: the message position is this gadget's corner plus
  // the form's location, and the array gets the bars' own area a few lines down.
  editor_area_of(form, kDefArea, E.bars);
  E.define_x = E.bars[0];
  E.define_y = E.bars[1];
  int fx = 0, fy = 0;
  FIf_get_location(form, &fx, &fy);
  E.define_x += fx;
  E.define_y += fy;
  editor_area_of(form, kDefBars, E.bars);
  editor_area_of(form, kDefChooserArea, E.chooser_area);
  editor_area_of(form, kDefPreview, E.preview_area);
  editor_set_list(form, kDefPalette, editor_palette_files());
  FIg_set_text(form, kDefPalette, E.palette_name.c_str());
  if (!E.palette_name.empty())
    editor_set_list(form, kDefMaterial, editor_material_list(E.palette_dir + E.palette_name));
  FIg_set_text(form, kDefMaterial, E.material_name.c_str());
  // The palette's material of the current name becomes the current material.
  if (!E.palette_name.empty() && !E.material_name.empty()) {
    PALETTE* p = load_palette((E.palette_dir + E.palette_name).c_str());
    if (p && palette_search(p, E.material_name.c_str()))
      editor_load_material(E.palette_dir + E.palette_name, E.material_name, E.define_x, E.define_y);
  }
  editor_define_controls(form);
  // Filling the controls is no edit, and the save state worked out next depends on this flag.
  E.changed = false;
  editor_define_save_state(form);
  // The gadget only marks where the chooser goes; its location has been read by now.
  FIg_erase(form, kDefChooserArea);
  editor_show_panel(form, kDefColourPanel);
  editor_draw_bars(form, true);
  editor_define_preview(form);
  editor_define_chooser(form);
  // From here on paint events redraw the drawn parts, which have all been drawn once.
  E.define_shown = true;
  editor_modal_loop(E.define);
  E.define_shown = false;
  colorbar_free(E.define_chooser);
  E.define_chooser = nullptr;
  FIf_erase(form);
  if (E.redefined) {
    E.redefined = false;
    Editor_hooks_guard plain;
    // Sent after the form is gone, with no material and a last argument of 1, in contrast to the
    // calls made at each save.
    redefine_material(nullptr, nullptr, 1);
  }
}

// ---- The rendering parameters form -------------------------------------------------

void editor_params_chooser() {
  Editor& E = editor();
  colorbar_free(E.chooser);
  int window = -1;
  FIf_get_window(E.params.form, &window);
  E.chooser = colorbar_create(window, E.chooser_x, E.chooser_y, E.chooser_w, E.chooser_h,
                              E.background[0], E.background[1], E.background[2],
                              COLORBAR_SHOW_NUMBERS);
}

// A gadget's text whole, however long (palette names are never cut).
std::string editor_text_of(FI_form* form, int label) {
  int length = 0;
  FIg_get_text_length(form, label, &length);
  // Room for the reported length and the terminator, with a negative length counted as 0.
  std::string text(size_t(std::max(length, 0)) + 1, '\0');
  FIg_get_text(form, label, text.data(), int(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The list of image field i filled from its slot's directory and filter.
void editor_params_list(FI_form* form, int i) {
  Editor& E = editor();
  editor_set_list(form, kParImageFields[i],
                  dir_match_files(E.image_dirs[i], file_picker_filter_pattern(E.image_filters[i])));
}

void editor_params_from_record(FI_form* form) {
  Editor& E = editor();
  const RENDER_PARAMS* r = E.record;
  for (int k = 0; k < 3; ++k) E.background[k] = r->background[k];
  double h, w, v;
  // The chooser shows both columns and colorbar_set moves the markers of both, so the hue side has
  // to be worked out from the record's red, green and blue.
  rgb_to_hsv(E.background[0], E.background[1], E.background[2], &h, &w, &v);
  colorbar_set(E.chooser, E.background[0], E.background[1], E.background[2], h, w, v);
  FIg_set_value(form, kParReflectThresh, r->reflect_thresh);
  FIg_set_value(form, kParTransmitThresh, r->transmit_thresh);
  FIg_set_value(form, kParReflectBounce, r->reflect_bounce);
  FIg_set_value(form, kParTransmitBounce, r->transmit_bounce);
  FIg_set_state(form, kParOverride, (r->flags & RENDER_OVERRIDE_BACKGROUND) ? 1 : 0);
  FIg_set_state(form, kParEnvironment, (r->flags & RENDER_ENVIRONMENT) ? 1 : 0);
  const char* images[kParImageCount] = {r->top, r->bottom, r->right, r->left, r->front, r->back};
  for (int i = 0; i < kParImageCount; ++i) {
    const std::string path = editor_text(images[i]);
    const size_t slash = path.find_last_of("/\\");
    // A path without a directory leaves the slot's directory as it is, and an empty path just
    // clears the field.
    if (slash != std::string::npos) {
      E.image_dirs[i] = path.substr(0, slash + 1);
      editor_params_list(form, i);
    }
    const std::string name = editor_file_part(path);
    FIg_set_text(form, kParImageFields[i], name.c_str());
    editor_select_list_row(form, kParImageFields[i], name);
  }
}

// An image picker (for one field, or with kParAllSlot for all six): a new directory or
// filter becomes the slot's (all seven slots' for all six) and the lists are filled again;
// the picked name goes into the field (all six) and is selected in its list. A picked file
// lies in the directory the picker ended in, which its fields' slots take with it, so that
// the name saves with the directory it was picked from.
void editor_params_pick_image(FI_form* form, int slot) {
  Editor& E = editor();
  const bool all = slot == kParAllSlot;
  // The picker for all six starts in its directory without a file, since the six fields may
  // differ.
  const std::string start =
      E.image_dirs[slot] + (all ? std::string() : editor_text_of(form, kParImageFields[slot]));
  const Editor_picked r = editor_pick("Select Raster File", start, 0, E.image_filters[slot],
                                      kRasterPickFilters, std::size(kRasterPickFilters));
  if (r.cancelled()) return;
  // For all six the slots 0 to 6 take the directory, slot 6 being the picker's own. That one has
  // no field, so the loop over the fields stops at 5.
  const int first = all ? 0 : slot, last = all ? kParAllSlot : slot;
  const bool changed = r.dir != E.image_dirs[slot] || r.filter != E.image_filters[slot];
  for (int i = first; i <= last && (changed || !r.names.empty()); ++i) {
    // A slot that already has both needs no new listing.
    if (r.dir == E.image_dirs[i] && r.filter == E.image_filters[i]) continue;
    E.image_dirs[i] = r.dir;
    E.image_filters[i] = r.filter;
    if (i < kParImageCount) editor_params_list(form, i);
  }
  if (r.names.empty()) return;
  const std::string name = editor_file_part(r.names.front());
  for (int i = first; i <= std::min(last, kParImageCount - 1); ++i) {
    FIg_set_text(form, kParImageFields[i], name.c_str());
    editor_select_list_row(form, kParImageFields[i], name);
  }
}

void editor_params_to_record(FI_form* form) {
  Editor& E = editor();
  RENDER_PARAMS* r = E.record;
  for (int k = 0; k < 3; ++k) r->background[k] = float(E.background[k]);
  double v = 0;
  FIg_get_value(form, kParReflectThresh, &v);
  r->reflect_thresh = float(v);
  FIg_get_value(form, kParTransmitThresh, &v);
  r->transmit_thresh = float(v);
  FIg_get_value(form, kParReflectBounce, &v);
  // Cut to an integer: 3.9 in the field is stored as 3.
  r->reflect_bounce = int(v);
  FIg_get_value(form, kParTransmitBounce, &v);
  r->transmit_bounce = int(v);
  int state = 0;
  // Rebuilt from the two switches, so any other flag of a loaded record is dropped here.
  r->flags = 0;
  if (FIg_get_state(form, kParOverride, &state) == 0 && state) r->flags |= RENDER_OVERRIDE_BACKGROUND;
  if (FIg_get_state(form, kParEnvironment, &state) == 0 && state) r->flags |= RENDER_ENVIRONMENT;
  char** images[kParImageCount] = {&r->top, &r->bottom, &r->right, &r->left, &r->front, &r->back};
  for (int i = 0; i < kParImageCount; ++i) {
    // The old path is freed before the slot is overwritten, which is why the record's paths must
    // be heap copies or null.
    std::free(*images[i]);
    const std::string name = editor_text_of(form, kParImageFields[i]);
    *images[i] = name.empty() ? nullptr : strdup((E.image_dirs[i] + name).c_str());
  }
}

std::string editor_first_selected(FI_form* form, int label) {
  const std::vector<int> rows = editor_selected_rows(form, label);
  return rows.empty() ? std::string() : editor_row_text(form, label, rows.front());
}

void editor_params_select(FI_form* form) {
  Editor& E = editor();
  const std::string name = editor_first_selected(form, kParFiles);
  if (name.empty()) return;
  const std::string file = editor_assignment_file(E.design_dir, name);
  // A design file without material data has no parameters to offer, so the selection passes
  // without a question.
  if (!editor_is_assignment_file(file)) return;
  if (editor_confirm("Render Parameters", "       Rendering parameters exist.",
                     "        Load existing parameters?", nullptr, "Yes", "No", 1, 0, E.params_x,
                     E.params_y) != 1)
    return;
  if (ASSIGNMENTS* set = load_assignments(file.c_str())) {
    if (RENDER_PARAMS* loaded = assign_extract_param(set)) {
      // The extracted record replaces the old one and now belongs to the editor; the old one is
      // freed first or it would be lost.
      render_params_free(E.record);
      E.record = loaded;
      editor_params_from_record(form);
    }
  }
}

void editor_params_save(FI_form* form) {
  Editor& E = editor();
  const std::string name = editor_first_selected(form, kParFiles);
  if (name.empty()) {
    editor_report("         No design file selected.", nullptr, nullptr, 1, E.params_x, E.params_y);
    return;
  }
  int index = -1;
  // The index stays -1 for a file the host has not loaded; 0 is the master file, whose parameters
  // the host uses.
  find_design_file(name.c_str(), &index);
  const std::string file = editor_assignment_file(E.design_dir, name);
  // Asked before create_assignments, but the question waits until the record has been filled, so
  // that a refusal can still hand it to the host.
  const bool unknown = editor_file_exists(file) && !editor_is_assignment_file(file);
  editor_params_to_record(form);
  if (ASSIGNMENTS* set = create_assignments(file.c_str())) assign_set_param(set, E.record);
  bool write = true;
  if (unknown)
    write = editor_confirm("Warning", "Material file exists in unknown format.",
                           "        Overwrite existing file?", nullptr, "Yes", "No", 0, 0,
                           E.params_x, E.params_y) == 1;
  // A refused overwrite still hands the master file's parameters to the host; parameters
  // that could not be written do not reach it.
  bool written = true;
  // One of the two has to run, since each frees the loaded sets; only the first also writes them.
  if (write) written = mater_write_cleanup() != 0;
  else mater_cleanup();
  E.params.done = true;
  if (index == 0 && written) {
    Editor_hooks_guard plain;
    apply_render_params(E.record);
  }
}

int editor_params_notify(intptr_t, int label, double, FI_form* form) {
  Editor& E = editor();
  Set_busy_cursor_all();
  switch (label) {
    case kParSave: editor_params_save(form); break;
    case kParClose:
      mater_cleanup();
      E.params.done = true;
      break;
    case kParFiles: editor_params_select(form); break;
    case kParFilePicker: {
      const std::vector<std::string> picked = editor_pick_design_files(form, kParFiles, false);
      if (!picked.empty()) editor_params_select(form);
      break;
    }
    case kParAllImagesPicker: editor_params_pick_image(form, kParAllSlot); break;
    default:
      // The picker of an image field has the label after the field's: 87 opens the picker of field
      // 86.
      for (int i = 0; i < kParImageCount; ++i)
        if (label == kParImageFields[i] + 1) editor_params_pick_image(form, i);
      break;
  }
  Set_normal_cursor_all();
  return 0;
}

int editor_params_window_event(intptr_t, int code, FI_form*) {
  Editor& E = editor();
  // The chooser is drawn into the window and its saved pixels are stale after a paint, so it is
  // made again from the current background.
  if (code == kWindowPainted && E.params_shown) editor_params_chooser();
  return 0;
}

int editor_params_intercept(FI_form* form, int x, int y, int button, int transition, int time) {
  Editor& E = editor();
  const bool inside = x >= E.chooser_x && x < E.chooser_x + E.chooser_w && y >= E.chooser_y &&
                      y < E.chooser_y + E.chooser_h;
  if (button == kSelectButton && inside && E.chooser &&
      (transition == kPressDrag || transition == kPressOnce)) {
    // Changes only the editor's copy of the background; the record takes it when the form is
    // saved.
    colorbar_press(E.chooser, x, y, &E.background[0], &E.background[1], &E.background[2],
                   transition == kPressOnce ? 1 : 0);
    return 1;
  }
  FIf_process_button(form, x, y, button, transition, time);
  return 1;
}

void editor_run_params() {
  Editor& E = editor();
  FI_form* form = E.params.form;
  if (E.host_list) FIg_erase(form, kParFilePicker);
  else FIg_display(form, kParFilePicker);
  // Holds off the paint events of the first display, which come before the chooser's area is
  // known.
  E.params_shown = false;
  editor_show_centred(form);
  FIf_get_location(form, &E.params_x, &E.params_y);
  if (!E.params_listed) {
    // The image slots begin in the pattern directory as far as it exists. Later openings keep the
    // directories the user went to.
    const std::string slot = editor_normalise_dir(E.pattern_dir, E.current_dir);
    for (int i = 0; i <= kParAllSlot; ++i) {
      E.image_dirs[i] = slot.empty() ? E.current_dir : slot;
      E.image_filters[i] = kRasterFilter;
      if (i < kParImageCount) editor_params_list(form, i);
    }
    E.params_listed = true;
  }
  if (!E.host_list) fill_list_from_dir(E.design_dir, E.design_filter, form, kParFiles, 0);
  int x = 0, y = 0, w = 0, h = 0;
  FIg_get_location(form, kParChooser, &x, &y);
  FIg_get_size(form, kParChooser, &w, &h);
  E.chooser_x = x + 1, E.chooser_y = y, E.chooser_w = w - 1, E.chooser_h = h + 1;
  editor_params_chooser();
  E.record = static_cast<RENDER_PARAMS*>(std::calloc(1, sizeof(RENDER_PARAMS)));
  if (!E.record) {
    qz_printf(2, "Error: malloc failed in rendering paramaters\n");
    colorbar_free(E.chooser);
    E.chooser = nullptr;
    FIf_erase(form);
    return;
  }
  *E.record = default_runtime;
  // The copied defaults bring along paths that the record does not own. Saving and
  // render_params_free both free the paths, so they start as null.
  E.record->top = E.record->bottom = E.record->right = E.record->left = E.record->front =
      E.record->back = nullptr;
  E.params_shown = true;
  editor_modal_loop(E.params);
  E.params_shown = false;
  colorbar_free(E.chooser);
  E.chooser = nullptr;
  render_params_free(E.record);
  E.record = nullptr;
  FIf_erase(form);
}

// ---- The main form ---------------------------------------------------------------------

int editor_main_notify(intptr_t, int label, double, FI_form* form) {
  Editor& E = editor();
  // The sub-forms run their own modal loops inside this notification, with the main form erased
  // meanwhile and shown again afterwards. One that could not be created has a null form, and its
  // button does nothing.
  if (label == kMainClose) {
    E.main.done = true;
    return 0;
  }
  if (label == kMainTables && E.tables.form) {
    FIf_erase(form);
    editor_run_tables();
    editor_show_centred(form);
  }
  if (label == kMainDefine && E.define.form) {
    FIf_erase(form);
    editor_run_define();
    editor_show_centred(form);
  }
  if (label == kMainAssign && E.assign.form) {
    FIf_erase(form);
    editor_run_assign();
    editor_show_centred(form);
  }
  if (label == kMainParams && E.params.form) {
    FIf_erase(form);
    editor_run_params();
    editor_show_centred(form);
  }
  // The four buttons are switched off again here, so they do not stay pressed after their form
  // closes.
  if (label >= kMainDefine && label <= kMainTables) FIg_set_state_off(form, label);
  return 0;
}

std::string editor_data_dir(const char* dir) {
  Editor& E = editor();
  // Gives the existing part of the directory, or the current directory when none is given or
  // nothing of it exists.
  const std::string d = editor_normalise_dir(editor_text(dir), E.current_dir);
  return d.empty() ? E.current_dir : d;
}

void editor_fill_names(FI_form* form, int label, const std::vector<std::string>& names) {
  if (form) set_list_rows(form, label, 0, names);
}

}  // namespace

// ---- Pop-ups while the editor runs ------------------------------------------------------

namespace {

constexpr int kEnvCreatePopup = 14, kEnvCreateWindow = 15, kEnvDeletePopup = 17, kEnvFgIndex = 60,
              kEnvLoadWinVlt = 81;
constexpr uint32_t kTrueColourPlanes = 0xFFFFFF, kIndexPlanes = 511;
using Editor_popup_create = int (*)(int window, int x0, int y0, int x1, int y1);
using Editor_popup_delete = int (*)(int window);
using Editor_window_create = int (*)(int screen, int level, int x0, int y0, int x1, int y1, int* window);
using Editor_fg_index = int (*)(int window, int slot);
using Editor_load_vlt = int (*)(int window, const Vlt_slot* slots, int count);

bool editor_marked(int window) {
  const Editor& E = editor();
  // A window number outside the table counts as not marked, and editor_mark ignores it likewise.
  return window >= 0 && window < kEditorWindowSlots && E.true_colour_windows[size_t(window)];
}

void editor_mark(int window, bool true_colour) {
  if (window >= 0 && window < kEditorWindowSlots) editor().true_colour_windows[size_t(window)] = true_colour;
}

// Takes the one-shot mark: the window becomes a true-colour one in the editor's colour
// mode when the layer gives it that mode.
bool editor_take_one_shot(int window) {
  Editor& E = editor();
  if (!E.one_shot) return false;
  // Cleared before the mode is tried, so a window that refuses it does not pass the mark on to the
  // next one.
  E.one_shot = false;
  int mode = kColourTable;
  // The mode is read back because the editor's colour mode may be another one; only a window that
  // really ended in true colour is marked.
  return Set_win_color_mode(window, E.colour_mode) == 0 && Inq_win_color_mode(window, &mode) == 0 &&
         mode == kTrueColour;
}

int editor_create_window(int screen, int level, int x0, int y0, int x1, int y1, int* window) {
  Editor& E = editor();
  const int status =
      reinterpret_cast<Editor_window_create>(E.saved_window)(screen, level, x0, y0, x1, y1, window);
  // The caller's window pointer may be null or left without a window, and there is nothing to set
  // up then.
  if (status != 0 || !window || *window < 0) return status;
  Set_win_plane_mask(*window, 1, 0);
  Set_win_plane_mask(*window, 2, 0);
  // Written for every new window, also with false, because numbers are reused and an old mark
  // would make a colour-indexed window draw true colours.
  editor_mark(*window, editor_take_one_shot(*window));
  return status;
}

int editor_create_popup(int window, int x0, int y0, int x1, int y1) {
  Editor& E = editor();
  // The window's mode and mark are noted before the pop-up changes them, for editor_delete_popup
  // to put back.
  editor_popup_entry entry;
  entry.window = window;
  Inq_win_color_mode(window, &entry.colour_mode);
  entry.true_colour = editor_marked(window);
  // The first pop-up sets the mode that later ones without the one-shot mark go back to, such as a
  // message over a true-colour form.
  if (E.popups.size() == 0) E.base_mode = entry.colour_mode;
  // With the stack full no pop-up is made, since there would be nowhere to keep what its closing
  // has to restore.
  if (!E.popups.push(entry)) return -1;
  const int status = reinterpret_cast<Editor_popup_create>(E.saved_create)(window, x0, y0, x1, y1);
  if (status != 0) {
    // The entry must go when the layer fails, or the next closing would take it for its own.
    E.popups.pop(&entry);
    return status;
  }
  if (E.one_shot) {
    // The entry is taken off, completed with the saved pixels and position, and pushed again. The
    // push finds room because the place has just been freed.
    E.popups.pop(&entry);
    Save_win_area(window, x0, y0, x1, y1, &entry.saved);
    entry.x = x0, entry.y = y0;
    entry.own_true_colour = editor_take_one_shot(window);
    E.popups.push(entry);
  } else {
    Set_win_color_mode(window, E.base_mode);
  }
  editor_mark(window, entry.own_true_colour);
  // A true-colour pop-up writes 24 planes and a colour-indexed one 9; the masks of slots 1 and 2
  // are closed in both cases.
  Set_win_plane_mask(window, 0, entry.own_true_colour ? kTrueColourPlanes : kIndexPlanes);
  Set_win_plane_mask(window, 1, 0);
  Set_win_plane_mask(window, 2, 0);
  return status;
}

int editor_delete_popup(int window) {
  Editor& E = editor();
  const int status = reinterpret_cast<Editor_popup_delete>(E.saved_delete)(window);
  editor_popup_entry entry;
  // The top entry is taken without comparing windows, so pop-ups have to close in the reverse of
  // the order they opened in.
  if (E.popups.pop(&entry)) {
    if (entry.saved) {
      // The pixels go back while the window still has the pop-up's colour mode, the one they were
      // saved in or near, and the mode is reset after that.
      Restore_win_area(entry.window, entry.x, entry.y, entry.saved);
      Free_win_area(entry.saved);
    }
    Set_win_color_mode(entry.window, entry.colour_mode);
    editor_mark(entry.window, entry.true_colour);
    Set_win_plane_mask(entry.window, 0, entry.true_colour ? kTrueColourPlanes : kIndexPlanes);
  }
  return status;
}

// In a true-colour window colour indexes 0 to 15 are the standard colours, larger values
// colours themselves.
int editor_fg_index(int window, int slot) {
  Editor& E = editor();
  if (!editor_marked(window)) return reinterpret_cast<Editor_fg_index>(E.saved_fg)(window, slot);
  const uint32_t colour =
      slot >= 0 && slot < kBasicColourCount ? E.basic_colours[size_t(slot)] : uint32_t(slot);
  return Set_fg_color(window, 0, colour);
}

int editor_load_vlt(int window, const Vlt_slot* slots, int count) {
  // The colour table means nothing to a window that holds true colours, so the load is reported as
  // done without being made.
  if (editor_marked(window)) return 0;
  return reinterpret_cast<Editor_load_vlt>(editor().saved_vlt)(window, slots, count);
}

int editor_window_setup(int window) {
  Set_win_plane_mask(window, 1, 0);
  Set_win_plane_mask(window, 2, 0);
  Set_bg_color(window, 0);
  // The mask is widened before the layer's own setup runs, which then works on a window that
  // accepts all 24 planes.
  if (editor_marked(window)) Set_win_plane_mask(window, 0, kTrueColourPlanes);
  return reinterpret_cast<FI_window_setup_t>(editor().saved_setup)(window);
}

}  // namespace

bool editor_popup_stack::push(const editor_popup_entry& entry) {
  // A full stack refuses the entry and leaves the others as they are.
  if (count_ >= kCapacity) return false;
  entries_[count_++] = entry;
  return true;
}

bool editor_popup_stack::pop(editor_popup_entry* entry) {
  // An empty stack leaves the caller's entry untouched.
  if (count_ == 0) return false;
  *entry = entries_[--count_];
  return true;
}

void editor_install_overrides() {
  Editor& E = editor();
  // A saved routine doubles as the sign that the replacements are in. Installing twice would save
  // the replacements as originals, and each would then call itself without end.
  if (E.saved_create) return;
  struct Slot {
    int number;
    FI_routine* saved;
    FI_routine replacement;
  };
  const Slot slots[] = {
      {kEnvCreatePopup, &E.saved_create, reinterpret_cast<FI_routine>(&editor_create_popup)},
      {kEnvDeletePopup, &E.saved_delete, reinterpret_cast<FI_routine>(&editor_delete_popup)},
      {kEnvCreateWindow, &E.saved_window, reinterpret_cast<FI_routine>(&editor_create_window)},
      {kEnvFgIndex, &E.saved_fg, reinterpret_cast<FI_routine>(&editor_fg_index)},
      {kEnvLoadWinVlt, &E.saved_vlt, reinterpret_cast<FI_routine>(&editor_load_vlt)}};
  // All the originals are fetched before any is replaced, because every replacement calls its
  // original.
  for (const Slot& slot : slots) FI_get_env_routine(slot.number, slot.saved);
  FI_get_routine(FI_WINDOW_SETUP, &E.saved_setup);
  bool all = E.saved_setup != nullptr;
  for (const Slot& slot : slots) all = all && *slot.saved;
  // Either all six routines are replaced or none. Clearing the saved pointers also makes
  // editor_remove_overrides do nothing later.
  if (!all) {
    for (const Slot& slot : slots) *slot.saved = nullptr;
    E.saved_setup = nullptr;
    return;
  }
  for (const Slot& slot : slots) FI_set_env_routine(slot.number, slot.replacement);
  FI_set_routine(FI_WINDOW_SETUP, reinterpret_cast<FI_routine>(&editor_window_setup));
}

void editor_remove_overrides() {
  Editor& E = editor();
  if (!E.saved_create) return;
  FI_set_env_routine(kEnvCreatePopup, E.saved_create);
  FI_set_env_routine(kEnvDeletePopup, E.saved_delete);
  FI_set_env_routine(kEnvCreateWindow, E.saved_window);
  FI_set_env_routine(kEnvFgIndex, E.saved_fg);
  FI_set_env_routine(kEnvLoadWinVlt, E.saved_vlt);
  FI_set_routine(FI_WINDOW_SETUP, E.saved_setup);
  // Null marks the replacements as out, so a second removal does nothing and a later install
  // fetches the originals anew.
  E.saved_create = E.saved_delete = E.saved_window = E.saved_fg = E.saved_vlt = E.saved_setup = nullptr;
}

int editor_popup_depth() { return editor().popups.size(); }

bool editor_true_colour_window(int window) { return editor_marked(window); }

std::string editor_normalise_dir(const std::string& dir, const std::string& current) {
  // Gives the longest existing front part of a directory, with forward slashes and a '/' at the
  // end. If only "/data" exists, "/data/gone/sub" is tried whole, then as "/data/gone/", and comes
  // back as "/data/". The result is empty when nothing exists.
  if (dir.empty()) return {};
  std::string d = dir;
  for (char& c : d)
    if (c == '\\') c = '/';
  if (d.back() != '/') d += '/';
  const bool drive = d.size() >= 2 && d[1] == ':';
  for (;;) {
    const bool absolute = d[0] == '/' || drive;
    // A relative directory is looked up below the current one but returned relative. The slashes
    // at the end are taken off for the test, except in "/" and "c:/", where they are part of the
    // name.
    std::string test = absolute ? d : current + d;
    while (test.size() > 1 && test.back() == '/' && !(test.size() == 3 && test[1] == ':')) test.pop_back();
    if (plat_is_directory(plat_existing_path(test))) return d;
    // Back to the '/' before the last component, which is kept.
    const size_t last = d.find_last_of('/', d.size() - 2);
    if (last == std::string::npos || last == 0) {
      // The first slash is the root's own. The root is tried once, and when that fails too the
      // size is 1 and the search ends.
      if (last == 0 && d.size() > 1) {
        d = "/";
        continue;
      }
      return {};
    }
    d.erase(last + 1);
  }
}

const std::string& editor_design_dir() { return editor().design_dir; }
const std::string& editor_palette_dir() { return editor().palette_dir; }
const std::string& editor_current_dir() { return editor().current_dir; }
const std::string& editor_palette_name() { return editor().palette_name; }
const std::string& editor_material_name() { return editor().material_name; }

int editor_message(const char* title, int kind, const char* line1, const char* line2,
                   const char* line3, const char* on_text, const char* off_text, int toggle_state,
                   int with_cancel, int x, int y, int clear_attr) {
  // Answers -2 when the form cannot be made, -1 for cancel, and otherwise the toggle's state,
  // which is 0 without a toggle. The form is made for this message and deleted at the end, unlike
  // the other forms.
  Editor& E = editor();
  FI_form* form = nullptr;
  const int status = FIf_new(kMsgFormLabel, "msg.frm", editor_msg_notify, &form);
  if (status != 0 || !form) {
    qz_printf(2, "Error (%d): creating message popup\n", status);
    return -2;
  }
  // Clicks made before the message appeared must not answer it.
  Flush_button_events();
  E.msg_on = editor_text(on_text);
  E.msg_off = editor_text(off_text);
  // A null on_text means no toggle, and the form is shortened by the toggle's height.
  if (!on_text) {
    FIg_erase(form, kMsgToggle);
    int w = 0, h = 0;
    FIf_get_size(form, &w, &h);
    FIf_set_size(form, w, h - kMsgToggleHeight);
  } else {
    FIg_set_state(form, kMsgToggle, toggle_state ? 1 : 0);
    FIg_set_text(form, kMsgToggle, toggle_state ? on_text : off_text ? off_text : "");
  }
  FIg_set_text(form, kMsgTitle, editor_text(title).c_str());
  if (kind == 1) FIg_set_off_color(form, kMsgTitle, kErrorColour);
  if (kind == 2) FIg_set_off_color(form, kMsgTitle, kWarningColour);
  const char* lines[3] = {line1, line2, line3};
  int row = 0;
  // Null lines are passed over and the following ones move up, so the text has no gaps.
  for (const char* line : lines)
    if (line) FIg_set_row_text(form, kMsgLines, row++, 0, line, 0);
  if (!with_cancel) FIg_erase(form, kMsgCancel);
  if (clear_attr) {
    uint32_t attrs = 0;
    FIf_get_attr(form, &attrs);
    FIf_set_attr(form, attrs & ~uint32_t(kSaveUnderAttr));
  }
  // A negative x asks for the middle of the screen, and y is then ignored.
  if (x < 0) FIf_place_on_screen(form, FI_PLACE_SCREEN_CENTRE);
  else FIf_set_location(form, x, y);
  FIf_display(form);
  Editor_form f;
  f.form = form;
  f.on_return = kMsgAccept;
  // Without a cancel button Escape accepts, so the keyboard can dismiss any message.
  f.on_escape = with_cancel ? kMsgCancel : kMsgAccept;
  f.notify = editor_msg_notify;
  E.msg_answer = 0;
  // A message may come up over another. The pointer goes back to the outer one afterwards, as f
  // ends with this function.
  Editor_form* outer = E.msg_form;
  E.msg_form = &f;
  editor_modal_loop(f);
  E.msg_form = outer;
  FIf_delete(form);
  return E.msg_answer;
}

int editor_report(const char* line1, const char* line2, const char* line3, int kind, int x, int y) {
  const char* title = kind == 1 ? "Error" : kind == 2 ? "Warning" : kind == 3 ? "Note" : nullptr;
  // An unknown kind shows nothing and answers -1.
  if (!title) return -1;
  return editor_message(title, kind, line1, line2, line3, nullptr, nullptr, 0, 0, x, y, 0);
}

int editor_confirm(const char* title, const char* line1, const char* line2, const char* line3,
                   const char* yes_text, const char* no_text, int yes_default, int with_cancel,
                   int x, int y) {
  // The yes and no texts are the two labels of the toggle, not two buttons. The answer is 1 for
  // yes, 0 for no and -1 for cancel.
  return editor_message(title, 3, line1, line2, line3, yes_text, no_text, yes_default ? 1 : 0,
                        with_cancel, x, y, 0);
}

int mat_editor_open(const char* design_dir, const char* palette_dir, const char* pattern_dir,
                    const char* bump_dir, const char* resource_dir, int color_mode,
                    const char* const* names, int count, int options) {
  // May be called again: options, directories and names are taken each time, while the forms,
  // preview and font are made once. Only a missing main form makes it return 0; a sub-form that
  // fails leaves its function unavailable.
  Editor& E = editor();
  E.options = options;
  E.colour_mode = color_mode;
  Screen_info screens[kScreenCount];
  Inq_screen_info(screens);
  // The chooser and the value bars draw through the colour-table library: a host that has
  // not set it up gets it for the screen's depth.
  if (RGB_mode() == kRgbModeNone) RGB_init(0, Inq_depth());
  // The process's current directory, whole and in its own case.
  E.current_dir = editor_cwd();
  const std::string resources = editor_text(resource_dir);
  if (!resources.empty()) {
    E.resource_dir = editor_normalise_dir(resources, E.current_dir);
    // When nothing of the resource directory exists, the text is used as the host gave it.
    if (E.resource_dir.empty()) E.resource_dir = resources;
    // The search paths are set before the forms are made, because those are opened by bare file
    // names.
    FI_append_symbol_path(E.resource_dir.c_str());
    FI_append_form_path(E.resource_dir.c_str());
  }
  E.design_dir = editor_data_dir(design_dir);
  E.palette_dir = editor_data_dir(palette_dir);
  E.pattern_dir = editor_data_dir(pattern_dir);
  E.bump_dir = editor_data_dir(bump_dir);
  E.palette_name.clear();
  E.material_name.clear();
  if (!E.ready) {
    E.material = editor_default_material();
    E.main.form = editor_new_form(kMainFormLabel, "mteditor.frm", editor_main_notify,
                                  "Error (%d): creating material editor form\n");
    if (!E.main.form) return 0;
    E.main.notify = editor_main_notify;
    E.main.on_return = E.main.on_escape = kMainClose;
    char version[32];
    std::snprintf(version, sizeof version, "Version %s", kEditorVersion);
    FIg_set_text(E.main.form, kMainVersion, version);
    E.tables.form = editor_new_form(kTablesFormLabel, "mtvlt.frm", editor_tables_notify,
                                    "Error (%d): creating pwrf vlt form\n");
    E.tables.notify = editor_tables_notify;
    E.tables.on_return = kTabAssignClose;
    E.tables.on_escape = kTabClose;
    if (E.tables.form) {
      std::vector<std::string> colours, levels;
      for (int i = 0; i < COLOUR_TABLE_ENTRIES; ++i) colours.push_back(std::to_string(i));
      for (int i = 1; i <= COLOUR_TABLE_LEVELS; ++i) levels.push_back(std::to_string(i));
      set_list_rows(E.tables.form, kTabColours, 0, colours);
      set_list_rows(E.tables.form, kTabLevels, 0, levels);
    }
    E.define.form = editor_new_form(kDefineFormLabel, "mtdefine.frm", editor_define_notify,
                                    "Error (%d): creating material definition form\n");
    E.define.notify = editor_define_notify;
    // Return and Escape both press OK here, so Escape saves when there is something to save.
    E.define.on_return = E.define.on_escape = kDefOk;
    if (E.define.form) {
      FIf_set_button_intercept_routine(E.define.form, editor_define_intercept);
      FIf_set_window_event_routine(E.define.form, editor_define_window_event);
    }
    E.assign.form = editor_new_form(kAssignFormLabel, "mtassign.frm", editor_assign_notify,
                                    "Error (%d): creating assign material form\n");
    if (E.assign.form) {
      // Screens narrower than the form take its small layout.
      int width = 0, height = 0, max_x = 0, max_y = 0;
      FIf_get_size(E.assign.form, &width, &height);
      Inq_screen_extent(&max_x, &max_y);
      if (width > max_x + 1) {
        // The form has to be made to learn its size; when it is too wide it is deleted and the
        // small layout takes its label and its place.
        FIf_delete(E.assign.form);
        E.assign.form = editor_new_form(kAssignFormLabel, "mtasvga.frm", editor_assign_notify,
                                        "Error (%d): creating vga assign material form\n");
      }
    }
    // Set after the layout is settled. The routines and rows below then go to the form that
    // remains.
    E.assign.notify = editor_assign_notify;
    E.assign.on_return = kAsAssignClose;
    E.assign.on_escape = kAsClose;
    if (E.assign.form) {
      FIf_set_window_event_routine(E.assign.form, editor_assign_window_event);
      std::vector<std::string> colours, levels;
      for (int i = 0; i < COLOUR_TABLE_ENTRIES; ++i) colours.push_back(std::to_string(i));
      for (int i = 1; i <= COLOUR_TABLE_LEVELS; ++i) levels.push_back(std::to_string(i));
      set_list_rows(E.assign.form, kAsColours, 0, colours);
      set_list_rows(E.assign.form, kAsLevels, 0, levels);
    }
    E.params.form = editor_new_form(kParamsFormLabel, "mtparam.frm", editor_params_notify,
                                    "Error (%d): creating runtime parameters form\n");
    E.params.notify = editor_params_notify;
    E.params.on_return = kParSave;
    E.params.on_escape = kParClose;
    if (E.params.form) {
      FIf_set_window_event_routine(E.params.form, editor_params_window_event);
      FIf_set_button_intercept_routine(E.params.form, editor_params_intercept);
    }
    E.ready = true;
    E.preview = preview_create(kEditorPreviewRadius, (E.resource_dir + "reflect").c_str(),
                               (E.resource_dir + "backgrnd").c_str());
    if (Read_symbol_file(kEditorPreviewFont, &E.font) != 0) {
      E.font = -1;
      qz_printf(2, "Error, failed to open font fix.7\n");
    }
  }
  // Null names leave the earlier choice standing, so a host list given once stays in force.
  if (names) {
    E.host_list = true;
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(editor_text(names[i]));
    editor_fill_names(E.tables.form, kTabFiles, list);
    editor_fill_names(E.params.form, kParFiles, list);
    editor_fill_names(E.assign.form, kAsFiles, list);
  }
  for (int i = 0; i < kBasicColourCount; ++i)
    E.basic_colours[size_t(i)] = RGB(kBasicColours[i][0], kBasicColours[i][1], kBasicColours[i][2]);
  return 1;
}

void mat_editor_run() {
  Editor& E = editor();
  // The editor runs only after a successful mat_editor_open.
  if (!E.ready || !E.main.form) return;
  // The replacements have to be in before the first form is displayed and may go only after the
  // last is erased, so that every pop-up is closed by the routine that matches the one that opened
  // it.
  editor_install_overrides();
  editor_show_centred(E.main.form);
  editor_modal_loop(E.main);
  FIf_erase(E.main.form);
  editor_remove_overrides();
}
