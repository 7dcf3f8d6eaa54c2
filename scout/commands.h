// The command loop: keyins typed at "CMD>", given on the command line or run from icon-menu
// entries, looked up in the table of 100 keyins (plain, name=value, or repeating while no
// button is pressed); data points and typed answers for prompting commands; element
// location by a pick ray; window refresh; and the exit commands.
#pragma once

#include <cstdint>
#include <string>

struct viewer_view;
struct display_object;

// The command buffer of one keyin, and the longest line the message strip takes.
constexpr int COMMAND_BUFFER = 80;
constexpr int KEYIN_TABLE_SIZE = 100;
constexpr int KEYIN_FIELD = 4;

// An icon-menu entry: a hot spot with its keyin, and the value of a dial or slider. A keyin
// given a value in parentheses runs with a temporary entry whose `argument` is the text
// after the "(".
struct menu_entry {
  menu_entry* link;
  int32_t x1, y1, x2, y2;
  float centre[3];
  float axis_u[3];
  float axis_v[3];
  char keyin[24];
  float value;
  int32_t value_given;
  const char* argument;
};

using keyin_handler = void (*)(menu_entry* entry);
struct keyin_entry {
  const char* keyin;
  keyin_handler handler;
};
// The table, in order, ending with an entry without handler.
const keyin_entry* keyin_table();
keyin_handler find_keyin(const char* name);

struct command_state {
  int prompt_active = 0;
  int value_box_shown = 0;
  int exit_requested = 0;
  menu_entry* current_entry = nullptr;
  int pointer_x = -1, pointer_y = -1;
  char command[COMMAND_BUFFER] = {};
};
command_state& commands();

void command_loop(int count, char** keyins);
void dispatch_keyin(char* command, menu_entry* entry);
// The keyin name and the entry dispatch_keyin calls its handler with: a keyin with a value
// in parentheses gets `temp` with the value (degrees made radians for "D" keyins, working
// units read as positional units) and the text after "(" (the ")" cut off while it runs).
struct parsed_keyin {
  std::string name;
  menu_entry* entry = nullptr;
  char* close = nullptr;  // the ")" cut off, or none
};
parsed_keyin parse_keyin(char* command, menu_entry* entry, menu_entry* temp);
int get_menu_value(menu_entry* entry, float* value);
// A value truncated toward zero and held to -INT32_MAX..INT32_MAX (NaN gives 0; either
// bound can be negated): menu values reach every float, and a conversion beyond the
// range has no result.
int32_t trunc_to_int32(double value);
void parameter_keyin(char* equals, char* command);
void run_dynamic_keyin(char* mark, char* command, menu_entry* entry);
void report_unknown_keyin(const char* command);
void get_data_point(viewer_view** view, int* x, int* y, int* dbl, int* reset, int* deleted,
                    const char* prompt, char* buffer);
void locate_element(viewer_view* view, int x, int y, display_object** found, float hit[3]);
int find_view_of_window(int win, viewer_view** view);
void refresh_window(void* panel);
int app_event_hook(int kinds);
void end_prompt_keyin();
void cmd_exit(menu_entry* entry);
void cmd_exity(menu_entry* entry);
void cmd_exitn(menu_entry* entry);
void cmd_mat_editor(menu_entry* entry);

// Ends the program at once with the status; nothing is written back.
[[noreturn]] void viewer_exit(int status);
