// The file picker's workings under its public entries: the picker record, what the
// pickers of a program share (history, working directory, the open pickers), and the
// steps of opening, notifications, typed paths, directory changes and ending. The steps
// reach the form only through Picker_form, so they run on any form that keeps rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/dirscan.h"
#include "forms/filepick.h"

// Gadget labels of "filepick.frm".
constexpr int PICKER_TREE = 11;         // the current directory's components and sub-directories
constexpr int PICKER_FILES = 12;        // the files that pass the filter
constexpr int PICKER_NAME = 13;         // typed name, path or pattern; its row height sizes the lists
constexpr int PICKER_NAME_LABEL = 15;   // greyed in directory selection
constexpr int PICKER_TITLE = 16;
constexpr int PICKER_HISTORY = 17;      // the current directory; its list the history
constexpr int PICKER_FILTER = 19;       // the filter label; its list the program's labels
constexpr int PICKER_DRIVE = 21;        // the drive; its list the drives
constexpr int PICKER_ACCEPT = 30;
constexpr int PICKER_CANCEL = 31;

// Result kinds of a picker.
constexpr int PICKER_RUNNING = 0, PICKER_ACCEPTED = 1, PICKER_CANCELLED = 2;

// Field selection modes the picker sets.
constexpr int PICKER_MODE_REVIEW = 1, PICKER_MODE_MULTIPLE = 3;
// The colour of gadget 15 in directory selection: standard colour 1, medium grey.
constexpr int PICKER_GREYED_COLOUR = 1;
constexpr int PICKER_FILTER_ENTRIES = 16;  // filter labels the filter list takes
// The one drive: the root, shown as a blank and "/".
constexpr char PICKER_DRIVE_ROOT[] = "/";
constexpr char PICKER_DRIVE_TEXT[] = " /";
// Key bytes the modal loop acts on.
constexpr char PICKER_KEY_RETURN = 13, PICKER_KEY_ESCAPE = 27;
// Event kinds the modal loop waits for: keyboard, button, refresh, collapse, timer,
// region and user events.
constexpr uint32_t PICKER_EVENTS = 0x7407;
constexpr int PICKER_WARNING = 2;  // message level of the picker's reports
constexpr uint32_t PICKER_FORM_SAVE_UNDER = 0x1;  // the form attribute of option 0x4

// What the picker does with its form, in its own terms. Rows are a field's rows; a list
// is a field's attached list.
class Picker_form {
 public:
  virtual ~Picker_form() = default;
  virtual FI_form* form() = 0;
  // A text gadget's text, or the text of a field's one row.
  virtual void set_text(int label, const std::string& text) = 0;
  virtual std::string text(int label) = 0;
  // A field's rows, exactly these, none selected, scrolled to the top.
  virtual void set_rows(int label, const std::vector<std::string>& rows) = 0;
  virtual int row_count(int label) = 0;
  virtual std::string row_text(int label, int row) = 0;
  virtual bool row_selected(int label, int row) = 0;
  virtual void select_row(int label, int row, bool selected) = 0;
  // A field's attached list: exactly these entries, its height fitted to them, keeping
  // its bottom edge (growing upward) or its top edge.
  virtual void set_list(int label, const std::vector<std::string>& entries, bool grow_upward) = 0;
  virtual void select_list_row(int label, int row) = 0;
  virtual void set_select_mode(int label, int mode) = 0;
  virtual void set_colour(int label, int colour) = 0;
  virtual void set_button_state(int label, int state) = 0;
  virtual void add_form_attributes(uint32_t attributes) = 0;
  virtual void display() = 0;
  virtual void remove() = 0;  // deletes the form
  virtual void busy(bool on) = 0;
};

struct Picker_program;

// One open picker.
struct File_picker {
  int number = 0;
  std::unique_ptr<Picker_form> form;
  std::string drive = PICKER_DRIVE_ROOT;
  int result = PICKER_RUNNING;
  std::string filter;     // the filter label
  bool shown = false;     // a directory was shown
  std::string directory;  // the current directory, ending in "/" (the root is "/")
  std::string chosen;     // the chosen name; empty when none
  unsigned options = 0;
  File_picker_result_routine routine = nullptr;
  void* user_data = nullptr;
  Picker_program* program = nullptr;
};

// What the pickers of a program share.
struct Picker_program {
  int counter = 0;                                 // the last picker number given
  std::vector<std::unique_ptr<File_picker>> open;  // newest first
  Dir_history history;
  std::string working_dir;  // read once, then kept with option 2's changes
  bool working_dir_read = false;
  int name_row_height = -1;  // gadget 13's row height, read once
  File_picker_event_hook hook = nullptr;

  const std::string& cwd();
  File_picker* find(int number);
};

// The program's shared picker state (a new run of the window layer starts it afresh).
Picker_program& picker_program();

// The steps of file_picker_open after its form was made: fills and displays the form and
// links the picker in. Returns the picker's number.
int picker_start(Picker_program& program, std::unique_ptr<File_picker> picker, const char* title,
                 const char* start, const char* const* labels, int label_count,
                 File_picker_setup_routine setup);
// The form's notification of gadget `label`: for a field the row it names (-1 for none).
void picker_notified(File_picker* picker, int label, int row);
// Ends a picker whose result kind is set: the result routine is told and the picker freed.
void picker_end(File_picker* picker);
// A typed text: a name, a path or a pattern.
void picker_take_typed(File_picker* picker, const std::string& text);
// Resolves a path against the current directory and changes to its longest existing
// directory; what remains after it ("" when nothing), reporting a remainder that
// still goes through a directory that is not one.
std::string picker_resolve(File_picker* picker, const std::string& path, bool append_slash);
void picker_change_directory(File_picker* picker, const std::string& path);
// The result names of an ending picker (throws std::bad_alloc when memory runs out).
std::unique_ptr<File_picker_names> picker_result_names(File_picker* picker);
