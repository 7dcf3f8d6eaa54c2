// Form and gadget queries the picture viewers and the menu program use beside the library's
// own operations: the next free label, a gadget's value, text length and font, its size,
// the form's colour, the routine told before input starts in a gadget; and a field's mode
// as programs give it, its visible extents, its validation routine and its cursor.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "forms/fi.h"
#include "forms/fi_field.h"
#include "forms/fi_internal.h"
#include "forms/fi_values.h"

namespace {

// The text of a field's active row, of the active column's for a multi-column field, else
// the gadget's own text.
const std::string& shown_text(const FI_gadget* g) {
  static const std::string kEmpty;
  if (g->type == FI_MULTI_COL) {
    int n = 0;
    for (const auto& slot : g->slots)
      if (slot && n++ == g->active_column) return shown_text(slot.get());
    return kEmpty;
  }
  if (g->type == FI_FIELD) {
    if (g->active_row < 0 || size_t(g->active_row) >= g->rows.size()) return kEmpty;
    return g->rows[size_t(g->active_row)].text;
  }
  return g->text;
}

// Right = left + width, bottom = top + height; a group's members each take the size.
void set_size(FI_gadget* g, int width, int height) {
  if (g->type == FI_GROUP) {
    for (auto& slot : g->slots)
      if (slot) set_size(slot.get(), width, height);
    return;
  }
  g->x2 = g->x1 + float(width);
  g->y2 = g->y1 + float(height);
}

// The single mode bits: as programs give them, and as the field keeps them.
struct ModeBit {
  uint32_t given, stored;
};
constexpr ModeBit kSingleModeBits[] = {
    {FI_FIELD_SHOW_VSCROLL, fi::kStVscrollShown}, {FI_FIELD_SHOW_HSCROLL, fi::kStHscrollShown},
    {FI_FIELD_CLEAR_ON_INPUT, fi::kStClearOnInput}, {FI_FIELD_NOTIFY_ROWS, fi::kStNotifyRows},
    {FI_FIELD_STORED_1000, fi::kStKept200},        {FI_FIELD_NO_ECHO, fi::kStNoEcho},
    {FI_FIELD_PATTERNED, fi::kStPatterned},        {FI_FIELD_SWAP_KEYS, fi::kStSwapKeys},
    {FI_FIELD_STORED_10000, fi::kStKept20000},     {FI_FIELD_STORED_20000, fi::kStKept40000},
};

// A scale outside (0, 1000] is taken as none.
constexpr double kLargestFontScale = 1000.0;

}  // namespace

int FIf_get_next_label(FI_form* form, int* label) {
  if (!fi::is_form(form)) return FI_NO_SUCH_FORM;
  int next = form->next_label;
  while (FIf_find_gadget(form, next)) ++next;
  form->next_label = next;
  *label = next;
  return 0;
}

int FIg_get_slider_value(FI_gadget* slider, double* value) {
  *value = FIg_flip_slider_value(slider, slider->value);
  return 0;
}

int FIg_get_value(FI_form* form, int label, double* value) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type == FI_FIELD || g->type == FI_MULTI_COL) {
    *value = std::atof(shown_text(g).c_str());
  } else if (g->type == FI_SLIDER) {
    FIg_get_slider_value(g, value);
  } else {
    *value = g->value;
  }
  return 0;
}

int FIg_get_text_length(FI_form* form, int label, int* length) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  *length = int(shown_text(g).size()) + 1;
  return 0;
}

int FIg_get_font(FI_form* form, int label, std::string* name, float* size) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  double scale = 1.0;
  if (!(form->attrs & FI_NOT_SCALABLE) && form->ref_width != 0) {
    const double s = double(form->x2 - form->x1) / double(form->ref_width);
    if (s > 0 && s <= kLargestFontScale) scale = s;
  }
  *name = g->font_name;
  *size = float(g->font_size * scale);
  return 0;
}

int FIg_set_size(FI_form* form, int label, int width, int height) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  set_size(g, width, height);
  return 0;
}

int FIf_get_color(FI_form* form, int* colour) {
  if (!fi::is_form(form)) return FI_NO_SUCH_FORM;
  *colour = form->colour;
  return 0;
}

int FIf_set_initial_notification_routine(FI_form* form, FI_notify_routine routine) {
  if (!fi::is_form(form)) return FI_NO_SUCH_FORM;
  form->initial_notify = routine;
  return 0;
}

int FIg_get_field_mode(FI_form* form, int label, int column, uint32_t* mode) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  const uint32_t st = f->field_mode;
  uint32_t m = 0;
  if (st & fi::kStVscroll) m |= FI_FIELD_VSCROLL;
  else if (st & fi::kStRoll) m |= FI_FIELD_ROLL_THROUGH;
  if (st & fi::kStHscroll) m |= FI_FIELD_HSCROLL;
  else if (st & fi::kStWrap) m |= FI_FIELD_WRAP;
  for (const ModeBit& b : kSingleModeBits)
    if (st & b.stored) m |= b.given;
  if (f->list) {
    m |= (st & fi::kStPopup) ? FI_FIELD_POPUP_LIST : FI_FIELD_SHOWN_LIST;
    if (st & fi::kStPickClose) m |= FI_FIELD_PICK_AND_CLOSE;
    if (st & fi::kStMustMatch) m |= FI_FIELD_MUST_MATCH;
  }
  *mode = m;
  return 0;
}

int FIg_get_num_vis_chars(FI_form* form, int label, int column, int* count) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  *count = f->visible_chars;
  return 0;
}

int FIg_get_num_vis_rows(FI_form* form, int label, int* count) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, -1, &f)) return status;
  *count = f->visible_rows;
  return 0;
}

int FIg_set_display_routine(FI_form* form, int label, int column,
                            FI_field_validate_routine routine) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  f->validate = routine;
  return 0;
}

int FIg_set_active_char(FI_form* form, int label, int column, int character, int visible_column) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  f->active_char = std::clamp(character, 0, fi::chars_of(f, shown_text(f)));
  const int at = std::clamp(visible_column, 0, std::max(0, f->visible_chars - 1));
  if ((f->field_mode & fi::kStHscroll) && f->active_char - f->first_char != at) {
    f->first_char = std::max(0, f->active_char - at);
    if (fi::field_on_screen(f)) fi::redraw_row(f, f->active_row);
  }
  return 0;
}
