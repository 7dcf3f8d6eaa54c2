// The gauge gadget: a row or column of segments lit in proportion to the value between 0
// and the high value. It takes no input; set-value lights and darkens segments one by one.

#include <algorithm>
#include <cmath>

#include "forms/fi_values.h"

namespace fi {
namespace {

// Splits the gadget's box along its axis into equal steps, each a segment plus a gap, and turns a
// value into a count of lit segments. Drawing stores that count in the gadget and paints the
// outlines and fills; set-value compares the new count with the stored one and repaints just the
// segments in between. Both paths take their geometry from the same layout, so a later partial
// repaint lands exactly inside the outlines drawn earlier.
constexpr uint8_t kGaugeHorizontal = 1;
constexpr double kGapShare = 0.35;

bool gauge_horizontal(const FI_gadget* g) { return g->orientation == kGaugeHorizontal; }

struct Segments {
  int gap = 0, size = 0;
};

// Derives gap and size in whole pixels from the length per segment. A length of 200 with 10
// segments gives 20 per step, a gap of trunc(7.5) = 7 and a size of trunc(13.5) = 13. With no
// segments both stay 0, which avoids a division by zero.
Segments layout(const FI_gadget* g) {
  Segments s;
  const int length = gauge_horizontal(g) ? trunc_int(g->x2) - trunc_int(g->x1)
                                   : trunc_int(g->y2) - trunc_int(g->y1);
  if (!(g->segments > 0)) return s;
  const float per = float(length) / g->segments;
  s.gap = trunc_int(per * kGapShare + 0.5);
  s.size = trunc_int(per - float(s.gap) + 0.5f);
  return s;
}

// A fractional segment count is cut to whole segments, and the cap of 65536 bounds the drawing
// loops.
int count_of(const FI_gadget* g) {
  return g->segments > 0 ? std::min(trunc_int(g->segments), 1 << 16) : 0;
}

// Contrast is taken against the erase colour. A highlighted gadget uses white in place of its off
// colour, and one without a form is treated as on screen 0.
int outline_slot(const FI_gadget* g) {
  return FI_contrast_color(g->form ? g->form->screen : 0,
                           slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : g->off_colour),
                           erase_slot_of(g));
}
int fill_slot(const FI_gadget* g) {
  return FI_contrast_color(g->form ? g->form->screen : 0, slot_of(g, g->on_colour),
                           erase_slot_of(g));
}

// Segment i (from 0) filled inside its outline.
void fill_segment(const FI_gadget* g, int w, int i) {
  const Segments s = layout(g);
  const int x1 = trunc_int(g->x1), y1 = trunc_int(g->y1), x2 = trunc_int(g->x2),
            y2 = trunc_int(g->y2);
  const int step = s.size + s.gap;
  if (gauge_horizontal(g)) {
    // The fill stays one pixel inside the outline on each side, so darkening a segment leaves its
    // outline standing. Horizontal gauges count up from x1, vertical ones from y2 towards y1.
    const int a = x1 + step * i + 1;
    e_fill(w, a, y1 + 1, a + s.size - 2, y2 - 1);
  } else {
    const int b = y2 - step * i - 1;
    e_fill(w, x1 + 1, b - s.size + 2, x2 - 1, b);
  }
}

}  // namespace

void install_gauge(FI_type_routines& r) {
  r.draw = FIgauge_draw;
  r.erase = FIgauge_erase;
  r.set_value = FIgauge_set_value;
}

}  // namespace fi

using namespace fi;

int FIgauge_lit(const FI_gadget* g, double value) {
  // No high value or no segments: nothing to divide by, so nothing is lit.
  const int count = count_of(g);
  if (count == 0 || !(g->high > 0) || !(value > 0)) return 0;
  // The division uses the unrounded segment count. With high 100 and 10 segments, a value of 37
  // gives 3.7, so 3 are lit; a segment lights when its whole share is reached.
  const double lit = std::trunc(value / (g->high / g->segments));
  return std::max(0, std::min(trunc_int(lit), count));
}

