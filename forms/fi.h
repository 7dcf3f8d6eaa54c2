// The forms library on the window layer: forms loaded from form files, their gadgets and
// groups, the painting and placement of forms, and the processing of the layer's events
// for them. Every operation gives a status (0 success, the FI_status codes below). A
// program calls Enter_tools, FI_init, then FIf_new and FIf_display, and hands the event
// kinds it waits for to FI_process_event. Library forms; docs/forms.md "Forms".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/fi_symbol.h"
#include "forms/layer.h"

struct FI_form;
struct FI_gadget;
using FI_group = FI_gadget;  // a gadget of type 0 with member slots

// ---- Status codes ----------------------------------------------------------------------
enum FI_status : int {
  FI_SUCCESS = 0,
  FI_FORM_FILE_NOT_FOUND = 1,
  FI_FORM_NOT_DISPLAYED = 3,
  FI_FORM_DISPLAYED = 4,
  FI_NO_SCREEN = 5,
  FI_NO_WINDOW = 6,
  FI_NO_SUCH_FORM = 7,
  FI_LABEL_IN_USE = 8,
  FI_NO_SUCH_GADGET = 9,
  FI_NO_MEMORY = 10,
  FI_NO_SUCH_GROUP = 11,
  FI_NO_SUCH_SCREEN = 13,
  FI_INVALID_GADGET_TYPE = 14,
  FI_NOT_A_FORM_FILE = 15,
  FI_FORM_FILE_TOO_OLD = 16,
  FI_VALUE_OUT_OF_RANGE = 17,
  FI_KEYBOARD_BUFFER_REFUSED = 19,
  FI_NO_SUCH_FONT = 20,
  FI_NO_SUCH_ROUTINE = 21,
  FI_INVALID_ROW = 22,
  FI_INVALID_COLUMN = 23,
  FI_FORM_FILE_TOO_NEW = 27,
};

// ---- Gadget types and attributes -------------------------------------------------------
enum FI_gadget_type : int {
  FI_GROUP = 0, FI_SLIDER = 1, FI_TOGGLE = 2, FI_FIELD = 3, FI_CHECKLIST = 4, FI_DIAL = 5,
  FI_TEXT = 6, FI_BUTTON = 7, FI_LINE = 8, FI_GAUGE = 9, FI_RECT = 10, FI_SYM = 11,
  FI_SCROLL = 12, FI_MULTI_COL = 13, FI_BEZEL = 14,
  FI_SYMBOL = FI_SYM,
};
constexpr int kFiTypeCount = 15;

constexpr uint32_t FI_NOT_DISPLAYED = 0x1, FI_DISABLED = 0x2, FI_HILITED = 0x4,
                   FI_INITIAL_NOTIFY = 0x8, FI_NO_NOTIFY = 0x10, FI_CMD_STRING = 0x20,
                   FI_CMD_KEYIN = 0x40, FI_CMD_KEY = 0x80, FI_TEXT_GADGET = 0x100,
                   FI_NO_DITHERING = 0x200;

// Form attributes.
constexpr uint32_t FI_SAVE_RESTORE = 0x1, FI_PLAIN_BG = 0x2, FI_COLLAPSED_FORM = 0x4,
                   FI_NOT_SCALABLE = 0x8, FI_NOT_RESIZABLE = 0x10, FI_LINE_BORDER = 0x20;

// Window-event codes.
enum : int {
  FI_COLLAPSE = 0, FI_UNCOLLAPSE = 1, FI_REFRESH = 2, FI_DISPLAY = 3, FI_CHANGED_SIZE = 4,
  FI_DELETE = 5, FI_CHANGED_LOCATION = 6,
};

// Labels with a meaning of their own.
constexpr int kFiNoLabel = -1;
constexpr int kFiFirstFreeLabel = 11;         // 1-10 are the standard buttons'
constexpr int kFiConvertButton = 5, kFiResizeMovedLabel = 7;
constexpr int kFiSelectButton = kButtonLeft;  // the button that runs gadgets
constexpr int kFiStartInputBase = 77777;      // user value of a start request: + window

// The standard colours of the forms library (0-13), palette slots 1-14.
enum : int {
  FI_OFF_WHITE = 0, FI_MED_GREY = 1, FI_BLACK = 2, FI_YELLOW = 3, FI_LT_GREY = 4,
  FI_DK_GREY = 5, FI_WHITE = 6, FI_RED = 7,
};

// ---- Program routines ------------------------------------------------------------------
using FI_notify_routine = int (*)(intptr_t user_value, int label, double value, FI_form* form);
using FI_window_event_routine = int (*)(intptr_t user_value, int code, FI_form* form);
using FI_button_intercept_routine = int (*)(FI_form* form, int x, int y, int button,
                                            int transition, int time_tag);
