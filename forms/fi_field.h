// The field gadget's own steps, shared by its units (fi_field.cpp: rows and their data;
// fi_field_look.cpp: layout, drawing, scrolling and the attached list; fi_field_input.cpp:
// presses and typing) and by the multi-column field, whose columns are fields: the stored
// mode bits, the row storage, the selection rule and the field's entries of the per-type
// tables. Library forms; docs/forms.md "Fields".
#pragma once

#include <string>
#include <vector>

#include "forms/fi_look.h"

namespace fi {

// Stored mode bits (FIg_set_field_mode maps the bits programs give to these).
constexpr uint32_t kStVscroll = 0x1, kStHscroll = 0x2, kStRoll = 0x4, kStWrap = 0x8,
                   kStVscrollShown = 0x10, kStHscrollShown = 0x20, kStClearOnInput = 0x40,
                   kStNoEcho = 0x80, kStNotifyRows = 0x100, kStKept200 = 0x200,
                   kStIsList = 0x400, kStPopup = 0x800, kStPickClose = 0x1000,
                   kStMustMatch = 0x2000, kStColumn = 0x4000, kStPatterned = 0x8000,
                   kStSwapKeys = 0x10000, kStKept20000 = 0x20000, kStKept40000 = 0x40000;
// Attributes with a field's meaning.
constexpr uint32_t kAttrNoStipple = 0x200, kAttrScrollNotify = 0x400;
// Multi-column mode bits.
constexpr uint32_t kMcfVscroll = 0x1, kMcfHscroll = 0x2, kMcfVscrollShown = 0x4,
                   kMcfHscrollShown = 0x8, kMcfVscrollOff = 0x10, kMcfHscrollOff = 0x20,
                   kMcfRowSelecting = 0x40, kMcfNoSelectors = 0x80;

constexpr int kRowSelected = 0x1;
// Rows are counted in 16 bits: the highest row a field holds.
constexpr int kLastRow = 32766;
constexpr int kMaxCharsLimit = 32767;
constexpr int kButtonArea = 13;        // the rows end this far before x2 beside a list button
constexpr int kButtonPress = 15;       // a press from x2 - 15 on is on that button
constexpr int kFieldWiden = 15;        // a new list or roll-through widens the field
constexpr double kListButtonValue = 2147483648.0;
constexpr int kValueTextRow = 200;     // characters of a row copied into FI_value_text
// Values a field sends its program besides its rows.
constexpr double kScrolledValue = -3.0, kColumnsScrolledValue = -2.0, kRowSelectorValue = -1.0;
constexpr uint8_t kJustifyLeft = 0, kJustifyRight = 1, kJustifyCentre = 2;

// Characters of a text under the gadget's text mode (routine 100), and the byte offset of
// character n (routine 101, within the text).
int chars_of(const FI_gadget* g, const std::string& text);
size_t byte_of(const FI_gadget* g, const std::string& text, int n);
// Takes the form's next negative label for a part a field owns (parts live outside the
// form's lists, so the counter moves past the label); a freed part gives its label back.
int take_negative_label(FI_form* form);
void give_back_label(FI_form* form, int label);
// The multi-column field of a column, or null; the columns of a multi-column field.
FI_gadget* mcf_of(const FI_gadget* field);
std::vector<FI_gadget*> columns_of(const FI_gadget* mcf);
// Whether the field is drawn now in a window of its form (not marked not displayed; for a
// column, its multi-column field neither); the form's window, or -1.
bool field_on_screen(const FI_gadget* field);
int window_of(const FI_gadget* g);
// Whether the field has a button area at its right end (an attached list or roll-through).
bool has_button_area(const FI_gadget* field);
// The right edge of the rows.
int rows_right(const FI_gadget* field);
// The row's place among the visible rows, -1 when not visible.
int place_of(const FI_gadget* field, int row);
// The selection rule: the row's flag takes `flag`; the row released by single selection,
// or -1.
int select_row(FI_gadget* field, int row, int flag);
// Redraws rows of a drawn field in a drawing bracket: one row, or -1 none.
void redraw_row(FI_gadget* field, int row);
void redraw_rows(FI_gadget* field);
// Justifies a row (justification 1 or 2, without horizontal scrolling); true when changed.
bool justify_row(FI_gadget* field, int row);
// The number printed with the field's format when it fits the value type, else with "%d"
// (integers, the value truncated) or "%lG".
std::string format_number(const FI_gadget* field, double value);
// Whether a format holds exactly one numeric conversion; its conversion letter.
bool valid_format(const std::string& format, char* conversion = nullptr);
// The field's notification (the multi-column field's label for a column): the
// FIf_check_gadget status afterwards.
int notify_program(FI_gadget* field, double value);

inline Field_input_state& field_state() { return S().field_input; }

void install_field(FI_type_routines& r);
void install_multi_column(FI_type_routines& r);

}  // namespace fi

// Row storage and data (fi_field.cpp).
int FIg_resize_rows(FI_gadget* field, int count, int pass);
void FIg_size_row_buffer(FI_gadget* field, int row, int bytes);
int FIg_delete_field_rows(FI_gadget* field, int first, int count);
void FIg_rows_from_defaults(FI_gadget* field);
void FIg_resize_default_rows(FI_gadget* field, int count);
void FIg_field_reset(FI_gadget* field);
void FIg_field_free(FI_gadget* field);

