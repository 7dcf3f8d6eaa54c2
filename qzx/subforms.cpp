// Helpers of the menu program's sub-forms: loading, texts, list rows and choices.
#include "qzx/subforms.h"

#include <cstdlib>

#include "qzx/names.h"
#include "qzx/qzx.h"

// Turns the forms library's status and out-parameter calls into plain return values, and drives a
// list's row editing. The caller owns each form pointer: it is null until load_sub_form fills it,
// and later calls return that form and ignore their other arguments. The row-edit functions keep
// no state themselves: the mode lives in the RowEditor, and RowEditGadgets maps it to the toggle
// to set or clear. Picks follow start_row_edit until one returns true or end_row_edit is called.
FI_form* load_sub_form(FI_form** form, int user_value, const char* name, FI_notify_routine notify) {
  if (*form) return *form;
  const int status = FIf_new(user_value, name, notify, form);
  if (status != 0) {
    *form = nullptr;
    notice_box(qzx().program + ": Unable to load form \"" + name + "\" status = " + std::to_string(status) + "\n",
               "FATAL");
    qzx_exit(-1);
  }
  FIf_set_button_intercept_routine(*form, button_intercept);
  return *form;
}

// A shown gadget is erased before its new text is drawn, so that nothing of a longer old
// text stays behind.
void show_gadget_text(FI_form* form, int label, const std::string& text) {
  uint32_t a = 0;
  // A gadget whose attributes cannot be read counts as not shown: its text is still set, but
  // nothing is drawn.
  const bool shown = form_displayed(form) && FIg_get_attr(form, label, &a) == 0 && !(a & FI_NOT_DISPLAYED);
  if (shown) FIg_erase(form, label);
  FIg_set_text(form, label, text.c_str());
  if (shown) FIg_display(form, label);
}

bool gadget_state(FI_form* form, int label) {
  int s = 0;
  FIg_get_state(form, label, &s);
  return s != 0;
}

void set_choice(FI_form* form, std::initializer_list<int> labels, int chosen) {
  // A `chosen` that is not among the labels turns the whole set off.
  for (int label : labels) FIg_set_state(form, label, label == chosen ? 1 : 0);
}

std::string list_row_text(FI_form* form, int label, int row) {
  char text[NAME_PATH_MAX + 2] = {};
  int flag = 0, position = 0;
  // A failed read also gives "", so callers cannot tell it from a blank row.
  if (FIg_get_row_text(form, label, row, 0, sizeof text, text, &flag, &position) != 0) return {};
  return text;
}

bool list_row_selected(FI_form* form, int label, int row) {
  int selected = 0;
  FIg_get_row_select(form, label, row, 0, &selected);
  return selected != 0;
}

int list_row_count(FI_form* form, int label) {
  int count = 0;
  FIg_get_num_rows(form, label, &count);
  return count;
}

std::vector<std::string> selected_list_rows(FI_form* form, int label) {
  std::vector<std::string> rows;
  const int count = list_row_count(form, label);
  for (int row = 0; row < count; ++row)
    if (list_row_selected(form, label, row)) rows.push_back(list_row_text(form, label, row));
  return rows;
}

bool form_displayed(FI_form* form) {
  int flag = 0;
  return form && FIf_is_displayed(form, &flag) == 0 && flag;
}

bool field_integer(FI_form* form, int label, long* value) {
  const std::string text = gadget_text(form, label);
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // On false, *value keeps what the caller had in it.
  if (text.empty() || end == text.c_str()) return false;
  *value = v;
  return true;
}

int RowEditGadgets::gadget_of(RowEditMode mode) const {
  switch (mode) {
    case ROW_EDIT_MOVE: return move;
    case ROW_EDIT_MOVE_RANGE: return move_range;
    case ROW_EDIT_DELETE: return remove;
    // 0 stands for no gadget; callers test for it before touching a toggle.
    default: return 0;
  }
}

void start_row_edit(FI_form* form, const RowEditGadgets& gadgets, RowEditor* editor, int label) {
  // Any label other than the two move gadgets starts a deletion.
  const RowEditMode mode = label == gadgets.move ? ROW_EDIT_MOVE
                           : label == gadgets.move_range ? ROW_EDIT_MOVE_RANGE : ROW_EDIT_DELETE;
  if (const int old = gadgets.gadget_of(editor->mode()); old && old != label) FIg_set_state_off(form, old);
  FIg_set_state_on(form, label);
  const std::string text = editor->start(mode);
  if (!text.empty()) prompt(text);
}

bool pick_row_edit(FI_form* form, const RowEditGadgets& gadgets, RowEditor* editor, std::vector<std::string>* rows,
                   int row) {
  // Looked up before pick() runs, so the toggle cleared below is that of the mode the pick was
  // made in.
  const int gadget = gadgets.gadget_of(editor->mode());
  std::string next;
  if (editor->pick(rows, row, &next)) {
    if (gadget) FIg_set_state_off(form, gadget);
    prompt("");
    return true;
  }
  // With no new text, the prompt already on show stays.
  if (!next.empty()) prompt(next);
  return false;
}

void end_row_edit(FI_form* form, const RowEditGadgets& gadgets, RowEditor* editor) {
  if (const int gadget = gadgets.gadget_of(editor->mode())) FIg_set_state_off(form, gadget);
  editor->end();
  prompt("");
}