using FI_region_routine = int (*)(intptr_t user_value, int code, FI_form* form);
using FI_outside_button_routine = int (*)(intptr_t user_value, int x, int y, int button,
                                          int transition, int time_tag, FI_form* form);
// Any routine of the two numbered tables; FI_get_routine gives it back as it was bound.
using FI_routine = void (*)();

// ---- Records ---------------------------------------------------------------------------
struct FI_symbol_slot {
  FI_symbol_desc picture;  // read from the symbol file (FIg_load_symbol)
  int index = 0;
  int32_t font = 0;        // the symbol font of the file it was read from
};

// A row of a field (and of its default rows).
struct FI_field_row {
  std::string text;
  int16_t flags = 0;      // bit 0: selected
  uint8_t newline = 0;    // 1: the row begins after a hard line break
  int32_t colour = 0;     // 0 the field's colours; 1-15 standard colour + 1; 16 up as given
};
// A field's own checks and looks (none by default): the validation routine answers 1 for a
// text it refuses; the display routine gives the text drawn for a row.
using FI_field_validate_routine = int (*)(const char* text, int value_type);
using FI_field_display_routine = void (*)(const char* row, std::string* shown);

struct FI_gadget {
  // Common fields.
  uint8_t type = 0;
  uint8_t displayed = 0;
  int32_t label = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float ref_width = 0, ref_height = 0;
  int32_t font = 0;
  int32_t text_width = 0, text_height = 0, text_length = 0;
  uint32_t attrs = 0, default_attrs = 0;
  double value = 0, default_value = 0;
  float font_size = 0;
  float sym_x_scale = 0, sym_y_scale = 0;
  int32_t next = 0, previous = 0;
  std::string text, command1, command2, font_name;
  int32_t owner = 0;
  int32_t erase_colour = -1;
  int32_t off_colour = 0, on_colour = 0, extra_a = 0, extra_b = 0;
  uint8_t depth_style = 0;
  uint8_t justification = 0;
  int32_t linked = kFiNoLabel;
  FI_gadget* parent = nullptr;
  FI_form* form = nullptr;
  FI_symbol_slot symbols[4];
  int32_t text_mode = 0;
  int16_t name_flag = 0;
  int16_t line_height = 0;

  // Groups and multi-column fields: member slots (empty slots null), the lowest free one.
  std::vector<std::unique_ptr<FI_gadget>> slots;
  int32_t next_free = 0;
  uint8_t pass_on_off = 0;
  uint8_t single_select = 0;

  // Type fields, each used by its types only.
  uint8_t orientation = 0;       // slider, gauge, scroll bar; dial: direction
  uint8_t display_mode = 0;      // slider, dial, gauge, scroll bar
  uint8_t field_width = 0;       // slider, dial: value field width
  uint8_t decimals = 0;          // slider, dial
  uint8_t no_border = 0;         // dial
  double low = 0, high = 0;      // slider, dial, gauge, scroll bar, field limits
  float increment = 0;           // slider, dial
  float zero_angle = 0, units_per_radian = 0;  // dial
  int16_t ticks = 0, dial_extra = 0;           // dial
  float segments = 0;            // gauge
  double view = 0;               // scroll bar: the view fraction
  std::string on_text;           // toggle
  int32_t on_text_bytes = 0;
  uint8_t auto_pop = 0;          // button
  uint8_t named = 0;
  std::string name;
  uint8_t line_weight = 0;       // line, rectangle
  int16_t line_style = 0;
  uint8_t line_extra = 0;
  int16_t text_ignored = 0, text_layout[2] = {0, 0};  // text
  uint8_t box_size = 0;          // check list
  int16_t gap = 0;               // check list: box to label; gauge: between segments
  // Field: value type, selection mode, limits and visible extents, scroll positions, the
  // cursor (active character), rows and default rows, the number format, the stored mode
  // bits and the parts the field owns.
  int16_t value_type = 0, select_mode = 0, max_rows = 0, visible_rows = 0, max_chars = 0,
          visible_chars = 0;
  int32_t first_row = 0, first_char = 0, active_char = 0;
  int32_t row_height = 0;
  FI_field_validate_routine validate = nullptr;
  FI_field_display_routine display_text = nullptr;
  std::string format;
  std::vector<FI_field_row> default_rows, rows;
  int32_t active_row = 0, selected_row = -1;
  uint32_t field_mode = 0;
  std::unique_ptr<FI_gadget> list;        // a field's attached list
  std::unique_ptr<FI_gadget> vscroll;     // a field's (or multi-column field's) vertical bar
  std::unique_ptr<FI_gadget> hscroll[2];  // a field's left and right scroll buttons
  std::unique_ptr<FI_gadget> hbar;        // a multi-column field's horizontal bar
  FI_gadget* owned_by = nullptr;          // the field or multi-column field of a part
  // Multi-column field.
  int16_t columns = 0, visible_columns = 0;
  uint16_t first_column = 0;
  uint32_t mcf_mode = 0;
  int32_t active_column = 0, previous_column = 0;
  uint8_t erased = 0;  // set by its erase step while its editor runs
  // Scroll bar: the slider part and the four arrows.
  std::unique_ptr<FI_gadget> parts[5];
  // Sliders, dials, gauges and scroll bars: the program's continuous routine (null until
  // set) and what their layouts compute.
  FI_notify_routine continuous = nullptr;
  float track_length = 0;                    // slider; scroll bar: pixels per unit
  int16_t start_space = 0, far_space = 0;    // slider
  int32_t start_width = 0, far_width = 0;
  int16_t puck_x = 0, puck_y = 0, puck_length = 0, groove = 0;
  std::string start_label, far_label;
  int16_t centre_x = 0, centre_y = 0, needle_length = 0, tick_length = 0;  // dial
  int16_t segment_size = 0, lit = 0;                                       // gauge
  // Scroll bar, along x [0] and y [1]: track start and end, button area start, end - 4.
  uint16_t track_start[2] = {0, 0}, track_end[2] = {0, 0}, buttons_start[2] = {0, 0},
           bar_end[2] = {0, 0};
};

