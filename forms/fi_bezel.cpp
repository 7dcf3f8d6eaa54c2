// The bezel gadget: a bevelled panel in its off colour, raised while its value is 0 and
// sunken otherwise.

#include "forms/fi_look.h"

namespace fi {
namespace {

constexpr int kBezelDepth = 3;
constexpr int kBezelMitred = 0;

void FIbezel_draw(FI_gadget* g, int w, int) {
  const bool sunken = g->value != 0;
  FI_draw_bevel(w, int(g->x1), int(g->y1), int(g->x2), int(g->y2), kBezelDepth,
                slot_of(g, sunken ? FI_BLACK : FI_WHITE), slot_of(g, g->off_colour),
                slot_of(g, sunken ? FI_WHITE : FI_BLACK),
                slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : FI_BLACK), kBezelMitred);
}

}  // namespace

void install_bezel(FI_type_routines* r) { r->draw = FIbezel_draw; }

}  // namespace fi
