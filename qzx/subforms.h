// What the display, image-utility and configuration forms share: loading a sub-form on
// first use (a failure is fatal), showing a gadget's text, reading list rows, gadget states
// and the choice of one toggle of a set.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "forms/fi.h"
#include "qzx/queue.h"

// The form, loaded on first use with the program's button intercept; when it cannot be
// loaded the notice "<program>: Unable to load form "NAME" status = N" titled FATAL, and
// the program ends with status -1.
FI_form* load_sub_form(FI_form** form, int user_value, const char* name, FI_notify_routine notify);
// The gadget's text set, and drawn again when the gadget is shown.
void show_gadget_text(FI_form* form, int label, const std::string& text);
bool gadget_state(FI_form* form, int label);
// The one toggle of the set that is on.
void set_choice(FI_form* form, std::initializer_list<int> labels, int chosen);
// A list's row text (empty past the end), whether a row is selected, the selected rows'
// texts in order, and the row count.
std::string list_row_text(FI_form* form, int label, int row);
bool list_row_selected(FI_form* form, int label, int row);
std::vector<std::string> selected_list_rows(FI_form* form, int label);
int list_row_count(FI_form* form, int label);
bool form_displayed(FI_form* form);
// A whole number typed into a field; false for an empty or other text.
bool field_integer(FI_form* form, int label, long* value);

// A list's editing modes on a form: the gadgets of moving one row, a range and deleting.
// Starting a mode sets its gadget on (the other off) and prompts for the first pick; a pick
// prompts for the next one, or makes the edit, sets the gadget off and clears the prompt
// (true: the rows changed). Ending sets the gadget off and clears the prompt.
struct RowEditGadgets {
  int move, move_range, remove;
  int gadget_of(RowEditMode mode) const;
};
void start_row_edit(FI_form* form, const RowEditGadgets& gadgets, RowEditor* editor, int label);
bool pick_row_edit(FI_form* form, const RowEditGadgets& gadgets, RowEditor* editor, std::vector<std::string>* rows,
                   int row);
void end_row_edit(FI_form* form, const RowEditGadgets& gadgets, RowEditor* editor);