// A colour-table slot a form brings with it.
using Vlt_slot = Vlt_entry;

struct FI_form {
  FI_notify_routine initial_notify = nullptr;
  FI_button_intercept_routine button_intercept = nullptr;
  FI_notify_routine notify = nullptr;
  FI_window_event_routine window_event = nullptr;
  FI_region_routine region = nullptr;
  FI_outside_button_routine outside_button = nullptr;
  uint32_t attrs = 0;
  int32_t screen_colours = 0;
  intptr_t user_value = 0;
  int32_t level = 0;
  int32_t form_value = 0;
  int16_t placed_x = 0, placed_y = 0;
  int16_t ref_width = 0, ref_height = 0;
  int16_t min_width = 10, min_height = 10;
  int16_t max_width = 0, max_height = 0;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int16_t kept[2] = {0, 0};
  int16_t collapse_x = 0, collapse_y = 0;
  uint8_t colour = FI_LT_GREY;
  uint8_t collapse_index = 0;
  uint8_t collapse_pending = 0;
  uint8_t loaded = 0;
  uint8_t screen_selector = 1;
  uint8_t empty = 0;
  std::string collapse_file;
  std::string name;
  std::string text;
  std::unique_ptr<FI_group> group;
  // Gadgets of negative labels outside every group (internal sub-gadgets the form owns).
  std::vector<std::unique_ptr<FI_gadget>> loose;
  std::vector<std::string> texts;
  int8_t window = -1;
  int8_t screen = -1;
  // The start gadget's label; while a start request is pending -(label) - 10, which for a
  // 32-bit label needs more than 32 bits.
  int64_t start_gadget = kFiNoLabel;
  int32_t next_label = kFiFirstFreeLabel;
  int32_t next_negative = -1;
  std::vector<Vlt_slot> own_colours;
  uint64_t shown_order = 0;  // when it was last displayed: the newest has the highest
};

// ---- Set-up, paths, routine tables -----------------------------------------------------
int FI_init();
int FI_set_symbol_path(const char* text);
int FI_append_symbol_path(const char* text);
int FI_set_form_path(const char* text);
int FI_append_form_path(const char* text);
int FI_set_font_path(const char* text);
int FI_set_keyboard_buffer(char* buffer, int size);
int FI_set_routine(int number, FI_routine routine);
int FI_get_routine(int number, FI_routine* routine);
int FI_set_env_routine(int number, FI_routine routine);
int FI_get_env_routine(int number, FI_routine* routine);
int FI_get_form_by_window(int window, FI_form** form);
int FI_load_font(const char* name, int points, int* actual_size, int* font);
int FI_map_std_colors(int screen, const Vlt_entry* slots, int count);
// The suite root and the path lists as they stand.
const std::string& FI_suite_root();
const std::vector<std::string>& FI_symbol_path();
const std::vector<std::string>& FI_form_path();
const std::vector<std::string>& FI_font_path();

