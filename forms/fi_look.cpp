// The disabled stipples and colours the gadget drawings share, a gadget's symbol loaded
// from its symbol file and fitted to its corners, and the installation of the button,
// toggle, check list, text, line, rectangle, symbol and bezel routines in the type table.

#include "forms/fi_look.h"

#include "forms/fi_field.h"
#include "forms/fi_values.h"

#include <string>

namespace fi {

bool wears_stipple(const FI_gadget* g) {
  return (g->attrs & FI_DISABLED) && !(g->attrs & FI_NO_DITHERING);
}

int slot_of(const FI_gadget* g, int colour) { return FI_translate_color(g->form, colour); }

int erase_slot_of(const FI_gadget* g) {
  const int colour = g->erase_colour < 0 && g->form ? g->form->colour : g->erase_colour;
  return slot_of(g, colour);
}

void scale_text_or_symbol(FI_gadget* g, double sx, double sy) {
  FIg_scale_extent(g, sx, sy);
  if (g->attrs & FI_TEXT_GADGET) FIg_rescale_font(g, float(sy));
  else FIg_fit_symbol(g);
}

void recompute_text_or_symbol(FI_gadget* g) {
  if (g->attrs & FI_TEXT_GADGET) FIg_rescale_font(g, 1.0f);
  else FIg_load_symbol(g);
}

void draw_now(FI_gadget* g, int w, int full) {
  if (w < 0) return;
  e_begin(w);
  if (auto draw = FI_routines_of(g->type).draw) draw(g, w, full);
  e_end(w);
  e_flush(w);
}

// Installs every gadget type once, the first time the table is asked for.
void install_gadget_types(FI_type_routines* table) {
  install_slider(table[FI_SLIDER]);
  install_dial(table[FI_DIAL]);
  install_gauge(table[FI_GAUGE]);
  install_scroll(table[FI_SCROLL]);
  install_toggle(&table[FI_TOGGLE]);
  install_checklist(&table[FI_CHECKLIST]);
  install_text(&table[FI_TEXT]);
  install_button(&table[FI_BUTTON]);
  install_line(&table[FI_LINE]);
  install_rect(&table[FI_RECT]);
  install_symbol(&table[FI_SYM]);
  install_bezel(&table[FI_BEZEL]);
  install_field(table[FI_FIELD]);
  install_multi_column(table[FI_MULTI_COL]);
}

}  // namespace fi

using namespace fi;

void FIg_load_symbol(FI_gadget* g) {
  if (!g || g->font_name.empty()) return;
  std::string path;
  int font = 0;
  routine<FI_find_symbol_t>(FI_FIND_SYMBOL_PATH_AND_ID)(&path, g->font_name.c_str(), &font);
  g->font = font;
  FI_symbol_slot& slot = g->symbols[0];
  slot.font = font;
  slot.picture.index = uint8_t(slot.index);
  if (FI_read_symbol(path.c_str(), &slot.picture) != 0) return;
  FI_symbol_size(slot.picture, g->sym_x_scale, g->sym_y_scale, &g->text_width, &g->text_height);
}

void FIg_fit_symbol(FI_gadget* g) {
  if (!g) return;
  double sx = 1, sy = 1;
  FI_fit_symbol_factors(g->x1, g->y1, g->x2, g->y2, g->ref_width, g->ref_height, &sx, &sy);
  g->sym_x_scale = float(sx);
  g->sym_y_scale = float(sy);
  FI_symbol_size(g->symbols[0].picture, sx, sy, &g->text_width, &g->text_height);
}