int FIgauge_extent(const FI_gadget* g) {
  const int count = count_of(g);
  if (count == 0) return 0;
  const Segments s = layout(g);
  // There is one gap fewer than segments, as none follows the last: 10 segments of 13 with gaps of
  // 7 cover 193 of 200 pixels.
  return (count - 1) * s.gap + count * s.size;
}

void FIgauge_draw(FI_gadget* g, int w, int) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  const Segments s = layout(g);
  const int count = count_of(g);
  g->gap = int16_t(s.gap);
  g->segment_size = int16_t(s.size);
  g->lit = int16_t(FIgauge_lit(g, g->value));
  const int x1 = trunc_int(g->x1), y1 = trunc_int(g->y1), x2 = trunc_int(g->x2),
            y2 = trunc_int(g->y2);
  const int step = s.size + s.gap;
  e_style(w, kSolidStyle);
  e_weight(w, 0);
  e_fg(w, outline_slot(g));
  for (int i = 0; i < count; ++i) {
    int16_t box[10];
    int a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    if (gauge_horizontal(g)) {
      a1 = x1 + i * step, b1 = y1, a2 = a1 + s.size, b2 = y2;
    } else {
      a1 = x1, b1 = y2 - i * step - s.size, a2 = x2, b2 = y2 - i * step;
    }
    // Five points, the first repeated at the end, close the rectangle.
    const int16_t pts[10] = {int16_t(a1), int16_t(b1), int16_t(a2), int16_t(b1), int16_t(a2),
                             int16_t(b2), int16_t(a1), int16_t(b2), int16_t(a1), int16_t(b1)};
    std::copy(pts, pts + 10, box);
    e_polyline(w, box, 5);
  }
  e_fg(w, fill_slot(g));
  for (int i = 0; i < g->lit; ++i) fill_segment(g, w, i);
  // The stipple goes on last so that it covers both outlines and fills.
  if (stippled(g)) {
    const int e = FIgauge_extent(g);
    if (gauge_horizontal(g)) FI_draw_stipple(w, FI_checker_stipple, erase_slot_of(g), x1, y1, x1 + e, y2);
    else FI_draw_stipple(w, FI_checker_stipple, erase_slot_of(g), x1, y2 - e, x2, y2);
  }
}

void FIgauge_erase(FI_gadget* g, int w) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  const int e = FIgauge_extent(g);
  const int x1 = trunc_int(g->x1), y1 = trunc_int(g->y1), x2 = trunc_int(g->x2),
            y2 = trunc_int(g->y2);
  if (gauge_horizontal(g)) e_fill(w, x1, y1, x1 + e, y2);
  else e_fill(w, x1, y2 - e, x2, y2);
}

void FIgauge_set_value(FI_gadget* g, double v) {
  // Written as a negated test so that a NaN also becomes 0, as negative values do.
  if (!(v > 0)) v = 0;
  if (v > g->high) v = std::max(g->high, 0.0);
  g->value = v;
  const int lit = FIgauge_lit(g, v);
  const int old = g->lit;
  // The count is stored even when nothing can be painted, so it keeps matching the value while the
  // gadget is hidden.
  g->lit = int16_t(lit);
  FI_form* f = g->form;
  if (lit == old || !g->displayed || (g->attrs & FI_NOT_DISPLAYED) || !f || f->window < 0) return;
  const int w = f->window;
  e_begin(w);
  e_fg(w, lit < old ? erase_slot_of(g) : fill_slot(g));
  // Going from 3 lit to 6 fills segments 3, 4 and 5 in the on colour; going back paints the same
  // three in the erase colour.
  for (int i = std::min(lit, old); i < std::max(lit, old); ++i) fill_segment(g, w, i);
  e_end(w);
  e_flush(w);
}