// Routine numbers.
enum : int {
  FI_COLOR_ROUTINE = 1, FI_FIND_FORM = 2, FI_WINDOW_SETUP = 3, FI_TEXT_EXTENT = 4,
  FI_DRAW_TEXT = 5, FI_FIND_SYMBOL_PATH_AND_ID = 6, FI_FIND_FONT_ID = 7,
  FI_PROCESS_DATA = 8, FI_GET_KEYBOARD_DATA = 9, FI_ACTIVATE_HELP = 10, FI_MAP_CHARACTER = 11,
  FI_STRLEN = 100, FI_MOVE_INDEX = 101,
};
// The default routines' forms.
using FI_color_routine_t = int (*)(int screen, int colour);
using FI_find_form_t = int (*)(std::string* path, const char* name);
using FI_window_setup_t = int (*)(int window);
using FI_text_extent_t = int (*)(int font, const char* text, int length, int* height,
                                 int* width, int* line_height, int mode);
using FI_draw_text_t = int (*)(int window, int font, const char* text, int length, int x, int y);
using FI_find_symbol_t = int (*)(std::string* path, const char* name, int* font);
using FI_find_font_t = int (*)(const char* name, double points, int* font, float* actual,
                               int type, int* mode);
using FI_process_data_t = int (*)(int kind, const char* command, FI_form* form);
using FI_keyboard_t = int (*)(char* buffer, int* count);
using FI_help_t = int (*)(FI_form* form);
using FI_map_character_t = int (*)(uint8_t* code);
using FI_strlen_t = int (*)(const char* text, int mode);
using FI_move_index_t = int (*)(const char* text, int offset, int count, int mode);

// Window-layer entries without an effect in this layer.
int Env_stub_45(int window, int a, int b);
int Env_stub_47(int window, int a);
int Env_stub_75(int value);
int Load_win_vlt(int window, const Vlt_slot* slots, int count);
int Switch_front_screen();

// ---- Forms -----------------------------------------------------------------------------
int FIf_new(intptr_t user_value, const char* name, FI_notify_routine notify, FI_form** form);
int FIf_load(intptr_t user_value, const char* name, FI_notify_routine notify, FI_form** form);
// Loads a form from a form file's bytes (the loader's parse, also for the fuzz target):
// the status; the form is null on every failure.
int FIf_load_image(intptr_t user_value, const char* name, const uint8_t* data, size_t size,
                   FI_notify_routine notify, FI_form** form);
int FIf_display(FI_form* form);
int FIf_erase(FI_form* form);
int FIf_delete(FI_form* form);
int FIf_set_location(FI_form* form, int x, int y);
int FIf_get_location(FI_form* form, int* x, int* y);
int FIf_set_size(FI_form* form, int width, int height);
int FIf_get_size(FI_form* form, int* width, int* height);
int FIf_set_orig_size(FI_form* form, int width, int height);
int FIf_set_attr(FI_form* form, uint32_t attrs);
int FIf_get_attr(FI_form* form, uint32_t* attrs);
int FIf_set_screen(FI_form* form, int selector);
int FIf_set_color(FI_form* form, int colour);
int FIf_set_start_gadget(FI_form* form, int label);
int FIf_set_collapse_symbol(FI_form* form, const char* file, int index);
int FIf_is_displayed(FI_form* form, int* flag);
int FIf_get_window(FI_form* form, int* window);
int FIf_is_collapsed(FI_form* form, int* flag);
int FIf_set_window_event_routine(FI_form* form, FI_window_event_routine routine);
int FIf_set_button_intercept_routine(FI_form* form, FI_button_intercept_routine routine);
int FIf_is_valid(FI_form* form);
int FIf_check_gadget(FI_form* form, int label);
int FIf_next_free_negative_label(FI_form* form, int* label);
int FIf_paint(FI_form* form, int area, int x1, int y1, int x2, int y2);
int FIf_refresh_area(FI_form* form, int x1, int y1, int x2, int y2);
FI_gadget* FIf_find_gadget(FI_form* form, int label);
// Placement on a free part of the screen.
constexpr int FI_PLACE_TOP = 0x01, FI_PLACE_BOTTOM = 0x02, FI_PLACE_LEFT = 0x04,
              FI_PLACE_RIGHT = 0x08, FI_PLACE_CENTRED = 0x10, FI_PLACE_SCREEN_CENTRE = 0x20,
              FI_PLACE_SMALLEST = 0x40;
int FIf_place_on_screen(FI_form* form, int flags);
int Find_free_place(int flags, int width, int height, int* x1, int* y1, int* x2, int* y2);

