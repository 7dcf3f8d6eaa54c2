// The menu program qzx: its program-wide state (the suite root, the forms, the active
// sub-form, the setup values) and the services its forms share: starting the suite's
// programs, the message line, message boxes, the modal loop and help. The sub-forms
// fill in their entries of the sub-form table as they are built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/dirkinds.h"
#include "forms/fi.h"
#include "platform/win/window.h"
#include "qzx/filters.h"
#include "qzx/project.h"
#include "qzx/queue.h"
#include "qzx/request.h"
#include "qzx/start.h"

// Activities of the main form: the value a sub-form is switched to, and its gadget.
enum QzxActivity : int {
  QZX_NONE = 0,
  QZX_SCENE_VIEWER = 100,  // gadget 100: starts scout
  QZX_RENDER = 101,        // gadget 101
  QZX_DISPLAY = 102,       // gadget 102
  QZX_CONFIGURATION = 103, // gadget 105
  QZX_IMAGE_UTILITIES = 105,  // gadget 103
  QZX_PROJECT = 106,       // gadget 104
  QZX_VIDEO = 107,         // gadget 106: starts video
};
// Gadgets of the main form besides the activities'.
constexpr int QZX_EXIT_GADGET = 4, QZX_HELP_GADGET = 6, QZX_MESSAGE_LINE = 13;
// Gadgets every sub-form and message box has: accept and cancel.
constexpr int QZX_ACCEPT_GADGET = 1, QZX_CANCEL_GADGET = 4;
// The event kinds the program waits for: keyboard, button, refresh, delete, collapse,
// timer, region and user.
constexpr uint32_t QZX_EVENT_MASK = 0x740F;
constexpr int QZX_KEYBOARD_BUFFER = 256;

// A sub-form of an activity: its form once loaded, how it opens, and what else it closes
// when the activity ends (its own dialogs). Null routines do nothing.
struct QzxSubForm {
  int activity = 0;
  int gadget = 0;           // the main form's gadget of the activity
  FI_form* form = nullptr;
  void (*open)() = nullptr;
  void (*close_others)() = nullptr;
  bool reset_on_close = false;  // its gadgets 1 and 4 set off when it closes
};

struct Qzx {
  std::string program;          // argv[0], the first "%s" of the start-up messages
  std::string root;
  RequestPlace requests;        // qzx.cmd and the directory job directories go below
  int start_gadget = 0;
  std::string forms_dir;
  int screen_width = 0, screen_height = 0;
  ScreenScale scale;
  int depth = 0;                // what RGB_init gave
  FilterLists filters;
  // The setup values the configuration keeps.
  std::string warning, raster_output, port, project;
  FI_form* main = nullptr;
  int main_window = -1;
  FI_form* project_form = nullptr;
  FI_form* confirm = nullptr;
  FI_form* confirm2 = nullptr;
  bool confirmed = false;       // the answer of the message box that is up
  int active = QZX_NONE;
  std::vector<QzxSubForm> sub_forms;
  // The render form's request, the queue (its rows, job directory and counter, the
  // editing mode), and the project directories with the loaded project.
  RenderRequest render;
  FI_form* render_form = nullptr;
  int shown_group = 0;
  int image_width = 0, image_height = 0;    // the views' size, unscaled
  int scaled_width = 0, scaled_height = 0;
  bool next_pick_is_end = false;
  // The region preview: drawn while the region group is shown; grid or corners mode, the
  // grid's divisions, and whether the next corner is the second.
  bool preview_shown = false, region_grid = false, second_corner = false;
  int grid_divisions = 2;
  FI_form* queue_form = nullptr;
  std::vector<std::string> queue_rows;
  std::string queue_dir;        // the queue's job directory, ending in '/'; "" when none
  int queue_counter = 0;
  RowEditor queue_edit{"queue"};
  // The configuration form and its raster output row.
  FI_form* config_form = nullptr;
  int config_row = 0;
  ProjectDirs dirs;
  std::string loaded_project;
  // The logo's saved area on the main form (null until it is drawn) and its corner.
  HBITMAP logo_area = nullptr;
  int logo_left = 0, logo_top = 0;
  bool help_registered = false;
  bool exit_requested = false;
  char keyboard[QZX_KEYBOARD_BUFFER] = {};
};

// The program's one state; and that state afresh (its forms belong to one run of the
// window layer).
Qzx& qzx();
void qzx_reset_state();

// ---- Starting the suite's programs ----------------------------------------------------
// <root>/bin/NAME.
std::string program_path(const std::string& name);
// Makes the directory current (set_current_dir; a drive letter maps as in every path).
void enter_program_dir(const std::string& dir);
// Starts argv[0] with the arguments when that program file exists, else shows the notice
// "Executable not found!\n<program>" titled "Note" ("Could not start the program!\n
// <program>" when it is there but cannot be run). The program runs by itself in a console
// of its own; nothing is waited for. Whether it was started.
bool launch_program(const std::vector<std::string>& argv);
// launch_program for a request whose response file "qzx.cmd" lies in job_dir (a fresh job
// directory, as new_job_dir gives): when the program is not started, the file and the
// directory are removed.
bool launch_request(const std::vector<std::string>& argv, const std::string& job_dir);
// The program in a new console (session) of its own, with this process's environment and
// current directory; whether it could be started.
bool create_program_process(const std::vector<std::string>& argv);

