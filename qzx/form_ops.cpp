// The menu program's additions to the forms library, on the library's own records and
// record-level operations.
#include "qzx/form_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "forms/fi_field.h"

namespace {

// Finds gadgets by label, checks their type, and only then changes the forms library's records;
// the form and gadget operations answer with 0 or one of the library's error numbers. A row is
// inserted in two passes, first a check of every column and then the change, so a refused call
// leaves all columns as they were. The host and user names come from one bounded copy of the same
// constant.
constexpr char kPlatformName[] = "PC";

void copy_name(char* buffer, int size) {
  if (!buffer || size <= 1) return;
  // With size 2 only "P" fits: n is min(2, 1) = 1 and the zero goes to buffer[1].
  const size_t n = std::min(std::strlen(kPlatformName), size_t(size - 1));
  std::memcpy(buffer, kPlatformName, n);
  buffer[n] = '\0';
}

// Room for a row's text and its end.
constexpr int kRowBufferExtra = 2;

// One more row in a field, the rows from `row` on one place down, `row` empty.
void open_row(FI_gadget* field, int row) {
  const int count = int(field->rows.size());
  FIg_resize_rows(field, count + 1, 0);
  // Runs from the new last row upwards so that a row is copied before it is overwritten: with 3
  // rows and `row` 1, row 2 goes to 3, row 1 to 2, and row 1 is then blanked.
  for (int r = count; r > row; --r) {
    const FI_field_row& above = field->rows[size_t(r - 1)];
    FIg_size_row_buffer(field, r, int(above.text.size()) + kRowBufferExtra);
    FI_field_row& moved = field->rows[size_t(r)];
    moved.text = above.text;
    moved.flags = above.flags;
    moved.colour = above.colour;
    moved.newline = above.newline;
  }
  FI_field_row& blank = field->rows[size_t(row)];
  FIg_size_row_buffer(field, row, 1);
  blank = FI_field_row();
}

}  // namespace

int gadget_insert_blank_row(FI_form* form, int label, int row) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  std::vector<FI_gadget*> fields;
  if (g->type == FI_FIELD) fields.push_back(g);
  else if (g->type == FI_MULTI_COL) fields = fi::columns_of(g);
  else return FI_INVALID_GADGET_TYPE;
  // A row equal to the count is refused too, so nothing can be appended here and an empty field
  // takes no row.
  for (FI_gadget* f : fields)
    if (row < 0 || row >= int(f->rows.size())) return FI_INVALID_ROW;
  for (FI_gadget* f : fields) open_row(f, row);
  int shown = 0;
  FIf_is_displayed(form, &shown);
  const FI_gadget* first = fields.empty() ? nullptr : fields.front();
  // A row above the first visible one passes as well, since the rows on screen have then shifted:
  // with first_row 4 and 5 visible rows, rows 0 to 8 redraw and row 9 does not.
  if (shown && first && row < first->first_row + first->visible_rows) {
    const int window = form->window;
    Begin_draw(window);
    for (FI_gadget* f : fields) FIg_draw_field_rows(f, window);
    End_draw(window);
  }
  return 0;
}

int gadget_set_location(FI_form* form, int label, int x, int y) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  // The extent is brought up to date first because the offset below is measured from x1, y1.
  if (g->type == FI_GROUP) FIg_compute_group_extent(g);
  const double dx = x - g->x1, dy = y - g->y1;
  if (dx == 0 && dy == 0) return 0;
  FIg_move_by(g, dx, dy);
  return 0;
}

int gadget_at_point(FI_form* form, int group_label, int x, int y, int* label) {
  FI_gadget* group = FIf_find_gadget(form, group_label);
  if (!group || group->type != FI_GROUP) return FI_NO_SUCH_GADGET;
  FI_gadget* hit = nullptr;
  if (!FIg_find_at_point(group, x, y, &hit) || !hit) return FI_NO_SUCH_GROUP;
  *label = hit->label;
  return 0;
}

int form_set_window_level(FI_form* form, int level) {
  if (FIf_is_valid(form) != 0) return FI_NO_SUCH_FORM;
  int displayed = 0;
  FIf_is_displayed(form, &displayed);
  if (displayed) return FI_FORM_DISPLAYED;
  form->level = level;
  return 0;
}

void get_host_name(char* buffer, int size) { copy_name(buffer, size); }
void get_user_name(char* buffer, int size) { copy_name(buffer, size); }
