// Form and gadget operations the menu program adds to the forms library: moving a gadget
// to a place, the gadget under a point, a blank row put into a field, the window level a
// form is shown at, and the host and user names of this platform.
#pragma once

#include "forms/fi.h"

// Moves the gadget (a group with its members) so that its top-left corner is at x, y;
// nothing when it is there already. 0, or FI_NO_SUCH_GADGET.
int gadget_set_location(FI_form* form, int label, int x, int y);

// The label of the gadget under the point among the members of the group (0: the form's
// own). 0 with the label; FI_NO_SUCH_GADGET (9) when the group does not exist; 11
// (FI_NO_SUCH_GROUP's number) when no gadget lies under the point.
int gadget_at_point(FI_form* form, int group_label, int x, int y, int* label);

// Puts an empty row at `row` of a field (of every column of a multi-column field): the rows
// from there on move one place down with their texts, selection flags and colours, and
// the field's visible rows are drawn again when the row lies before their end. 0;
// FI_INVALID_ROW when the row is not below the row count (of a column), FI_INVALID_GADGET_TYPE
// for another type, FI_NO_SUCH_GADGET.
int gadget_insert_blank_row(FI_form* form, int label, int row);

// The window level the form's window is made at when it is next displayed (kTopmostLevel:
// a topmost pop-up). FI_FORM_DISPLAYED while it is shown (the level is not changed), else 0.
int form_set_window_level(FI_form* form, int level);

// The host and the user as this platform names them: "PC", in a buffer of `size` bytes
// (at most size - 1 characters and a terminating zero); nothing for a size of 1 or less.
void get_host_name(char* buffer, int size);
void get_user_name(char* buffer, int size);