// ---- Message line, message boxes, modal loop, help ------------------------------------
// The keys the loops act on.
constexpr int QZX_KEY_INTERRUPT = 3, QZX_KEY_ENTER = 13, QZX_KEY_ESCAPE = 27;
// Takes the oldest keyboard event: its first character, or -1.
int take_key();
// Hands a waiting keyboard event to the forms library first: input started in a gadget
// (a start-input request still waiting behind the key) takes the keys. Then the key left
// for the program's loop, or -1 when the gadget took them all.
int next_loop_key();
// Sets the gadget on and sends its notification with the value 1, as a press would.
void press_gadget(FI_form* form, int label);
// The text on the main form's message line for 1.5 s, then the line cleared.
void flash_message(const std::string& text);
// The text of a field or text gadget (its active row), empty when it has none.
std::string gadget_text(FI_form* form, int label);
// The modal file picker over a filter list (its entry 0 the filter at the start): the
// chosen paths, empty when none or after a cancel, and the directory and filter label the
// user ended on (empty after a cancel).
struct PickerChoice {
  std::vector<std::string> names;
  std::string directory, filter;
};
PickerChoice run_picker(const std::string& title, const std::string& start, unsigned options,
                        const FilterList& filters);
// The text on the message line until the next prompt ("" clears it).
void prompt(const std::string& text);
// A box with OK and Cancel: 1 when OK was pressed (or Enter), 0 otherwise.
int confirm_box(const std::string& text, const std::string& title);
// A box with one button; 0.
int notice_box(const std::string& text, const std::string& title);
// Runs the form modally until it is erased: Enter presses its gadget 1 and Esc its gadget
// 4, Ctrl+C ends the program; the other displayed forms still take their events.
void run_modal(FI_form* form);
// Registers the help file on first use and shows its contents.
void show_help();

// ---- Directory fields and lists ------------------------------------------------------
// The check of a typed directory: the field's text (of at most DIRECTORY_TEXT_MAX
// characters) in its normal form (normalize_directory_text) becomes *value and is shown
// when it names a directory; otherwise "Invalid directory specified!" on the message line
// and the field shows *value as it was. Whether it named a directory.
bool check_directory_field(FI_form* form, int label, std::string* value);
// dir_list_with_drives, with "Unable to read directory!" on the message line when the
// directory cannot be read.
int list_directory(const std::string& directory, uint32_t kinds, std::vector<Dir_named_entry>* entries);

// ---- The render form, its queue, and the project form ----------------------------------
// Fill in their sub-form entries; the project form is loaded at start-up and its list and
// the loaded project's directories read (every directory the working directory when
// there is none).
void install_render_form();
void install_display_form();
void install_image_utility_form();
// Reads the configuration's settings (the port as the form shows it) and fills in its entry.
void install_config_form();
void install_project_form(FI_form* form);
void start_projects();
// The queue form closed (its gadget 1), and the render form's Submit gadget enabled when
// the queue has rows.
void close_queue_form();
// Shows the directories in the project form's fields.
void refresh_project_fields();
// What a render request is built with: the root, the raster output, the overwrite question.
RequestSettings render_settings();
void set_submit_enabled();
void set_queue_gadget_off();
// Queue (the render form's request added as jobs, then the queue form run) and Submit.
void queue_current_request();
void submit_queue();
void clear_list_selection_rows();

// ---- The logo --------------------------------------------------------------------------
// Draws the logo centred on the main form's gadget 28 while no sub-form is open: the saved
// area when it was drawn before; else from its cache, built first from
// <root>/orvant/qzxlogo.ras when missing or made for another screen; nothing without that
// file. free_logo forgets the saved area.
void draw_logo();
void free_logo();

// ---- The render form's region preview ------------------------------------------------
// The region fields show the request's region (empty where unset).
void show_region_fields();
// The preview sized to the views' aspect, and the size label placed under its right edge.
void size_region_preview();
void place_size_label();
// The preview's fill, grid lines and the region's outline, while the region group is shown.
void draw_region_preview();
// The region group displayed (the preview drawn from now on) or left (the preview given
// back the form's colour, the divisions slider hidden, the drawing stopped).
void region_group_shown(bool shown);
// A button event on the render form at x, y of the form: whether it picked on the preview.
bool region_preview_button(int x, int y, int button, int transition);
// The region mode toggle (grid or corners) and the grid's divisions changed.
void region_mode_changed(bool grid);
void region_divisions_changed(int divisions);

// ---- Main form and sub-forms ----------------------------------------------------------
// Places a form at an offset from the main form's top-left corner, given in design pixels
// of the largest screens (times sx and sy).
void place_from_main(FI_form* form, float dx, float dy);
// The sub-form entry of an activity (null for the two that only start a program).
QzxSubForm* sub_form_of(int activity);
// Closes the active sub-form (its gadget set off) and makes `activity` the active one.
void switch_sub_form(int activity);
int main_form_notify(intptr_t user_value, int label, double value, FI_form* form);
// The forms' button intercept: a press reaches the gadget under it; one on no gadget is
// dropped, but on the main form while no sub-form is open.
int button_intercept(FI_form* form, int x, int y, int button, int transition, int time);
// The main form's window events: shown again, it shows the active sub-form again;
// collapsed, it takes the sub-form away.
int main_window_event(intptr_t user_value, int code, FI_form* form);
// The waiting and dispatch of the main form until an exit is asked for.
void run_main_loop();
// The notices of the fatal signals, "<program>: Segmentation violation. Exiting..." and
// the others, written to standard error before the program ends with status 1.
void install_fatal_signal_notices(const std::string& program);
// Ends the program: cleans up, then the exit with the status.
[[noreturn]] void qzx_exit(int status);
