// retoucher's command table: 178 records of a keyin name, a handler and the menu id bound
// at start. Commands start from the main window's menu (resource 101): a menu choice
// becomes a user event that wait_for_input runs through run_menu_command.
#pragma once

constexpr int RT_MENU_RESOURCE = 101;
constexpr int RT_COMMANDS = 178;

struct RtCommand {
  const char* name;
  void (*handler)();
  int menu_id;  // 0 until bound
};

// The table in its order, ended by a record with an empty name and no handler.
RtCommand* command_table();
int command_count();
RtCommand* find_command(const char* name);
RtCommand* find_menu_command(int id);
void bind_menu_command(const char* name, int id);
// Binds the menu's ids and sets the start-up check marks and greyed items.
void bind_menu_commands();
// Back to the unbound table (a new run of the program in one process).
void unbind_menu_commands();
void check_menu_command(const char* name, int flag);
void enable_menu_command(const char* name, int flag);
void dispatch_menu_id(int id);
// A menu choice taken by wait_for_input. While another command runs, the choice waits
// until that command has ended (only the last such choice is kept), except quit and the
// view commands that change no band, which run at once.
void run_menu_command(int id);
// Runs the record's handler as the running command; runs the choice kept meanwhile once
// the outermost command has ended.
void run_command(RtCommand* c);
const RtCommand* running_command();
bool command_running();
// The user-event value that runs the record as a menu item would (for keyins without one).
int command_user_value(const RtCommand* c);
// The platform's message beep: 1 information, 2 warning, other levels the default sound.
void beep(int level);
// Keeps the selected window's collapsed icon above the message strip: an icon placed lower
// is lifted to the lowest row that clears it.
void place_collapsed_window();

// Handlers of this part of the editor.
void cmd_quit();
void cmd_debug_display_mode();
void cmd_debug_window();
void cmd_debug_band();