// ---- Gadgets ---------------------------------------------------------------------------
int FIg_new(FI_form* form, int type, int label);
int FIg_alloc(FI_form* form, int type, int label, FI_gadget** gadget);
// A record of the type with its creation defaults, owned by the caller (a gadget's part).
int FIg_alloc_record(FI_form* form, int type, int label, std::unique_ptr<FI_gadget>* gadget);
bool FIg_label_in_use(FI_group* group, int label);
void FIg_free(FI_gadget* gadget, int bookkeeping);
int FIg_add_to_group(FI_form* form, int label, int group_label);
int FIg_move_to_group(FI_gadget* gadget, int group_label, int forced);
int FIg_set_group_single_select_on(FI_form* form, int label);
int FIg_set_group_single_select_off(FI_form* form, int label);
int FIg_set_group_pass_on(FI_form* form, int label);
int FIg_grow_group(FI_group* group, int n);
void FIg_free_group(FI_group* group);
void FIg_compute_group_extent(FI_group* group);
using FI_label_fn = int (*)(FI_form* form, int label, int a, int b);
using FI_label_double_fn = int (*)(FI_form* form, int label, double v);
using FI_record_fn = int (*)(FI_gadget* gadget, int a, int b);
using FI_record_double_fn = int (*)(FI_gadget* gadget, double a, double b);
using FI_record_args_fn = int (*)(FI_gadget* gadget, double v, int a, int b);
int FIg_for_each_in_group(FI_group* group, FI_label_fn fn, int a, int b);
int FIg_apply_to_group(FI_group* group, FI_label_fn fn, double v);
int FIg_for_each_in_group_double(FI_group* group, FI_label_double_fn fn, double v);
int FIg_for_each_member_record(FI_group* group, FI_record_fn fn, int a, int b);
int FIg_for_each_member_record_double(FI_group* group, FI_record_double_fn fn, double a,
                                      double b);
int FIg_for_each_member_record_args(FI_group* group, FI_record_args_fn fn, double v, int a,
                                    int b);
int FIg_for_all_member_records(FI_group* group, FI_record_fn fn, int a, int b);

int FIg_get_type(FI_form* form, int label, int* type);
int FIg_get_attr(FI_form* form, int label, uint32_t* attrs);
int FIg_set_attr(FI_form* form, int label, uint32_t attrs);
int FIg_enable(FI_form* form, int label);
int FIg_disable(FI_form* form, int label);
int FIg_display(FI_form* form, int label);
int FIg_erase(FI_form* form, int label);
int FIg_set_value(FI_form* form, int label, double value);
int FIg_get_state(FI_form* form, int label, int* state);
int FIg_set_state_on(FI_form* form, int label);
int FIg_set_state_off(FI_form* form, int label);
int FIg_set_state(FI_form* form, int label, int state);
// Copies at most size - 1 bytes of the text and a terminating zero.
int FIg_get_text(FI_form* form, int label, char* buffer, int size);
int FIg_fetch_text(FI_form* form, int label, char* buffer, int size);
int FIg_set_text(FI_form* form, int label, const char* text);
int FIg_put_text(FI_form* form, int label, const char* text);
int FIg_reset(FI_form* form, int label);
int FIg_recompute(FI_form* form, int label);
struct FI_standard_attrs {
  uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t attrs = 0;
  double value = 0;
  float font_size = 0;
  const char* text = nullptr;
  const char* command1 = nullptr;
  const char* command2 = nullptr;
  const char* font_name = nullptr;
  int32_t owner = 0;
  uint8_t off_colour = 0, on_colour = 0, extra_a = 0, extra_b = 0, off_symbol = 0,
          on_symbol = 0;
  uint16_t next = 0;
};
int FIg_set_standard_attrs(FI_form* form, int label, const FI_standard_attrs* record);
void FIg_apply_standard_attrs(FI_gadget* gadget, const FI_standard_attrs* record);
int FIg_get_location(FI_form* form, int label, int* x, int* y);
int FIg_get_location_real(FI_form* form, int label, double* x, double* y);
int FIg_get_size(FI_form* form, int label, int* width, int* height);
int FIg_set_off_color(FI_form* form, int label, int colour);
int FIg_set_color(FI_form* form, int label, int colour);
int FIg_set_on_color(FI_form* form, int label, int colour);
int FIg_set_erase_color(FI_form* form, int label, int colour);
int FIg_set_depth(FI_form* form, int label, int style);
int FIg_set_line_depth(FI_form* form, int label, int style);
int FIg_set_justification(FI_form* form, int label, int justification);
int FIg_set_auto_pop_on(FI_form* form, int label);
int FIg_set_auto_pop_off(FI_form* form, int label);
int FIg_set_line_weight(FI_form* form, int label, int weight);
int gadget_set_line_style(FI_form* form, int label, int style);
int FIg_set_on_text(FI_form* form, int label, const char* text);
int FIg_set_high_value(FI_form* form, int label, double value);
int FIg_set_low_value(FI_form* form, int label, double value);
int gadget_set_format(FI_form* form, int label, int width, int decimals);
int gadget_set_increment(FI_form* form, int label, double increment);
int gadget_set_display_mode(FI_form* form, int label, int mode);
int gadget_set_orientation(FI_form* form, int label, int orientation);
int gadget_column_count(FI_form* form, int label, int* count);
// Sliders, dials, gauges and scroll bars: the routine told of every value while the user
// moves them (same arguments as the notification); others 14.
int FIg_set_continuous_routine(FI_form* form, int label, FI_notify_routine routine);

