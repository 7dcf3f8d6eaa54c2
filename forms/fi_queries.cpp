// Form and gadget queries the picture viewers and the menu program use beside the library's
// own operations: the next free label, a gadget's value, text length and font, its size,
// the form's colour, and the routine told before input starts in a gadget.
#include <cstdlib>
#include <string>

#include "forms/fi.h"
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
