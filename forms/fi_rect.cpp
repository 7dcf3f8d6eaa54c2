// The rectangle gadget: an outline in its weight and style, doubled by a black and a white
// outline in the engraved 3-D style, or filled inside with its on colour in the shadow
// style.

#include "forms/fi_look.h"

namespace fi {
namespace {

constexpr uint8_t kRectEngraved = 1, kRectFilled = 2;
constexpr int kRectThinWeight = 1, kRectThickWeight = 4;

void FI_draw_rect_outline(int w, int x1, int y1, int x2, int y2) {
  const int16_t points[] = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y1), int16_t(x2),
                            int16_t(y2), int16_t(x1), int16_t(y2), int16_t(x1), int16_t(y1)};
  e_polyline(w, points, 5);
}

// Slots: `first` white (or the highlight), `second` black, `third` the outline, `fourth`
// the inside; all the erase colour when erased.
void rect_paint(FI_gadget* g, int w, int first, int second, int third, int fourth, bool drawing) {
  const int x1 = int(g->x1), y1 = int(g->y1), x2 = int(g->x2), y2 = int(g->y2);
  e_style(w, g->line_style);
  e_weight(w, int8_t(g->line_weight));  // a signed byte
  e_fg(w, drawing && (g->attrs & FI_HILITED) ? first : third);
  FI_draw_rect_outline(w, x1, y1, x2, y2);
  const int weight = int8_t(g->line_weight);
  if (g->depth_style == kRectEngraved) {
    int offset = 1, side = 1;
    if (weight <= kRectThinWeight) side = 0;
    else if (weight > kRectThickWeight) offset = side = 2;
    e_weight(w, side);
    e_fg(w, second);
    FI_draw_rect_outline(w, x1 + offset, y1 + offset, x2 + offset, y2 + offset);
    e_fg(w, first);
    FI_draw_rect_outline(w, x1 - offset, y1 - offset, x2 - offset, y2 - offset);
  } else if (g->depth_style == kRectFilled) {
    e_fg(w, fourth);
    e_fill(w, x1 + (weight + 1) / 2 + 1, y1 + (weight + 1) / 2 + 1, x2 - (weight / 2 + 1),
           y2 - (weight / 2 + 1));
  }
  e_style(w, kSolidStyle);
}

void FIrect_draw(FI_gadget* g, int w, int) {
  rect_paint(g, w, slot_of(g, FI_WHITE), slot_of(g, FI_BLACK), slot_of(g, g->off_colour),
        slot_of(g, g->on_colour), true);
}

void FIrect_erase(FI_gadget* g, int w) {
  const int e = erase_slot_of(g);
  rect_paint(g, w, e, e, e, e, false);
}

}  // namespace

void install_rect(FI_type_routines* r) {
  r->draw = FIrect_draw;
  r->erase = FIrect_erase;
}

}  // namespace fi