// ---- Fields ----------------------------------------------------------------------------
// Rows, characters and columns count from 0; "column" picks the column of a multi-column
// field (-1 its active column) and is ignored for a field. A position is the row's place
// among the visible rows, -1 when it is not visible. docs/forms.md "Fields".
// Mode bits as programs give them to FIg_set_field_mode.
constexpr uint32_t FI_FIELD_VSCROLL = 0x1, FI_FIELD_HSCROLL = 0x2,
                   FI_FIELD_SHOW_VSCROLL = 0x4, FI_FIELD_SHOW_HSCROLL = 0x8,
                   FI_FIELD_ROLL_THROUGH = 0x10, FI_FIELD_WRAP = 0x20,
                   FI_FIELD_CLEAR_ON_INPUT = 0x40, FI_FIELD_NOTIFY_ROWS = 0x80,
                   FI_FIELD_POPUP_LIST = 0x200, FI_FIELD_PICK_AND_CLOSE = 0x400,
                   FI_FIELD_MUST_MATCH = 0x800, FI_FIELD_STORED_1000 = 0x1000,
                   FI_FIELD_NO_ECHO = 0x2000, FI_FIELD_PATTERNED = 0x4000,
                   FI_FIELD_SWAP_KEYS = 0x8000, FI_FIELD_STORED_10000 = 0x10000,
                   FI_FIELD_STORED_20000 = 0x20000, FI_FIELD_SHOWN_LIST = 0x80000000u;
// Value types and selection modes.
enum : int { FI_FIELD_TEXT = 0, FI_FIELD_INTEGER = 1, FI_FIELD_REAL = 2 };
enum : int { FI_SELECT_EDIT = 0, FI_SELECT_REVIEW = 1, FI_SELECT_SINGLE = 2,
             FI_SELECT_MULTIPLE = 3, FI_SELECT_FIXED_ROWS = 4 };
int FIg_find_field(FI_form* form, int label, int column, FI_gadget** field);
// A number format: exactly one numeric conversion (17 otherwise); "" gives the defaults.
int FIg_set_format(FI_form* form, int label, int column, const char* format);
int FIg_set_select_mode(FI_form* form, int label, int column, int mode);
int FIg_get_field_type(FI_form* form, int label, int column, int* type);
int FIg_set_field_type(FI_form* form, int label, int column, int type);
int FIg_get_row_select(FI_form* form, int label, int row, int column, int* flag);
int FIg_set_row_select(FI_form* form, int label, int row, int column, int flag);
int FIg_get_row_text_length(FI_form* form, int label, int row, int column, int* length);
int FIg_get_row_text(FI_form* form, int label, int row, int column, int size, char* buffer,
                     int* flag, int* position);
int FIg_set_row_text(FI_form* form, int label, int row, int column, const char* text,
                     int flag);
int FIg_get_row_value(FI_form* form, int label, int row, int column, double* value,
                      int* flag, int* position);
int FIg_set_row_value(FI_form* form, int label, int row, int column, double value, int flag);
int FIg_set_default_row_text(FI_form* form, int label, int row, int column, const char* text,
                             int flag);
