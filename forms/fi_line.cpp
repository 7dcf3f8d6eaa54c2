// The line gadget: a line in its weight and style, with the side lines of the engraved
// (white above or left, black below or right) and shadowed 3-D styles.

#include "forms/fi_look.h"

namespace fi {
namespace {

constexpr uint8_t kLineEngraved = 1, kLineShadow = 2;
constexpr int kLineThinWeight = 1, kLineThickWeight = 4;

void line(int w, int x1, int y1, int x2, int y2) {
  const int16_t points[] = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  e_polyline(w, points, 2);
}

// The line in colour-table slots `first`, `second` and `third` (off colour, black and
// white when drawn; the erase colour when erased).
void paint(FI_gadget* g, int w, int first, int second, int third, bool drawing) {
  const int x1 = int(g->x1), y1 = int(g->y1), x2 = int(g->x2), y2 = int(g->y2);
  e_style(w, g->line_style);
  e_weight(w, int8_t(g->line_weight));  // a signed byte
  e_fg(w, drawing && (g->attrs & FI_HILITED) ? slot_of(g, FI_WHITE) : first);
  if (g->depth_style != kLineShadow) line(w, x1, y1, x2, y2);
  const int weight = int8_t(g->line_weight);
  int offset = 1, side = 1;
  if (weight <= kLineThinWeight) side = 0;
  else if (weight > kLineThickWeight) offset = side = 2;
  // Side lines lie beside the line: across a slanted or vertical one, below a level one.
  const int dx = y1 != y2 ? offset : 0, dy = y1 != y2 ? 0 : offset;
  if (g->depth_style == kLineEngraved) {
    e_weight(w, side);
    e_fg(w, third);
    line(w, x1 - dx, y1 - dy, x2 - dx, y2 - dy);
    e_fg(w, second);
    line(w, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
  } else if (g->depth_style == kLineShadow) {
    e_weight(w, side);
    line(w, x1, y1, x2, y2);
    e_fg(w, third);
    line(w, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
  }
  e_style(w, kSolidStyle);
}

void FIline_draw(FI_gadget* g, int w, int) {
  paint(g, w, slot_of(g, g->off_colour), slot_of(g, FI_BLACK), slot_of(g, FI_WHITE), true);
}

void FIline_erase(FI_gadget* g, int w) {
  const int e = erase_slot_of(g);
  paint(g, w, e, e, e, false);
}

}  // namespace

void install_line(FI_type_routines* r) {
  r->draw = FIline_draw;
  r->erase = FIline_erase;
}

}  // namespace fi
