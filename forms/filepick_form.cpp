// The file picker on the forms library: its form loaded from "filepick.frm" and seen
// through the field operations, the program's shared picker state (made afresh with each
// run of the window layer, as the library's own state is), and the entries programs call,
// among them the modal loop on the layer's event queue.

#include <algorithm>

#include "forms/fi.h"
#include "forms/fi_field.h"
#include "forms/filepick_internal.h"
#include "forms/modal_keys.h"
#include "forms/layer_internal.h"
#include "qzprintf/qzprintf.h"

// Joins the form-independent picker steps to a real library form and carries the public entries.
// Opening builds a File_picker, gives its address to FIf_new as the form's user value, wraps the
// new form in a Form_view and hands both to picker_start; notifications come back through
// notified() to picker_notified. A modal run is an ordinary open whose result routine writes into
// a Modal_run on the stack, while a loop feeds events until that record is done. All entries work
// on the one Picker_program that picker_program() returns.
static_assert(PICKER_FORM_SAVE_UNDER == FI_SAVE_RESTORE);

namespace {

constexpr char kFormFile[] = "filepick.frm";
constexpr int kListHeightExtra = 5;  // pixels a fitted list has beyond its rows
constexpr int kColumn = 0;           // the picker's fields have one column

class Form_view final : public Picker_form {
 public:
  Form_view(FI_form* form, Picker_program& program) : form_(form), program_(program) {}

  FI_form* form() override { return form_; }

  // A field keeps its text in rows, so the text goes into row 0; other gadgets take it directly.
  void set_text(int label, const std::string& text) override {
    if (is_field(label)) {
      FIg_set_row_text(form_, label, 0, kColumn, text.c_str(), 0);
    } else {
      FIg_set_text(form_, label, text.c_str());
    }
  }
  std::string text(int label) override { return row_text(label, 0); }

  void set_rows(int label, const std::vector<std::string>& rows) override {
    // The count drops to zero before the new texts go in, so that no row or selection of the old
    // contents carries over; an empty vector leaves the field with no rows.
    FIg_set_num_rows(form_, label, 0);
    for (size_t r = 0; r < rows.size(); ++r)
      FIg_set_row_text(form_, label, int(r), kColumn, rows[r].c_str(), 0);
    FIg_set_num_rows(form_, label, int(rows.size()));
    FIg_set_active_row(form_, label, 0, 0);
  }
  // A failed query reads as an empty field, so loops over the rows simply do not run.
  int row_count(int label) override {
    int count = 0;
    return FIg_get_num_rows(form_, label, &count) == 0 ? count : 0;
  }
  // Asks for the length first and sizes the buffer from it, one byte larger and zero-filled: a
  // text of 5 gets 6 bytes and stays terminated. A failed query and an empty row both give "".
  std::string row_text(int label, int row) override {
    int length = 0;
    if (FIg_get_row_text_length(form_, label, row, kColumn, &length) != 0 || length < 1) return "";
    std::vector<char> buffer(size_t(length) + 1, 0);
    int flag = 0, position = 0;
    FIg_get_row_text(form_, label, row, kColumn, int(buffer.size()), buffer.data(), &flag,
                     &position);
    return std::string(buffer.data());
  }
  bool row_selected(int label, int row) override {
    int flag = 0;
    return FIg_get_row_select(form_, label, row, kColumn, &flag) == 0 && flag != 0;
  }
  void select_row(int label, int row, bool selected) override {
    FIg_set_row_select(form_, label, row, kColumn, selected ? 1 : 0);
  }