int FIg_set_field_mode(FI_form* form, int label, int column, uint32_t mode);
int FIg_set_max_chars(FI_form* form, int label, int column, int count);
int FIg_set_num_vis_chars(FI_form* form, int label, int column, int count);
int FIg_get_row_height(FI_form* form, int label, int* height);
int FIg_get_active_row(FI_form* form, int label, int* row, int* position);
int FIg_set_active_row(FI_form* form, int label, int row, int position);
int FIg_get_num_rows(FI_form* form, int label, int* count);
int FIg_set_num_rows(FI_form* form, int label, int count);
int FIg_delete_rows(FI_form* form, int label, int first, int count);
int FIg_get_list_size(FI_form* form, int label, int column, int* width, int* height);
int FIg_set_list_size(FI_form* form, int label, int column, int width, int height);
int FIg_get_list_location(FI_form* form, int label, int column, int* x, int* y);
int FIg_set_list_location(FI_form* form, int label, int column, int x, int y);
int FIg_get_list_num_rows(FI_form* form, int label, int column, int* count);
int FIg_set_list_num_rows(FI_form* form, int label, int column, int count);
int FIg_get_list_text(FI_form* form, int label, int row, int column, int size, char* buffer,
                      int* flag);
int FIg_set_list_text(FI_form* form, int label, int row, int column, const char* text,
                      int flag);
int FIg_set_list_select(FI_form* form, int label, int row, int column, int flag);
// A multi-column field's active column and its place among the visible columns (the first
// visible column and 0 when it is scrolled out).
int FIg_get_mcf_active_col(FI_form* form, int label, int* column, int* position);

// Record-level steps.
void FIg_set_state_record(FI_gadget* gadget, int state);
void FIg_release_group_others(FI_gadget* gadget);
void FIg_reset_record(FI_gadget* gadget);
void FIg_move_by(FI_gadget* gadget, double dx, double dy);
void FIg_scale(FI_gadget* gadget, double fx, double fy);
void FIg_recompute_record(FI_gadget* gadget);

// Drawing services and linked gadgets.
void FIg_draw_record(FI_gadget* gadget, int window);
void FIg_erase_record(FI_gadget* gadget);
void FIg_show_record(FI_gadget* gadget);
void FIg_hilite_record(FI_gadget* gadget);
void FIg_unhilite_record(FI_gadget* gadget);
void FIg_disable_record(FI_gadget* gadget);
void FIg_enable_record(FI_gadget* gadget);
void FIg_erase_extent(FI_gadget* gadget, int window);
void FIg_scale_extent(FI_gadget* gadget, double fx, double fy);
int FI_contrast_color(int screen, int wanted, int background);
void FI_draw_bevel(int window, int x1, int y1, int x2, int y2, int depth, int top_left,
                   int face, int bottom_right, int outline, int corner_style);
void FI_reset_clip(FI_gadget* gadget);
void FIg_rescale_font(FI_gadget* gadget, float factor);
void FIg_move_to_x(FI_gadget* gadget, double x);
void FIg_notify_linked(FI_gadget* gadget);
void FIg_set_from_text(FI_gadget* gadget);
// A gadget's off symbol read from its symbol file (found by routine 6, whose font goes
// into the gadget's font), and its size at the gadget's symbol scales; a symbol that
// cannot be read leaves no bitmap and the size as it was.
void FIg_load_symbol(FI_gadget* gadget);
// The symbol scales that fit the gadget's corners to its reference size, and the size.
void FIg_fit_symbol(FI_gadget* gadget);
// The library's shared value text and its room.
constexpr int kFiValueTextSize = 256;
extern char FI_value_text[kFiValueTextSize];
// Writes a value into FI_value_text with a printf format, bounded.
void FI_format_value(const char* format, double value);
// A standard colour's colour-table index on a form's screen (routine 1).
int FI_translate_color(const FI_form* form, int colour);
// The disabled stipples: eight rows of 8 bits, aligned to the window origin.
extern const int32_t FI_checker_stipple[kPatternRows], FI_sparse_stipple[kPatternRows],
    FI_dense_stipple[kPatternRows];
// Covers x1, y1 - x2, y2 (inclusive) with a stipple in a colour-table slot, keeping the
// window's drawing attributes.
void FI_draw_stipple(int window, const int32_t* rows, int slot, int x1, int y1, int x2, int y2);

