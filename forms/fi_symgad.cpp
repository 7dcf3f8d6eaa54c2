// The symbol gadget: one symbol of a symbol file at the gadget's corner, drawn at its
// symbol scales, which follow the form as it is scaled.

#include <cmath>

#include "forms/fi_look.h"

namespace fi {
namespace {

void place(FI_gadget* g) {
  g->x2 = float(g->x1 + g->text_width);
  g->y2 = float(g->y1 + g->text_height);
}

void FIsymbol_draw(FI_gadget* g, int w, int) {
  const FI_symbol_slot& s = g->symbols[0];
  e_fg(w, slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : g->off_colour));
  if (!s.picture.bitmap.empty())
    FI_draw_symbol(w, int(g->x1), int(g->y1), g->font, s.picture, g->sym_x_scale,
                   g->sym_y_scale);
  if (wears_stipple(g))
    fill_stipple(w, erase_slot_of(g), kCheckerStipple, int(g->x1), int(g->y1), int(g->x2),
                 int(g->y2));
}

void FIsymbol_recompute(FI_gadget* g) {
  FIg_load_symbol(g);
  g->ref_width = float(g->text_width);
  g->ref_height = float(g->text_height);
  place(g);
}

void FIsymbol_scale(FI_gadget* g, double sx, double sy) {
  g->x1 = float(g->x1 * sx);
  g->y1 = float(g->y1 * sy);
  g->sym_x_scale = float(g->sym_x_scale * sx);
  g->sym_y_scale = float(g->sym_y_scale * sy);
  FI_symbol_size(g->symbols[0].picture, g->sym_x_scale, g->sym_y_scale, &g->text_width,
                 &g->text_height);
  place(g);
}

}  // namespace

void install_symbol(FI_type_routines* r) {
  r->draw = FIsymbol_draw;
  r->scale = FIsymbol_scale;
  r->recompute = FIsymbol_recompute;
}

}  // namespace fi