  void set_list(int label, const std::vector<std::string>& entries, bool grow_upward) override {
    const int count = int(entries.size());
    FIg_set_list_num_rows(form_, label, kColumn, count);
    for (int r = 0; r < count; ++r)
      FIg_set_list_text(form_, label, r, kColumn, entries[size_t(r)].c_str(), 0);
    int width = 0, height = 0, x = 0, y = 0;
    if (FIg_get_list_size(form_, label, kColumn, &width, &height) != 0) return;
    // The old position is read before the resize because the upward case needs the old bottom
    // edge.
    FIg_get_list_location(form_, label, kColumn, &x, &y);
    // With 4 entries and 16-pixel rows this is 4 * 16 + 5 = 69. An upward list at y 200 with
    // height 101 then moves to 200 + 101 - 69 = 232, which keeps its bottom at 301; a list too
    // tall for that stops at y 0.
    const int fitted = count * name_row_height() + kListHeightExtra;
    if (fitted == height || width <= 0) return;
    FIg_set_list_size(form_, label, kColumn, width, fitted);
    // A list that rises above its field keeps its bottom edge.
    if (grow_upward) FIg_set_list_location(form_, label, kColumn, x, std::max(0, y + height - fitted));
  }
  void select_list_row(int label, int row) override {
    FIg_set_list_select(form_, label, row, kColumn, 1);
  }
  void set_select_mode(int label, int mode) override {
    FIg_set_select_mode(form_, label, kColumn, mode);
  }
  void set_colour(int label, int colour) override { FIg_set_color(form_, label, colour); }
  void set_button_state(int label, int state) override { FIg_set_state(form_, label, state); }
  // Reads the present attributes first, so the new bits are added and the others stay set.
  void add_form_attributes(uint32_t attributes) override {
    uint32_t now = 0;
    FIf_get_attr(form_, &now);
    FIf_set_attr(form_, now | attributes);
  }
  void display() override { FIf_display(form_); }
  // The view has no destructor of its own, so dropping it does not delete the form; this call
  // does, and form() gives null afterwards.
  void remove() override {
    FIf_delete(form_);
    form_ = nullptr;
  }
  void busy(bool on) override {
    if (on) {
      Set_busy_cursor_all();
    } else {
      Set_normal_cursor_all();
    }
  }

 private:
  bool is_field(int label) {
    int type = -1;
    return FIg_get_type(form_, label, &type) == 0 && type == FI_FIELD;
  }
  // Gadget 13's row height, read once for the program.
  int name_row_height() {
    // A negative value means not read yet. A failed read is stored as 0, so it is not tried again.
    if (program_.name_row_height < 0) {
      int height = 0;
      FIg_get_row_height(form_, PICKER_NAME, &height);
      program_.name_row_height = height > 0 ? height : 0;
    }
    return program_.name_row_height;
  }

  FI_form* form_;
  Picker_program& program_;
};

// The user value is the File_picker's address given to FIf_new, so the record must stay where it
// was allocated while the form lives; moving its unique_ptr does not move it.
int notified(intptr_t user_value, int label, double value, FI_form*) {
  // A field's value is its active row, or above every row for a press on its list button.
  const int row = value >= 0 && value < fi::kListButtonValue ? int(value) : -1;
  picker_notified(reinterpret_cast<File_picker*>(user_value), label, row);
  return 0;
}

// The program's picker state and the run of the window layer it belongs to.
struct Program_slot {
  int layer_run = -1;
  std::unique_ptr<Picker_program> program;
};
Program_slot g_program;

// What a modal run hears from its picker.
struct Modal_run {
  bool done = false;
  std::unique_ptr<File_picker_names> names;
  std::string* directory = nullptr;
  std::string* filter = nullptr;
};

// Runs while file_picker_run is still in its loop, so the Modal_run on that stack is alive. Null
// strings, as after a cancel, become empty ones.
void modal_result(void* user_data, std::unique_ptr<File_picker_names> names, const char* directory,
                  const char* filter) {
  Modal_run& run = *static_cast<Modal_run*>(user_data);
  run.names = std::move(names);
  if (run.directory) *run.directory = directory ? directory : "";
  if (run.filter) *run.filter = filter ? filter : "";
  run.done = true;
}

void centre_on_screen(FI_form* form) { FIf_place_on_screen(form, FI_PLACE_SCREEN_CENTRE); }

// A key the forms library left to the modal loop: Return and Escape act as the accept and
// cancel buttons, shown pressed for a moment.
void modal_key(Picker_program& program, int number, const char* keys) {
  // The key data is taken before the key is judged, so ignored keys are consumed too. Only the
  // first byte counts.
  int count = 0;
  Get_keyboard_data(&count);
  if (count < 1 || (keys[0] != PICKER_KEY_RETURN && keys[0] != PICKER_KEY_ESCAPE)) return;
  File_picker* picker = program.find(number);
  if (!picker) return;
  const int button = keys[0] == PICKER_KEY_RETURN ? PICKER_ACCEPT : PICKER_CANCEL;
  picker->form->set_button_state(button, 1);
  picker->form->set_button_state(button, 0);
  // Must come last: the notification can end the picker and free it, so the pointer is not used
  // afterwards.
  picker_notified(picker, button, 1);
}

}  // namespace