// The per-type routines later gadget types fill in. Each slot may stay null: a null draw
// draws nothing, a null erase fills the extent, a null scale scales the extent, a null
// input step reports completion, a null hit test is the box test.
struct FI_type_routines {
  void (*draw)(FI_gadget* gadget, int window, int full) = nullptr;
  void (*erase)(FI_gadget* gadget, int window) = nullptr;
  void (*scale)(FI_gadget* gadget, double fx, double fy) = nullptr;
  void (*recompute)(FI_gadget* gadget) = nullptr;
  // The pointer's input step: status, with completion and the value to notify.
  int (*input)(FI_gadget* gadget, int window, int x, int y, int transition, int* complete,
               double* value) = nullptr;
  // Whether (x, y) hits the gadget, and the part hit (the gadget itself by default).
  bool (*hit)(FI_gadget* gadget, int x, int y, FI_gadget** part) = nullptr;
  // The type's own set-value step (sliders, dials, gauges, scroll bars).
  void (*set_value)(FI_gadget* gadget, double value) = nullptr;
  // Formats the value into FI_value_text for a linked gadget (sliders, dials).
  void (*value_text)(FI_gadget* gadget) = nullptr;
  // Keyboard input of fields and multi-column fields.
  int (*begin_input)(FI_gadget* gadget, int direction, int from_label) = nullptr;
  // Fields and multi-column fields: the reset step; the erase-colour step (the parts take
  // the colour too); the parts following a highlight, disable or enable (FI_follow_step);
  // the bookkeeping of the parts' labels when the gadget is freed; a movement of a scroll
  // bar that is one of its parts (status); a press on one of its scroll buttons (status).
  void (*reset)(FI_gadget* gadget) = nullptr;
  void (*set_erase_colour)(FI_gadget* gadget, int colour) = nullptr;
  void (*follow)(FI_gadget* gadget, int step) = nullptr;
  void (*free_parts)(FI_gadget* gadget) = nullptr;
  int (*scroll_part)(FI_gadget* owner, FI_gadget* bar, double value) = nullptr;
  int (*button_part)(FI_gadget* owner, FI_gadget* button, int held) = nullptr;
};
enum FI_follow_step : int { FI_FOLLOW_HILITE = 0, FI_FOLLOW_UNHILITE, FI_FOLLOW_DISABLE,
                            FI_FOLLOW_ENABLE };
FI_type_routines& FI_routines_of(int type);

// ---- Queries of the picture viewers and the menu program -------------------------------
// The first label from the form's next-free counter on that no gadget uses; the counter
// is left there.
int FIf_get_next_label(FI_form* form, int* label);
// Fields (and multi-column fields): the active row's text read as a number (atof, so
// "12.5 mm" is 12.5); sliders: FIg_get_slider_value; others their stored value.
int FIg_get_value(FI_form* form, int label, double* value);
// A slider's value as programs see it (mapped back on a reversed scale).
int FIg_get_slider_value(FI_gadget* slider, double* value);
// Length + 1 of the text the gadget shows: a field's active row, a multi-column field's
// active row in its active column, else the gadget's text.
int FIg_get_text_length(FI_form* form, int label, int* length);
// The gadget's font name and its body size times the form's scale (current width over
// reference width; 1 for a form without scaling, a reference of 0, or a scale outside
// (0, 1000]).
int FIg_get_font(FI_form* form, int label, std::string* name, float* size);
// Right = left + width, bottom = top + height; a group gives every member that size.
int FIg_set_size(FI_form* form, int label, int width, int height);
int FIf_get_color(FI_form* form, int* colour);
// The routine the form calls before input starts in a gadget with the initial-notify
// attribute.
int FIf_set_initial_notification_routine(FI_form* form, FI_notify_routine routine);
// A field's mode bits as FIg_set_field_mode takes them, rebuilt from what the field keeps
// (the scroll bars or their alternatives, the single flags, and with an attached list its
// kind and the list's two flags): set and read back they are the same.
int FIg_get_field_mode(FI_form* form, int label, int column, uint32_t* mode);
int FIg_get_num_vis_chars(FI_form* form, int label, int column, int* count);
int FIg_get_num_vis_rows(FI_form* form, int label, int* count);
// The routine that checks the text of a row when input in it ends: 1 refuses the text
// (the row then shows its default text, or none, and the input ends with 17).
int FIg_set_display_routine(FI_form* form, int label, int column,
                            FI_field_validate_routine routine);
// The cursor in the active row: the character (kept within the row's text) and the visible
// column it is to stand at (kept within the visible characters); a field that scrolls
// sideways scrolls so that it stands there (never before the first character).
int FIg_set_active_char(FI_form* form, int label, int column, int character, int visible_column);

// ---- Events ----------------------------------------------------------------------------
int FI_process_event(uint32_t mask);
int FI_clear_event(uint32_t mask);
int FIf_process_button(FI_form* form, int x, int y, int button, int transition, int time_tag);
int FIg_find_at_point(FI_group* group, int x, int y, FI_gadget** gadget);
int FIg_process_input(FI_gadget* gadget, int window, int x, int y, int transition,
                      int* complete, double* value);
int FIg_start_input(FI_form* form, int label);
int FIg_begin_input(FI_gadget* gadget, int direction, int from_label);
// The displayed form shown last, or null: the form the input-script verbs address.
FI_form* FI_newest_displayed_form();