// Layout, drawing, scrolling and the attached list (fi_field_look.cpp).
void FIg_field_recompute(FI_gadget* field);
void FIg_field_measure_font(FI_gadget* field, double factor);
void FIg_field_layout(FI_gadget* field);
void FIg_field_add_vscroll(FI_gadget* field);
void FIg_field_add_hscroll(FI_gadget* field);
void FIg_field_scale(FI_gadget* field, double sx, double sy);
void FIg_field_draw(FI_gadget* field, int window, int full);
void FIg_field_draw_frame(FI_gadget* field, int window);
void FIg_field_draw_button(FI_gadget* field, int window);
void FIg_draw_field_rows(FI_gadget* field, int window);
void FIg_field_draw_row(FI_gadget* field, int window, int row);
int FIg_field_row_off_color(const FI_gadget* field, int row);
int FIg_field_row_on_color(const FI_gadget* field, int row);
void FIg_field_erase(FI_gadget* field, int window);
void FIg_field_set_erase_color(FI_gadget* field, int colour);
void FIg_field_parts_hilite(FI_gadget* field);
void FIg_field_parts_unhilite(FI_gadget* field);
void FIg_field_parts_disable(FI_gadget* field);
void FIg_field_parts_enable(FI_gadget* field);
void FIg_field_sync_vscroll(FI_gadget* field);
void FIg_field_scroll_down(FI_gadget* field, int count);
void FIg_field_scroll_up(FI_gadget* field, int count);
void FIg_field_scroll_right(FI_gadget* field, int count);
void FIg_field_scroll_left(FI_gadget* field, int count);
int FIg_field_vscroll_input(FI_gadget* field, double value);
int FIg_field_hscroll_repeat(FI_gadget* field, int button, int held);
void FIg_field_list_pop_up(FI_gadget* field);
void FIg_field_list_pop_down(FI_gadget* list);
int FIg_field_list_pick(FI_gadget* field, int* consumed, double value);

// Multi-column fields (fi_mcf.cpp): layout and synchronisation, the per-type entries, the
// bars' movements, presses and typing across the columns.
void FImcf_layout_columns(FI_gadget* mcf);
void FImcf_right_edge(FI_gadget* mcf);
void FImcf_sync_vscroll(FI_gadget* mcf);
void FImcf_sync_hscroll(FI_gadget* mcf);
void FImcf_copy_row_position(FI_gadget* mcf, FI_gadget* source);
void FImcf_recompute(FI_gadget* mcf);
void FImcf_scale(FI_gadget* mcf, double sx, double sy);
void FImcf_draw(FI_gadget* mcf, int window, int full);
void FImcf_erase(FI_gadget* mcf, int window);
// The off colour (on = 0) or on colour of the gadget and of every column.
void FImcf_set_color(FI_gadget* mcf, int colour, int on);
void FImcf_set_erase_color(FI_gadget* mcf, int colour);
void FImcf_hilite(FI_gadget* mcf);
void FImcf_unhilite(FI_gadget* mcf);
void FImcf_disable(FI_gadget* mcf);
void FImcf_enable(FI_gadget* mcf);
// Movements of the vertical bar (every column's rows) and of the horizontal bar (the first
// visible column): a step code or a value; the status of the program's notification.
int FImcf_vscroll_input(FI_gadget* mcf, double value);
int FImcf_hscroll_input(FI_gadget* mcf, double value);
// 1 with the gadget (its row selectors or a visible column) or the bar or column scroll
// button under the point, else 0.
int FImcf_find_part(FI_gadget* mcf, int x, int y, FI_gadget** part);
int FImcf_input(FI_gadget* mcf, int window, int x, int y, int transition, int* complete,
                double* value);
int FImcf_edit(FI_gadget* mcf, int direction, int from_label);
// Typing from column to column: 2, 1, -1 or 0 as the field's editing loop ends.
int FImcf_edit_loop(FI_gadget* mcf, int window, int* complete, double* value, int* status);

// Presses and typing (fi_field_input.cpp).
int FIg_field_input(FI_gadget* field, int window, int x, int y, int transition, int* complete,
                    double* value);
int FIg_field_edit(FI_gadget* field, int direction, int from_label);
int FIg_field_edit_loop(FI_gadget* field, int window, int* complete, double* value,
                        int* status);
int FIg_field_select_keys(FI_gadget* field, int window, int* complete, double* value,
                          int* status);
int FIg_field_select_at(FI_gadget* field, int window, int x, int y, int transition,
                        int* complete, double* value);
void FIg_field_locate(FI_gadget* field, int x, int y);
int FIg_field_hit_part(FI_gadget* field, int x, int y, FI_gadget** part);
int FIg_field_validate(FI_gadget* field);
void FIg_field_justify(FI_gadget* field);
int FIg_field_notify(FI_gadget* field, double value);
int FIg_field_next_row(FI_gadget* field, int count);
int FIg_field_prev_row(FI_gadget* field, int count);
void FIg_field_cursor_right(FI_gadget* field, int count);
void FIg_field_cursor_left(FI_gadget* field, int count);
// The cursor cell drawn (shown) or removed.
void FIg_field_draw_cursor(FI_gadget* field, int window, bool shown);