// Starting afresh destroys the previous object with its open pickers and history, so a reference
// from an earlier layer run must not be kept.
Picker_program& picker_program() {
  const int run = layer::state().run;
  if (!g_program.program || g_program.layer_run != run) {
    g_program.program = std::make_unique<Picker_program>();
    g_program.layer_run = run;
  }
  return *g_program.program;
}

int file_picker_open(const char* title, const char* start, unsigned options,
                     const char* const* labels, int label_count, File_picker_result_routine routine,
                     void* user_data, File_picker_setup_routine setup) {
  Picker_program& program = picker_program();
  Set_busy_cursor_all();
  auto picker = std::make_unique<File_picker>();
  // The number is used up even when the form cannot be made: if the first open fails, the next
  // picker is number 2.
  picker->number = ++program.counter;
  picker->options = options;
  picker->routine = routine;
  picker->user_data = user_data;
  picker->program = &program;
  FI_form* form = nullptr;
  const int status = FIf_new(reinterpret_cast<intptr_t>(picker.get()), kFormFile, notified, &form);
  // On this path the unique_ptr still owns the record and frees it on return.
  if (status != 0 || !form) {
    qz_printf(PICKER_WARNING, "FIf_new sts = %d\n", status);
    Set_normal_cursor_all();
    return 0;
  }
  picker->form = std::make_unique<Form_view>(form, program);
  // Ownership of the record passes to picker_start, so only the returned number is used from here
  // on.
  const int number =
      picker_start(program, std::move(picker), title, start, labels, label_count, setup);
  Set_normal_cursor_all();
  return number;
}

void file_picker_finish(int number, int accept) {
  File_picker* picker = picker_program().find(number);
  if (!picker) return;
  picker->form->set_button_state(PICKER_ACCEPT, accept ? 1 : 0);
  picker->form->set_button_state(PICKER_CANCEL, accept ? 0 : 1);
  // The result kind must be set before picker_end, which reads it as given and frees the picker.
  picker->result = accept ? PICKER_ACCEPTED : PICKER_CANCELLED;
  picker_end(picker);
}

std::unique_ptr<File_picker_names> file_picker_run(const char* title, const char* start,
                                                   unsigned options, const char* const* labels,
                                                   int label_count, std::string* directory,
                                                   std::string* filter,
                                                   File_picker_setup_routine setup) {
  // Cleared up front so that both are empty even when the open fails and no result routine runs.
  if (directory) directory->clear();
  if (filter) filter->clear();
  Modal_run run;
  run.directory = directory;
  run.filter = filter;
  const int number =
      file_picker_open(title, start, options, labels, label_count, modal_result, &run, setup);
  if (number == 0) return nullptr;
  Picker_program& program = picker_program();

  const Modal_keyboard hold(PICKER_EVENTS);

  // Each event is offered to the library, then to the program's hook, and only then to the Return
  // and Escape handling. The picker is looked up again each round because handling an event may
  // have ended it.
  while (!run.done) {
    // A picker that ended without a result (no memory for it) ends the run as cancelled.
    if (!program.find(number)) break;
    uint32_t kind = 0;
    Wait_for_next_event(PICKER_EVENTS, &kind);
    if (FI_process_event(kind)) continue;
    if (program.hook && program.hook(kind)) continue;
    if (kind == KEYBOARD_EVENT) {
      modal_key(program, number, hold.keys());
    } else {
      // An event that nobody took is cleared, so that it does not stay pending and meet the next
      // wait again.
      FI_clear_event(kind);
    }
  }

  // The explicit move is needed because names is a member of a local, which a return does not move
  // by itself.
  return std::move(run.names);
}

std::unique_ptr<File_picker_names> file_picker_select_ex(const char* title, const char* start,
                                                         unsigned options,
                                                         const char* const* labels,
                                                         int label_count, std::string* directory,
                                                         std::string* filter) {
  return file_picker_run(title, start, options, labels, label_count, directory, filter,
                         centre_on_screen);
}

std::unique_ptr<File_picker_names> file_picker_select(const char* title, const char* start,
                                                      unsigned options,
                                                      const char* const* labels, int label_count) {
  return file_picker_select_ex(title, start, options, labels, label_count, nullptr, nullptr);
}

// The hook lives in the shared state, so it is lost when a new layer run replaces that state and
// must then be set again.
void file_picker_set_event_hook(File_picker_event_hook hook) { picker_program().hook = hook; }
